#include <gtest/gtest.h>

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#include "child_probe.h"
#include "log_capture.h"
#include "logger.h"

namespace tarnwick {
namespace {

// Every source file that logs asks for the logger when it is loaded; here it
// is asked three times more before one line is logged.
const bool logger_probe = testing::register_probe("setup_logger", [] {
  setup_logger();
  setup_logger();
  setup_logger().info("probe line");
});

TEST(Logger, FormatsTheConventionalLine) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900; tm.tm_mon = 11; tm.tm_mday = 14; tm.tm_hour = 5; tm.tm_min = 6; tm.tm_sec = 7;
  tm.tm_isdst = -1;
  const auto base = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  LogRecord record{"Tarnwick", LogLevel::ERROR, "Key tap failed: boom", base + std::chrono::milliseconds(42)};
  EXPECT_EQ(format_log_line(record), "2026-12-14 05:06:07,042 - Tarnwick - ERROR - Key tap failed: boom");
}

// `tarnwick | head -c 10`: once the reader is gone, logging must not end the process.
TEST(Logger, AClosedStandardOutputDropsLinesInsteadOfEndingTheProcess) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int ends[2];
    if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) _exit(3);
    ::close(ends[0]);  // the reader has gone
    Logger& log = setup_logger();
    log.info("first line");
    log.error("second line");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

TEST(Logger, SetupLoggerReturnsTheOneNamedLogger) {
  Logger& a = setup_logger();
  Logger& b = setup_logger();
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.name(), "Tarnwick");
  testing::LogCapture capture;
  a.info("hello");
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO hello"});
}

TEST(Logger, EveryLineReachesTheRealStandardOutputExactlyOnce) {
  (void)logger_probe;
  const std::string out = testing::run_probe("setup_logger");
  const std::string line = " - Tarnwick - INFO - probe line\n";
  ASSERT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(out.find(line), out.rfind(line)) << out;
  EXPECT_EQ(out.size(), std::string("2026-12-14 05:06:07,042").size() + line.size()) << out;
}

}  // namespace
}  // namespace tarnwick
