// The running executable on Linux: the kernel's link /proc/self/exe, which
// already names the file itself, with symbolic links resolved.

#include <system_error>

#include "platform/common/posix_process.h"

namespace tarnwick {

std::filesystem::path running_executable_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return path;
}

}  // namespace tarnwick
