#pragma once
// Child processes and the running process image.

#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {

/// What a finished child process left behind.
struct ProcessResult {
  int exit_status = 0;   ///< the exit status (128 + signal number when killed by a signal)
  std::string out;       ///< captured standard output (empty unless captured)
  std::string err;       ///< captured standard error (empty unless captured)
};

/// A child process that could not be started at all.
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Runs programs by absolute path with an argument vector, never through a shell.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  /// Runs program with args and waits for it; captures its output when asked.
  /// Throws ProcessStartError when the program cannot be started.
  virtual ProcessResult run(const std::string& program, const std::vector<std::string>& args, bool capture) = 0;
};

/// The running process: its executable, its arguments, and replacing its image.
class ProcessImage {
 public:
  virtual ~ProcessImage() = default;
  /// Absolute path of the running executable, symbolic links resolved.
  virtual std::string executable_path() = 0;
  /// The argument vector the process was started with, argument 0 included.
  virtual std::vector<std::string> arguments() = 0;
  /// Replaces the process image in place; returns only by throwing when that fails.
  virtual void replace(const std::string& program, const std::vector<std::string>& argv) = 0;
};

}  // namespace tarnwick
