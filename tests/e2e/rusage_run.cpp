// tarnwick_rusage: runs a program and, when it has ended, writes what it cost
// (its own use plus that of every child it waited for) as one line:
//   cpu_seconds=<user+system> max_rss_kb=<peak resident set> voluntary_switches=<n> involuntary_switches=<n>
// to the file named first. SIGTERM and SIGINT are passed on to the program.
// Exits with the program's status (128 + signal when a signal ended it).
//   tarnwick_rusage REPORT_FILE PROGRAM [ARGS...]

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

volatile sig_atomic_t child_pid = 0;

void pass_on(int signal_number) {
  if (child_pid > 0) kill(child_pid, signal_number);
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tarnwick_rusage REPORT_FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = pass_on;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  const pid_t pid = fork();
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  child_pid = pid;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 2;
  }
  if (FILE* report = std::fopen(argv[1], "w")) {
    std::fprintf(report, "cpu_seconds=%.3f max_rss_kb=%ld voluntary_switches=%ld involuntary_switches=%ld\n",
                 seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss, usage.ru_nvcsw, usage.ru_nivcsw);
    std::fclose(report);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
