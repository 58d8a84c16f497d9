#include "platform/common/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "logger.h"

#if defined(__APPLE__)
#include <sys/ucred.h>
#endif

namespace tarnwick {
namespace {

Logger& log = setup_logger();

std::runtime_error system_failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void set_cloexec(int fd) { ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC); }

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

sockaddr_un socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path)
    throw std::runtime_error("the control socket's path is too long: " + text);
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

// Sends all of text, waiting at most until the deadline; false when it could not.
bool send_all(int fd, std::string_view text, std::chrono::steady_clock::time_point deadline) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), send_flags() | MSG_DONTWAIT);
    if (sent > 0) {
      text.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait{fd, POLLOUT, 0};
      ::poll(&wait, 1, static_cast<int>(left.count()));
      continue;
    }
    return false;
  }
  return true;
}

// Reads until a line feed, end of stream, more than limit bytes, or the deadline.
std::string receive(int fd, std::size_t limit, std::chrono::steady_clock::time_point deadline, bool& timed_out) {
  std::string bytes;
  timed_out = false;
  char buffer[512];
  while (bytes.size() <= limit && bytes.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, limit + 1 - bytes.size()), MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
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

std::filesystem::path control_folder_for(std::string_view runtime_dir, std::string_view temp_dir, unsigned long uid) {
  if (runtime_dir.starts_with("/")) return std::filesystem::path(runtime_dir) / "tarnwick";
  const std::filesystem::path temp = temp_dir.starts_with("/") ? std::filesystem::path(temp_dir) : "/tmp";
  return temp / ("tarnwick-" + std::to_string(uid));
}

std::filesystem::path user_control_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string temp = "/tmp";
#if defined(__APPLE__)
  // The per-user temporary folder (the one $TMPDIR names in a login session).
  char buffer[1024];
  const std::size_t size = ::confstr(_CS_DARWIN_USER_TEMP_DIR, buffer, sizeof buffer);
  if (size > 0 && size <= sizeof buffer) temp = buffer;
  runtime = nullptr;
#endif
  return control_folder_for(runtime ? runtime : "", temp, static_cast<unsigned long>(::geteuid()));
}

void prepare_control_folder(const std::filesystem::path& folder) {
  const std::string path = folder.string();
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw system_failure("cannot make the control folder " + path, errno);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) throw system_failure("cannot examine the control folder " + path, errno);
  if (!S_ISDIR(info.st_mode)) throw std::runtime_error("the control folder " + path + " is not a folder");
  if (info.st_uid != ::geteuid())
    throw std::runtime_error("the control folder " + path + " belongs to another user");
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    throw system_failure("cannot make the control folder " + path + " private", errno);
}

InstanceClaim::InstanceClaim(InstanceClaim&& other) noexcept
    : _lock_fd(std::exchange(other._lock_fd, -1)),
      _listen_fd(std::exchange(other._listen_fd, -1)),
      _socket_path(std::exchange(other._socket_path, {})) {}

InstanceClaim::~InstanceClaim() {
  // Still holding the lock: the socket is this instance's own to remove.
  if (_listen_fd >= 0 && _lock_fd >= 0 && !_socket_path.empty()) ::unlink(_socket_path.c_str());
  close_fd(_listen_fd);
  close_fd(_lock_fd);
}

std::optional<InstanceClaim> claim_instance(const std::filesystem::path& folder) {
  prepare_control_folder(folder);
  const std::string lock_path = (folder / INSTANCE_LOCK_NAME).string();
  int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) throw system_failure("cannot open the instance lock " + lock_path, errno);
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(lock_fd);
    if (error == EWOULDBLOCK) return std::nullopt;
    throw system_failure("cannot lock " + lock_path, error);
  }
  int listen_fd = -1;
  try {
    listen_fd = make_socket();
  } catch (...) {
    ::close(lock_fd);
    throw;
  }
  // Holding the lock, any socket there is a dead instance's: replace it.
  const std::filesystem::path socket_path = folder / CONTROL_SOCKET_NAME;
  InstanceClaim held(lock_fd, listen_fd, socket_path.string());
  const sockaddr_un address = socket_address(socket_path);
  if (::unlink(address.sun_path) != 0 && errno != ENOENT)
    throw system_failure("cannot remove the stale socket " + socket_path.string(), errno);
  const mode_t old_mask = ::umask(0177);
  const int bound = ::bind(listen_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_error = errno;
  ::umask(old_mask);
  if (bound != 0) throw system_failure("cannot bind " + socket_path.string(), bind_error);
  if (::chmod(address.sun_path, 0600) != 0) throw system_failure("cannot restrict " + socket_path.string(), errno);
  if (::listen(listen_fd, 8) != 0) throw system_failure("cannot listen on " + socket_path.string(), errno);
  return held;
}

ControlServer::ControlServer(InstanceClaim claim, ControlMessages messages, Post post, Handler handler)
    : _claim(std::move(claim)), _messages(std::move(messages)), _post(std::move(post)), _handler(std::move(handler)) {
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
  for (;;) {
    pollfd waits[2] = {{_claim.listen_fd(), POLLIN, 0}, {_wake[0], POLLIN, 0}};
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log.error(std::string("Command socket failed: ") + std::strerror(errno));
      return;
    }
    if (waits[1].revents != 0) return;
    if ((waits[0].revents & POLLIN) == 0) continue;
    const int client = ::accept(_claim.listen_fd(), nullptr, nullptr);
    if (client < 0) continue;
    set_cloexec(client);
    serve_one(client);
  }
}

void ControlServer::serve_one(int client) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(READ_TIMEOUT_MS);
  const std::optional<unsigned long> peer = socket_peer_uid(client);
  if (!peer || *peer != static_cast<unsigned long>(::geteuid())) {
    const std::string who = peer ? "user " + std::to_string(*peer) : "an unknown user";
    log.error("Command refused: the peer is " + who + ", not this session's user");
    send_all(client, _messages.refused, deadline);
    ::close(client);
    return;
  }
  bool timed_out = false;
  std::string bytes = receive(client, _messages.max_request, deadline, timed_out);
  // The answer is made and sent on the main thread; the descriptor goes with the task and is
  // closed by it, or with it when the application ends before the task runs.
  auto owned = std::shared_ptr<int>(new int(client), [](int* fd) {
    ::close(*fd);
    delete fd;
  });
  _post([owned, bytes = std::move(bytes), handler = _handler] {
    const std::string reply = handler(bytes);
    send_all(*owned, reply, std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
  });
}

AskResult ask_instance(const std::filesystem::path& folder, std::string_view request, std::size_t max_reply,
                       int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  const std::filesystem::path socket_path = folder / CONTROL_SOCKET_NAME;
  sockaddr_un address{};
  try {
    address = socket_address(socket_path);
  } catch (const std::exception& error) {
    return {AskOutcome::FAILED, error.what()};
  }
  int fd = -1;
  try {
    fd = make_socket();
  } catch (const std::exception& error) {
    return {AskOutcome::FAILED, error.what()};
  }
  const std::shared_ptr<void> closer(nullptr, [fd](void*) { ::close(fd); });
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) return {AskOutcome::NOT_RUNNING, {}};
    return {AskOutcome::FAILED, "cannot reach Tarnwick at " + socket_path.string() + ": " + std::strerror(errno)};
  }
  const std::optional<unsigned long> peer = socket_peer_uid(fd);
  if (!peer || *peer != static_cast<unsigned long>(::geteuid()))
    return {AskOutcome::FAILED, "the Tarnwick at " + socket_path.string() + " belongs to another user"};
  if (!send_all(fd, request, deadline)) return {AskOutcome::FAILED, "cannot send the command to Tarnwick"};
  ::shutdown(fd, SHUT_WR);
  bool timed_out = false;
  std::string reply = receive(fd, max_reply, deadline, timed_out);
  if (timed_out)
    return {AskOutcome::FAILED, "Tarnwick did not answer within " + std::to_string(timeout_ms / 1000) + " seconds"};
  if (reply.empty()) return {AskOutcome::FAILED, "Tarnwick closed the connection without an answer"};
  return {AskOutcome::ANSWERED, std::move(reply)};
}

}  // namespace tarnwick
