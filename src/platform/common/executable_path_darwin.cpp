// The running executable on macOS, asked of the dynamic loader.

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/common/posix_process.h"

// The dynamic loader's answer: copies the executable's path into buf and
// returns 0, or returns -1 and sets *bufsize to the size it needs.
extern "C" int _NSGetExecutablePath(char* buf, std::uint32_t* bufsize);

namespace tarnwick {

std::filesystem::path running_executable_path() {
  std::uint32_t size = 1024;
  std::string buffer(size, '\0');
  if (_NSGetExecutablePath(buffer.data(), &size) != 0) {
    buffer.assign(size, '\0');
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) return {};
  }
  buffer.resize(std::strlen(buffer.c_str()));
  if (buffer.empty()) return {};
  // The loader may answer with the path the program was started by, which can
  // hold "..", relative parts or links; the callers want the file itself.
  std::error_code error;
  auto resolved = std::filesystem::canonical(buffer, error);
  if (error) return std::filesystem::path(buffer);
  return resolved;
}

}  // namespace tarnwick
