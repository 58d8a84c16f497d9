#pragma once
// Where the running program lives. Each operating system answers this its own
// way; the build picks the one source file that fits.

#include <filesystem>

namespace tarnwick {

/// The running executable's absolute path, or an empty path when it cannot be found.
std::filesystem::path running_executable_path();

}  // namespace tarnwick
