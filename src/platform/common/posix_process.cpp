#include "platform/common/posix_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <utility>


extern char** environ;

namespace tarnwick {
namespace {

/// One owned file descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : _fd(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      _fd = std::exchange(other._fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return _fd; }
  void reset() {
    if (_fd >= 0) close(_fd);
    _fd = -1;
  }

 private:
  int _fd = -1;
};

/// A close-on-exec pipe whose ends are never 0, 1 or 2, so that placing the
/// write end on the child's standard output or error always takes effect.
struct Pipe {
  Fd read;
  Fd write;
};

Fd above_standard_fds(int fd) {
  if (fd > 2) return Fd(fd);
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  const int code = errno;
  close(fd);
  if (moved < 0) throw std::system_error(code, std::generic_category(), "Cannot make a pipe");
  return Fd(moved);
}

Pipe make_pipe() {
  int ends[2];
#if defined(__linux__)
  const int made = pipe2(ends, O_CLOEXEC);
#else
  const int made = pipe(ends);
  if (made == 0)
    for (int end : ends) fcntl(end, F_SETFD, FD_CLOEXEC);
#endif
  if (made != 0) {
    const int code = errno;
    throw std::system_error(code, std::generic_category(), "Cannot make a pipe");
  }
  Pipe result;
  result.read = above_standard_fds(ends[0]);
  result.write = above_standard_fds(ends[1]);
  return result;
}

[[noreturn]] void cannot_start(int code, const std::string& program) {
  throw ProcessStartError(std::string(std::strerror(code)) + ": '" + program + "'");
}

/// Refuses, before anything is spawned, what cannot run: a relative path, a
/// missing file, something other than a regular file, a file without execute
/// permission. posix_spawn's own error result covers what remains.
void check_startable(const std::string& program) {
  if (program.empty() || program.front() != '/')
    throw ProcessStartError("Not an absolute program path: '" + program + "'");
  struct stat info {};
  if (stat(program.c_str(), &info) != 0) cannot_start(errno, program);
  if (!S_ISREG(info.st_mode)) cannot_start(S_ISDIR(info.st_mode) ? EISDIR : EACCES, program);
  if (access(program.c_str(), X_OK) != 0) cannot_start(errno, program);
}

/// Spawn attributes: an empty signal mask and SIGPIPE back to its default, so
/// the child starts with ordinary signal handling whatever this process set.
class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&_attr);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&_attr, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&_attr, &signals);
    posix_spawnattr_setflags(&_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&_attr); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  const posix_spawnattr_t* get() const { return &_attr; }

 private:
  posix_spawnattr_t _attr;
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&_actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&_actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  void dup2(int from, int to) { posix_spawn_file_actions_adddup2(&_actions, from, to); }
  const posix_spawn_file_actions_t* get() const { return &_actions; }

 private:
  posix_spawn_file_actions_t _actions;
};

/// Reads both pipes to their end, whichever the child writes first, so that a
/// child filling one pipe never waits on a parent blocked reading the other.
void drain(Fd& out_fd, Fd& err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> watched{{{out_fd.get(), POLLIN, 0}, {err_fd.get(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<Fd*, 2> owners{&out_fd, &err_fd};
  std::array<char, 8192> buffer{};
  int open_ends = 2;
  while (open_ends > 0) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      throw std::system_error(code, std::generic_category(), "Cannot read a child's output");
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t count = read(watched[i].fd, buffer.data(), buffer.size());
      if (count > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        owners[i]->reset();
        watched[i].fd = -1;
        --open_ends;
      }
    }
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    const int code = errno;
    if (code != EINTR) throw std::system_error(code, std::generic_category(), "Cannot wait for a child");
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace

ProcessResult PosixProcessRunner::run(const std::string& program, const std::vector<std::string>& args,
                                      bool capture) {
  check_startable(program);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  FileActions actions;
  Pipe out_pipe;
  Pipe err_pipe;
  if (capture) {
    out_pipe = make_pipe();
    err_pipe = make_pipe();
    actions.dup2(out_pipe.write.get(), STDOUT_FILENO);
    actions.dup2(err_pipe.write.get(), STDERR_FILENO);
  }

  // The child inherits whatever is still buffered on our side otherwise.
  std::fflush(nullptr);
  pid_t pid = 0;
  const int failure = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  if (failure != 0) cannot_start(failure, program);

  ProcessResult result;
  if (capture) {
    out_pipe.write.reset();
    err_pipe.write.reset();
    try {
      drain(out_pipe.read, err_pipe.read, result.out, result.err);
    } catch (...) {
      // Closing our ends lets a writing child end; it is still waited for.
      out_pipe.read.reset();
      err_pipe.read.reset();
      wait_for(pid);
      throw;
    }
  }
  result.exit_status = wait_for(pid);
  return result;
}

PosixProcessImage::PosixProcessImage(int argc, const char* const* argv) {
  for (int i = 0; i < argc && argv && argv[i]; ++i) _arguments.emplace_back(argv[i]);
}

std::string PosixProcessImage::executable_path() {
  const std::filesystem::path path = running_executable_path();
  if (path.empty()) return {};
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path.string() : resolved.string();
}

std::vector<std::string> PosixProcessImage::arguments() { return _arguments; }

void PosixProcessImage::replace(const std::string& program, const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);
  // Log lines still buffered would be lost with the old image.
  std::cout.flush();
  std::fflush(nullptr);
  execv(program.c_str(), raw.data());
  const int code = errno;
  throw std::system_error(code, std::generic_category(), "Cannot start " + program);
}

}  // namespace tarnwick
