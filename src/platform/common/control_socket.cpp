#include "platform/common/control_socket.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "logger.h"
#include "platform/user_files.h"

#if defined(__APPLE__)
#include <sys/ucred.h>
#endif

namespace tarnwick {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

Logger& log = setup_logger();

// How long a launch waits for a lock that is held: a command that checks whether
// an instance runs holds it for an instant, an instance for its whole life.
constexpr milliseconds LOCK_PATIENCE{500};
// How often the server keeps its claim, and a command tries to connect again.
constexpr milliseconds KEEP_INTERVAL{1000};
constexpr milliseconds CONNECT_RETRY{50};

std::runtime_error system_failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

FileId id_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

// The identity of what a path names (not following a link); nothing when there is nothing.
std::optional<FileId> id_at(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return id_of(info);
}

bool owned_by_me(const struct stat& info) { return info.st_uid == ::geteuid(); }

int make_socket() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) throw system_failure("cannot make a Unix socket", errno);
  set_cloexec(fd);
#if defined(SO_NOSIGPIPE)
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
  return fd;
}

sockaddr_un socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path)
    throw std::runtime_error("the control socket's path is too long for a Unix socket: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

int send_flags() {
#if defined(MSG_NOSIGNAL)
  return MSG_NOSIGNAL;
#else
  return 0;
#endif
}

int milliseconds_until(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

// Sends all of text, waiting at most until the deadline; false when it could not.
bool send_all(int fd, std::string_view text, SteadyClock::time_point deadline) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), send_flags() | MSG_DONTWAIT);
    if (sent > 0) {
      text.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (SteadyClock::now() >= deadline) return false;
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, milliseconds_until(deadline));
      continue;
    }
    return false;
  }
  return true;
}

// Reads until a line feed, end of stream, more than limit bytes, or the deadline.
std::string receive(int fd, std::size_t limit, SteadyClock::time_point deadline, bool& timed_out) {
  std::string bytes;
  timed_out = false;
  char buffer[512];
  while (bytes.size() <= limit && bytes.find('\n') == std::string::npos) {
    if (SteadyClock::now() >= deadline) {
      timed_out = true;
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, milliseconds_until(deadline));
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Takes an exclusive lock, when patient waiting LOCK_PATIENCE while another holds it: 0, or the errno.
int lock_exclusive(int fd, bool patient) {
  const auto give_up = SteadyClock::now() + (patient ? LOCK_PATIENCE : milliseconds(0));
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || SteadyClock::now() >= give_up) return error;
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// Whether another process holds a lock on the file: a shared lock is taken and let go at once.
bool held_by_another(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// Removes what lies in the folder that is not this user's regular file or socket: another
// user's files, links, fifos, devices and folders. Tarnwick made none of these; whatever made
// them must not decide what Tarnwick finds at its own names.
void remove_strangers(int folder_fd, const fs::path& folder) {
  const int listing = ::dup(folder_fd);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  ::rewinddir(dir);
  std::vector<std::string> strangers;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (owned_by_me(info) && (S_ISREG(info.st_mode) || S_ISSOCK(info.st_mode))) continue;
    strangers.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : strangers) {
    std::error_code ignored;
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0) fs::remove_all(folder / name, ignored);
    log.info("Removed " + (folder / name).string() + " from the control folder: it is not Tarnwick's");
  }
}

std::string seconds_text(int timeout_ms) {
  const int seconds = (timeout_ms + 999) / 1000;
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

AskResult not_answering(int timeout_ms) {
  return {AskOutcome::FAILED, std::string(NOT_ANSWERING) + " (no reply within " + seconds_text(timeout_ms) + ")"};
}

std::size_t peer_limit() {
  // Each waiting peer holds a descriptor: a quarter of what the process may open.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 256;
  return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 16, 256);
}

}  // namespace

std::optional<unsigned long> socket_peer_uid(int fd) {
#if defined(SO_PEERCRED)
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return static_cast<unsigned long>(credentials.uid);
#else
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(fd, &uid, &gid) != 0) return std::nullopt;
  return static_cast<unsigned long>(uid);
#endif
}

std::size_t socket_path_limit(ControlSystem system) { return system == ControlSystem::MACOS ? 103 : 107; }

fs::path control_folder_for(const ControlPlaces& places) {
  const bool mac = places.system == ControlSystem::MACOS;
  const bool has_home = places.home.is_absolute();
  fs::path folder;
  std::string shorter;  // what the user can set to a shorter folder
  if (mac) {
    if (!has_home) throw ControlFolderError("no home folder is known (HOME is not set), so Tarnwick has no place for its control socket");
    folder = places.home / "Library" / "Application Support" / "Tarnwick" / "control";
  } else if (places.runtime_dir.starts_with("/")) {
    folder = fs::path(places.runtime_dir) / "tarnwick";
    shorter = "XDG_RUNTIME_DIR";
  } else if (places.state_home.starts_with("/")) {
    folder = fs::path(places.state_home) / "tarnwick" / "control";
    shorter = "XDG_STATE_HOME";
  } else if (has_home) {
    folder = places.home / ".local" / "state" / "tarnwick" / "control";
    shorter = "XDG_STATE_HOME";
  } else {
    throw ControlFolderError(
        "neither XDG_RUNTIME_DIR nor a home folder is known, so Tarnwick has no place for its control socket");
  }
  const std::string socket = (folder / CONTROL_SOCKET_NAME).string();
  const std::size_t limit = socket_path_limit(places.system);
  if (socket.size() > limit) {
    std::string why = "Tarnwick cannot make its control socket " + socket + ": that path is " +
                      std::to_string(socket.size()) + " bytes long, and " + (mac ? "macOS" : "Linux") +
                      " allows a socket at most " + std::to_string(limit);
    if (!shorter.empty()) why += " (set " + shorter + " to a shorter folder)";
    throw ControlFolderError(why);
  }
  return folder;
}

fs::path user_control_folder() {
  ControlPlaces places;
#if defined(__APPLE__)
  places.system = ControlSystem::MACOS;
#else
  places.system = ControlSystem::LINUX;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) places.runtime_dir = runtime;
  if (const char* state = std::getenv("XDG_STATE_HOME")) places.state_home = state;
#endif
  places.home = home_directory().value_or(fs::path());
  return control_folder_for(places);
}

void prepare_control_folder(const fs::path& folder) {
  // Missing parents are made private too (the state folder, Application Support/Tarnwick).
  fs::path made;
  for (const fs::path& part : folder.parent_path()) {
    made /= part;
    if (made.has_relative_path()) ::mkdir(made.c_str(), 0700);
  }
  const std::string path = folder.string();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw system_failure("cannot make the control folder " + path, errno);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw system_failure("cannot examine the control folder " + path, errno);
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("the control folder " + path + " is not a folder");
  if (!owned_by_me(info)) throw std::runtime_error("the control folder " + path + " belongs to another user");
  // Exactly 0700: looser lets others in, tighter (an unreadable folder) locks Tarnwick out.
  if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
    throw system_failure("cannot make the control folder " + path + " private", errno);
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : _folder(std::move(other._folder)),
      _folder_fd(std::exchange(other._folder_fd, -1)),
      _lock_fd(std::exchange(other._lock_fd, -1)),
      _listen_fd(std::exchange(other._listen_fd, -1)),
      _folder_id(other._folder_id),
      _lock_id(other._lock_id),
      _socket_id(other._socket_id),
      _lost(other._lost),
      _last_failure(std::move(other._last_failure)) {}

InstanceClaim::~InstanceClaim() {
  // The socket is removed only while it is still the one this instance bound.
  const fs::path socket_path = _folder / CONTROL_SOCKET_NAME;
  if (_listen_fd >= 0 && !_lost && id_at(socket_path) == _socket_id) ::unlink(socket_path.c_str());
  close_fd(_listen_fd);
  close_fd(_lock_fd);
  close_fd(_folder_fd);
}

bool InstanceClaim::_take_folder(bool patient) {
  prepare_control_folder(_folder);
  const std::string path = _folder.string();
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw system_failure("cannot open the control folder " + path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || !owned_by_me(info)) {
    ::close(fd);
    throw std::runtime_error("the control folder " + path + " changed while Tarnwick opened it");
  }
  // Where the system cannot lock a folder (a network file system), the lock file alone stands.
  if (lock_exclusive(fd, patient) == EWOULDBLOCK) {
    ::close(fd);
    return false;
  }
  close_fd(_folder_fd);
  _folder_fd = fd;
  _folder_id = id_of(info);
  return true;
}

bool InstanceClaim::_take_lock_file(bool patient) {
  const fs::path lock = _folder / INSTANCE_LOCK_NAME;
  const std::string path = lock.string();
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode) || !owned_by_me(info)) {
      // Not a lock this user's Tarnwick made: it decides nothing.
      if (::unlink(path.c_str()) != 0) throw system_failure("cannot remove " + path + ", which is not Tarnwick's", errno);
    } else if ((info.st_mode & 07777) != 0600 && ::chmod(path.c_str(), 0600) != 0) {
      throw system_failure("cannot make the instance lock " + path + " readable again", errno);
    }
  }
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) throw system_failure("cannot open the instance lock " + path, errno);
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !owned_by_me(info)) {
    ::close(fd);
    throw std::runtime_error("the instance lock " + path + " changed while Tarnwick opened it");
  }
  const int error = lock_exclusive(fd, patient);
  if (error != 0) {
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    throw system_failure("cannot lock " + path, error);
  }
  close_fd(_lock_fd);
  _lock_fd = fd;
  _lock_id = id_of(info);
  return true;
}

void InstanceClaim::_bind_socket() {
  const fs::path socket_path = _folder / CONTROL_SOCKET_NAME;
  const std::string path = socket_path.string();
  const sockaddr_un address = socket_address(socket_path);
  int fd = make_socket();
  set_nonblocking(fd);
  const auto fail = [&fd](const std::string& what, int error) {
    ::close(fd);
    return system_failure(what, error);
  };
  // Holding the lock, whatever lies at the socket's path is a dead instance's: replace it. The
  // folder (0700) keeps everyone else out before the socket's own mode is set.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    const int unlink_error = errno;
    std::error_code error;  // a folder in its place
    if (fs::remove_all(socket_path, error) == 0 || error)
      throw fail("cannot remove the stale socket " + path, error ? error.value() : unlink_error);
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) throw fail("cannot bind " + path, errno);
  if (::chmod(path.c_str(), 0600) != 0) throw fail("cannot restrict " + path, errno);
  if (::listen(fd, SOMAXCONN) != 0) throw fail("cannot listen on " + path, errno);
  const std::optional<FileId> bound = id_at(socket_path);
  if (!bound) throw fail("cannot examine " + path, errno);
  close_fd(_listen_fd);
  _listen_fd = fd;
  _socket_id = *bound;
}

void InstanceClaim::keep(const std::function<void(int)>& adopt) {
  if (_lost) return;
  std::string failure;
  try {
    struct stat info {};
    const bool folder_kept = ::lstat(_folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && id_of(info) == _folder_id;
    if (!folder_kept) {
      if (!_take_folder(false)) {
        _lost = true;
        log.error("Another Tarnwick took the control folder " + _folder.string() +
                  " over while it was gone; commands now reach that one");
        return;
      }
      log.info("The control folder " + _folder.string() + " was removed; put back");
    }
    if (id_at(_folder / INSTANCE_LOCK_NAME) != _lock_id) {
      if (_take_lock_file(false)) log.info("The instance lock " + (_folder / INSTANCE_LOCK_NAME).string() + " was removed; put back");
    }
    if (id_at(_folder / CONTROL_SOCKET_NAME) != _socket_id) {
      int old = std::exchange(_listen_fd, -1);
      try {
        _bind_socket();
      } catch (...) {
        _listen_fd = old;
        throw;
      }
      // Who connected to the old socket before it went is still answered.
      for (int client; (client = ::accept(old, nullptr, nullptr)) >= 0;) adopt(client);
      ::close(old);
      log.info("The control socket " + (_folder / CONTROL_SOCKET_NAME).string() + " was removed; put back");
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (!failure.empty() && failure != _last_failure) log.error("Cannot put the control socket back: " + failure);
  _last_failure = failure;
}

std::optional<InstanceClaim> claim_instance(const fs::path& folder) {
  InstanceClaim claim(folder);
  if (!claim._take_folder(true)) return std::nullopt;
  remove_strangers(claim._folder_fd, folder);
  if (!claim._take_lock_file(true)) return std::nullopt;
  claim._bind_socket();
  return claim;
}

bool instance_lock_held(const fs::path& folder) {
  bool held = false;
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder_fd < 0) return false;
  held = held_by_another(folder_fd);
  ::close(folder_fd);
  if (held) return true;
  // An instance where folders cannot be locked (or an earlier Tarnwick) holds the lock file alone.
  const int lock_fd = ::open((folder / INSTANCE_LOCK_NAME).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (lock_fd < 0) return false;
  held = held_by_another(lock_fd);
  ::close(lock_fd);
  return held;
}

// ---- The server ------------------------------------------------------------

struct ControlServer::Peer {
  int fd = -1;
  std::string bytes;
  SteadyClock::time_point deadline;
  bool done = false;
};

ControlServer::ControlServer(InstanceClaim claim, ControlMessages messages, Post post, Handler handler,
                             int read_timeout_ms, Clock clock)
    : _claim(std::move(claim)),
      _messages(std::move(messages)),
      _post(std::move(post)),
      _handler(std::move(handler)),
      _read_timeout_ms(read_timeout_ms),
      _refusals(std::move(clock)),
      _max_peers(peer_limit()) {
  if (::pipe(_wake) != 0) throw system_failure("cannot make a pipe", errno);
  set_cloexec(_wake[0]);
  set_cloexec(_wake[1]);
  _thread = std::thread([this] { serve(); });
}

ControlServer::~ControlServer() {
  const char stop = 'x';
  [[maybe_unused]] const ssize_t written = ::write(_wake[1], &stop, 1);
  if (_thread.joinable()) _thread.join();
  close_fd(_wake[0]);
  close_fd(_wake[1]);
}

void ControlServer::serve() {
  std::vector<Peer> peers;
  auto next_keep = SteadyClock::now() + KEEP_INTERVAL;
  auto listen_again = SteadyClock::now();
  const auto adopt = [this, &peers](int client) {
    set_cloexec(client);
    set_nonblocking(client);
    peers.push_back({client, {}, SteadyClock::now() + milliseconds(_read_timeout_ms)});
  };
  for (;;) {
    const auto now = SteadyClock::now();
    const bool listening = peers.size() < _max_peers && now >= listen_again;
    std::vector<pollfd> waits{{_wake[0], POLLIN, 0}, {listening ? _claim.listen_fd() : -1, POLLIN, 0}};
    auto wake_at = now < listen_again ? std::min(next_keep, listen_again) : next_keep;
    for (const Peer& peer : peers) {
      waits.push_back({peer.fd, POLLIN, 0});
      wake_at = std::min(wake_at, peer.deadline);
    }
    // One millisecond past the earliest deadline, so that it has passed when poll returns.
    const int ready = ::poll(waits.data(), static_cast<nfds_t>(waits.size()), milliseconds_until(wake_at) + 1);
    if (ready < 0 && errno != EINTR) {
      log.error(std::string("Command socket failed: ") + std::strerror(errno));
      break;
    }
    if (ready > 0 && waits[0].revents != 0) break;
    for (std::size_t i = 0; ready > 0 && i < peers.size(); ++i) {
      if (waits[i + 2].revents == 0) continue;
      Peer& peer = peers[i];
      char buffer[512];
      while (!peer.done) {
        const std::size_t room = _messages.max_request + 1 - peer.bytes.size();
        const ssize_t got = ::recv(peer.fd, buffer, std::min(sizeof buffer, room), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (got <= 0) {
          peer.done = true;  // the end of its message, or of the connection
          break;
        }
        peer.bytes.append(buffer, static_cast<std::size_t>(got));
        peer.done = peer.bytes.size() > _messages.max_request || peer.bytes.find('\n') != std::string::npos;
      }
    }
    if (ready > 0 && listening && (waits[1].revents & POLLIN) != 0) {
      const auto pause = accept_all(_claim.listen_fd(), peers);
      if (pause) listen_again = SteadyClock::now() + milliseconds(100);
    }
    // A peer whose time is up is handed on with what it sent.
    const auto after = SteadyClock::now();
    for (Peer& peer : peers)
      if (peer.done || after >= peer.deadline) hand_on(peer);
    std::erase_if(peers, [](const Peer& peer) { return peer.fd < 0; });
    if (after >= next_keep) {
      _claim.keep(adopt);
      if (auto line = _refusals.flush("Command refused")) log.error(*line);
      next_keep = after + KEEP_INTERVAL;
    }
  }
  for (Peer& peer : peers) close_fd(peer.fd);
}

bool ControlServer::accept_all(int listener, std::vector<Peer>& peers) {
  while (peers.size() < _max_peers) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: listening again at once would spin, so the server rests a moment.
      return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM;
    }
    set_cloexec(client);
    set_nonblocking(client);
    const std::optional<unsigned long> peer = socket_peer_uid(client);
    if (!peer || *peer != static_cast<unsigned long>(::geteuid())) {
      const std::string who = peer ? "user " + std::to_string(*peer) : "an unknown user";
      if (auto line = _refusals.pass("Command refused: the peer is " + who + ", not this session's user"))
        log.error(*line);
      [[maybe_unused]] const ssize_t sent =
          ::send(client, _messages.refused.data(), _messages.refused.size(), send_flags() | MSG_DONTWAIT);
      ::close(client);
      continue;
    }
    peers.push_back({client, {}, SteadyClock::now() + milliseconds(_read_timeout_ms)});
  }
  return false;
}

void ControlServer::hand_on(Peer& peer) {
  // The answer is made and sent on the main thread; the descriptor goes with the task and is
  // closed by it, or with it when the application ends before the task runs.
  auto owned = std::shared_ptr<int>(new int(std::exchange(peer.fd, -1)), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  _post([owned, bytes = std::move(peer.bytes), handler = _handler] {
    const std::string reply = handler(bytes);
    send_all(*owned, reply, SteadyClock::now() + milliseconds(500));
  });
}

AskResult ask_instance(const fs::path& folder, std::string_view request, std::size_t max_reply, int timeout_ms) {
  const auto deadline = SteadyClock::now() + milliseconds(timeout_ms);
  const fs::path socket_path = folder / CONTROL_SOCKET_NAME;
  sockaddr_un address{};
  try {
    address = socket_address(socket_path);
  } catch (const std::exception& error) {
    return {AskOutcome::FAILED, error.what()};
  }
  int fd = -1;
  const std::shared_ptr<void> closer(nullptr, [&fd](void*) { close_fd(fd); });
  // Connects without blocking: a full queue (a stopped instance) or a socket not there while
  // the instance's lock is held (one starting, or putting its socket back) is tried again.
  for (;;) {
    close_fd(fd);
    try {
      fd = make_socket();
    } catch (const std::exception& error) {
      return {AskOutcome::FAILED, error.what()};
    }
    set_nonblocking(fd);
    int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
      pollfd wait{fd, POLLOUT, 0};
      if (::poll(&wait, 1, milliseconds_until(deadline)) <= 0) return not_answering(timeout_ms);
      socklen_t size = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    if (error == 0) break;
    const bool queue_full = error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
    const bool nobody_there = error == ENOENT || error == ECONNREFUSED || error == ENOTDIR;
    if (!queue_full && !nobody_there)
      return {AskOutcome::FAILED, "cannot reach Tarnwick at " + socket_path.string() + ": " + std::strerror(error)};
    if (nobody_there && !instance_lock_held(folder)) return {AskOutcome::NOT_RUNNING, {}};
    if (SteadyClock::now() >= deadline) return not_answering(timeout_ms);
    std::this_thread::sleep_for(std::min<milliseconds>(CONNECT_RETRY, milliseconds(milliseconds_until(deadline))));
  }
  const std::optional<unsigned long> peer = socket_peer_uid(fd);
  if (!peer || *peer != static_cast<unsigned long>(::geteuid()))
    return {AskOutcome::FAILED, "the Tarnwick at " + socket_path.string() + " belongs to another user"};
  if (!send_all(fd, request, deadline)) {
    if (SteadyClock::now() >= deadline) return not_answering(timeout_ms);
    return {AskOutcome::FAILED, "cannot send the command to Tarnwick"};
  }
  ::shutdown(fd, SHUT_WR);
  bool timed_out = false;
  std::string reply = receive(fd, max_reply, deadline, timed_out);
  if (timed_out) return not_answering(timeout_ms);
  if (reply.empty()) return {AskOutcome::FAILED, "Tarnwick closed the connection without an answer"};
  return {AskOutcome::ANSWERED, std::move(reply)};
}

}  // namespace tarnwick
