#include "platform/user_files.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// How many symbolic links a path may pass through before it counts as a loop.
constexpr int MAX_LINK_HOPS = 40;

[[noreturn]] void throw_file_error(std::string_view what, const fs::path& path, int error) {
  throw fs::filesystem_error(std::string(what), path, std::error_code(error, std::generic_category()));
}

fs::path folder_of(const fs::path& path) {
  const fs::path folder = path.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Temporary names are ".<file name>.tmp-<pid>-<six characters>": the process
// id tells a later start-up whether the writer is still alive.
std::string temporary_prefix(const fs::path& target) { return "." + target.filename().string() + ".tmp-"; }

std::string temporary_name(const fs::path& target) {
  static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                       (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  std::string name = temporary_prefix(target) + std::to_string(::getpid()) + "-";
  for (int k = 0; k < 6; ++k) {
    name += ALPHABET[bits % 62];
    bits = bits / 62 + 0x2545F4914F6CDD1Dull * static_cast<std::uint64_t>(k + 1);
  }
  return name;
}

// Whether a temporary file's name shows it as left behind: written by a
// process that no longer runs, by this very process (an earlier image of it,
// before a relaunch), or in an older form without a process id.
bool is_stale_temporary(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return rest.size() == 6;
  const std::string digits(rest.substr(0, dash));
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  const auto pid = static_cast<pid_t>(std::stol(digits));
  if (pid <= 0) return false;
  if (pid == ::getpid()) return true;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A file being written, with the name it has in the folder (empty while nameless).
struct Temporary {
  int fd = -1;
  fs::path name;
};

// A named temporary file beside the target; -1 with errno set when none can be made.
Temporary create_named(const fs::path& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = folder_of(target) / temporary_name(target);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

#ifdef O_TMPFILE
// A nameless file in the target's folder, which a crash simply drops; -1 with
// errno set when the folder refuses one, EOPNOTSUPP when the file system has none.
int create_nameless(const fs::path& target) {
  const int fd = ::open(folder_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EISDIR || errno == EINVAL || errno == ENOENT)) {
    // Kernels and file systems without nameless files answer in these ways;
    // ENOENT is taken as such only when the folder itself exists.
    struct stat info {};
    if (errno != ENOENT || ::stat(folder_of(target).c_str(), &info) == 0) errno = EOPNOTSUPP;
  }
  return fd;
}

// Gives the nameless file a temporary name beside the target (through
// /proc/self/fd, which needs no privilege); false when that cannot be done.
bool name_nameless(Temporary& file, const fs::path& target) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = folder_of(target) / temporary_name(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      file.name = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}
#endif

// Best effort: make the rename itself durable. A failure here changes nothing
// about the file's content, so it is not reported.
void sync_folder(const fs::path& target) {
  const int fd = ::open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Rewrites the target through its own descriptor, when no temporary file can
// be made beside it; false (errno set) when the target cannot be written either.
bool rewrite_in_place(const fs::path& target, std::string_view text) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) errno = EISDIR;
  ok = ok && write_all(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 && ::fsync(fd) == 0;
  const int error = errno;
  if (::close(fd) != 0 && ok) return false;
  errno = error;
  return ok;
}

}  // namespace

std::optional<fs::path> home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) return fs::path(home);
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || found == nullptr || entry.pw_dir == nullptr || !fs::path(entry.pw_dir).is_absolute()) {
    return std::nullopt;
  }
  return fs::path(entry.pw_dir);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool read_all(int fd, std::string& out, std::size_t limit) {
  char chunk[8192];
  std::size_t taken = 0;
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    taken += static_cast<std::size_t>(got);
    if (taken > limit) {
      errno = EFBIG;
      return false;
    }
    out.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string read_file(const fs::path& path, std::string_view what) {
  const std::string message = "Cannot read the " + std::string(what);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw_file_error(message, path, errno);
  std::string content;
  const bool ok = read_all(fd, content, content.max_size());
  const int error = errno;
  ::close(fd);
  if (!ok) throw_file_error(message, path, error);
  return content;
}

fs::path write_target(const fs::path& path) {
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    if (hops == MAX_LINK_HOPS) throw_file_error("Too many symbolic links", path, ELOOP);
    std::error_code error;
    const fs::path link = fs::read_symlink(target, error);
    if (error) return target;
    target = link.is_absolute() ? link : target.parent_path() / link;
  }
}

void remove_stale_temporaries(const fs::path& path) {
  fs::path target;
  try {
    target = write_target(path);
  } catch (const fs::filesystem_error&) {
    return;
  }
  const std::string prefix = temporary_prefix(target);
  DIR* folder = ::opendir(folder_of(target).c_str());
  if (folder == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name.size() > prefix.size() && name.starts_with(prefix) && is_stale_temporary(name.substr(prefix.size()))) {
      stale.emplace_back(name);
    }
  }
  ::closedir(folder);
  for (const std::string& name : stale) {
    const fs::path file = folder_of(target) / name;
    struct stat info {};
    if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(file.c_str());
  }
}

void replace_file(const fs::path& path, std::string_view text, std::string_view what) {
  const std::string write_message = "Cannot write the " + std::string(what);
  const fs::path target = write_target(path);
  remove_stale_temporaries(target);

  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);

  Temporary file;
#ifdef O_TMPFILE
  file.fd = create_nameless(target);
  if (file.fd < 0 && errno == EOPNOTSUPP) file = create_named(target);
#else
  file = create_named(target);
#endif
  if (file.fd < 0) {
    const int error = errno;
    if (exists && rewrite_in_place(target, text)) return;
    throw_file_error("Cannot create a temporary file for the " + std::string(what), path, error);
  }

  const auto fail = [&](int error) {
    if (file.fd >= 0) ::close(file.fd);
    if (!file.name.empty()) ::unlink(file.name.c_str());
    throw_file_error(write_message, path, error);
  };
  // An existing file keeps its permissions; a new one has 0666 less the umask from open().
  if (exists && ::fchmod(file.fd, existing.st_mode & 07777) != 0) fail(errno);
  if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) fail(errno);
#ifdef O_TMPFILE
  if (file.name.empty() && !name_nameless(file, target)) {
    // Without /proc the nameless file cannot be linked in: write a named one instead.
    ::close(file.fd);
    file = create_named(target);
    if (file.fd < 0) fail(errno);
    if (exists && ::fchmod(file.fd, existing.st_mode & 07777) != 0) fail(errno);
    if (!write_all(file.fd, text) || ::fsync(file.fd) != 0) fail(errno);
  }
#endif
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0) fail(errno);
  if (::rename(file.name.c_str(), target.c_str()) != 0) fail(errno);
  sync_folder(target);
}

}  // namespace tarnwick
