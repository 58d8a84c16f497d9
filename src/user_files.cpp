#include "user_files.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throw_file_error(std::string_view what, const fs::path& path, int error) {
  throw fs::filesystem_error(std::string(what), path, std::error_code(error, std::generic_category()));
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

// Best effort: make the rename itself durable. A failure here changes nothing
// about the file's content, so it is not reported.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

fs::path home_directory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (rc != 0 || found == nullptr || entry.pw_dir == nullptr || *entry.pw_dir == '\0') {
    throw std::runtime_error("Could not determine home directory");
  }
  return entry.pw_dir;
}

void replace_file(const fs::path& path, std::string_view text, std::string_view what, std::optional<unsigned> mode) {
  const fs::path folder = path.parent_path();
  std::string temp = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw_file_error("Cannot create a temporary file for the " + std::string(what), path, errno);
  const auto fail = [&](bool open) {
    const int error = errno;
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    throw_file_error("Cannot write the " + std::string(what), path, error);
  };
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) fail(true);
  if (!write_all(fd, text) || ::fsync(fd) != 0) fail(true);
  if (::close(fd) != 0) fail(false);
  if (::rename(temp.c_str(), path.c_str()) != 0) fail(false);
  sync_folder(folder);
}

}  // namespace tarnwick
