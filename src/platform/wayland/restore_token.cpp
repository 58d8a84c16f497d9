#include "platform/wayland/restore_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace tarnwick::wayland {
namespace {

constexpr std::size_t MAX_TOKEN = 128;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

}  // namespace

bool is_restore_token(std::string_view text) {
  if (text.empty() || text.size() > MAX_TOKEN) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> read_restore_token(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0 &&
      info.st_size <= static_cast<off_t>(MAX_TOKEN + 1)) {
    char buffer[MAX_TOKEN + 2] = {};
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) text.assign(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!is_restore_token(text)) return std::nullopt;
  return text;
}

void write_restore_token(const std::filesystem::path& path, const std::string& token) {
  if (!is_restore_token(token)) throw std::runtime_error("not a restore token");
  const std::filesystem::path folder = path.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      std::filesystem::create_directories(folder, error);
      if (error) throw std::runtime_error("cannot make " + folder.string() + ": " + error.message());
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
  }
  std::string beside = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(beside.data());  // mode 0600
  if (fd < 0) fail("cannot write beside " + path.string());
  const std::string text = token + "\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (ok) ok = fsync(fd) == 0;
  int why = ok ? 0 : errno;
  close(fd);
  if (ok && rename(beside.c_str(), path.c_str()) != 0) {
    ok = false;
    why = errno;
  }
  if (!ok) {
    unlink(beside.c_str());
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(why));
  }
}

void forget_restore_token(const std::filesystem::path& path) { unlink(path.c_str()); }

}  // namespace tarnwick::wayland
