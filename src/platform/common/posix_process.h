#pragma once
// Child processes and the process image on POSIX systems: programs start by
// absolute path with an argument vector (never through a shell), and the
// running image is replaced with execv.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tarnwick {

/// The running executable's absolute path as the operating system tells it, or an
/// empty path when it cannot be found (one source file per system answers this).
std::filesystem::path running_executable_path();

/// Runs programs with posix_spawn and waits for them.
class PosixProcessRunner : public ProcessRunner {
 public:
  /// Starts program (absolute path) with args, waits, and returns its exit status; when capture is
  /// set, its standard output and standard error are collected, otherwise they are the caller's own.
  /// Throws ProcessStartError ("<reason>: '<program>'") when the program cannot be started.
  ProcessResult run(const std::string& program, const std::vector<std::string>& args, bool capture) override;
};

/// The running process: its executable, the arguments it was started with, and execv.
class PosixProcessImage : public ProcessImage {
 public:
  /// The process as main received it.
  PosixProcessImage(int argc, const char* const* argv);

  /// The running executable, symbolic links resolved; "" when it cannot be found.
  std::string executable_path() override;
  /// The argument vector the process was started with, argument 0 included.
  std::vector<std::string> arguments() override;
  /// Flushes output and replaces the image with program and argv; throws std::system_error when execv fails.
  void replace(const std::string& program, const std::vector<std::string>& argv) override;

 private:
  std::vector<std::string> _arguments;
};

}  // namespace tarnwick
