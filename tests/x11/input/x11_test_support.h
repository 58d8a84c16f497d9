#pragma once
// Test helpers for the X11 input backend: a private Xvfb server that a test
// may kill, a display number a test keeps for its whole life, running the
// xdotool command-line tool against a display, and waiting for a condition
// with a deadline.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tarnwick::testing {

/// The display the test process was started on ("" when DISPLAY is unset).
inline std::string ambient_display() {
  const char* value = std::getenv("DISPLAY");
  return value != nullptr ? value : "";
}

/// Runs a program (found on PATH) with arguments and DISPLAY set to display;
/// returns its standard output, or nullopt when it failed.
inline std::optional<std::string> run_on_display(const std::string& display, std::vector<std::string> args) {
  std::array<int, 2> pipe_fds{};
  if (pipe(pipe_fds.data()) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<std::string> env_text;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::string(*entry).rfind("DISPLAY=", 0) != 0) env_text.emplace_back(*entry);
  }
  env_text.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string out;
  if (spawned == 0) {
    std::array<char, 256> buffer{};
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0) out.append(buffer.data(), static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

/// Polls condition until it holds or the deadline passes; answers whether it held.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    poll(nullptr, 0, 20);
  }
  return true;
}

/// A display number that the test holds for its whole life, whether or not a
/// server runs on it: a test that ends a server and starts another on the same
/// number, or that needs a number with no server at all, must not meet a
/// server of another test there. The number is taken from 2000 up, which
/// servers that pick a free number themselves (-displayfd counts from 0) do
/// not reach, and held with a lock file (/tmp/tarnwick-display-N.lock, flock)
/// that every holder takes; numbers with a live X server are passed over.
class ReservedDisplay {
 public:
  ReservedDisplay() {
    constexpr int FIRST = 2000;
    constexpr int COUNT = 4000;
    const int start = static_cast<int>(getpid()) % COUNT;
    for (int i = 0; i < COUNT && _fd < 0; ++i) {
      const int number = FIRST + (start + i) % COUNT;
      const std::string lock = "/tmp/tarnwick-display-" + std::to_string(number) + ".lock";
      const int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      fchmod(fd, 0666);  // any user's test may hold it next
      struct stat server_lock {};
      const std::string x_lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (flock(fd, LOCK_EX | LOCK_NB) == 0 && stat(x_lock.c_str(), &server_lock) != 0) {
        _fd = fd;
        _display = ":" + std::to_string(number);
      } else {
        close(fd);
      }
    }
  }
  ~ReservedDisplay() {
    if (_fd >= 0) close(_fd);
  }
  ReservedDisplay(const ReservedDisplay&) = delete;
  ReservedDisplay& operator=(const ReservedDisplay&) = delete;

  /// ":N", or "" when no number was free.
  const std::string& display() const { return _display; }

 private:
  int _fd = -1;
  std::string _display;
};

/// A private Xvfb on a display number the server picks itself (-displayfd);
/// killed when the object goes.
class PrivateXvfb {
 public:
  /// Starts Xvfb with the extra arguments, on the given display (":N") or on a
  /// free one; display() is empty when it did not start.
  explicit PrivateXvfb(std::vector<std::string> extra_args = {}, const std::string& on_display = {}) {
    std::array<int, 2> fds{};
    if (pipe(fds.data()) != 0) return;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                     "-screen", "0", "1024x768x24"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    if (!on_display.empty()) args.insert(args.begin() + 1, on_display);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    _pid = fork();
    if (_pid == 0) {
      // The server ends with the test, even when the test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(fds[0]);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDERR_FILENO);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (_pid < 0) {
      _pid = 0;
      close(fds[0]);
      return;
    }
    // The server writes its display number once it accepts connections.
    std::string number;
    std::array<char, 32> buffer{};
    pollfd watch{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&watch, 1, 10000) > 0) {
      const ssize_t n = read(fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      number.append(buffer.data(), static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) _display = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateXvfb() { kill(); }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  /// ":N", or "" when the server did not start.
  const std::string& display() const { return _display; }
  /// Sends a signal to the running server (SIGSTOP: it stops answering; SIGCONT: it goes on).
  void signal(int number) const {
    if (_pid > 0) ::kill(_pid, number);
  }
  /// Ends the server and waits for it.
  void kill() {
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    waitpid(_pid, &status, 0);
    _pid = 0;
  }

 private:
  pid_t _pid = 0;
  std::string _display;
};

/// The pointer position that xdotool reports for the display, as "x y".
inline std::string xdotool_location(const std::string& display) {
  const auto out = run_on_display(display, {"xdotool", "getmouselocation", "--shell"});
  if (!out) return "unavailable";
  int x = -1;
  int y = -1;
  std::sscanf(out->c_str(), "X=%d\nY=%d", &x, &y);
  return std::to_string(x) + " " + std::to_string(y);
}

}  // namespace tarnwick::testing
