#include <gtest/gtest.h>

#include "log_capture.h"
#include "logger.h"

namespace tarnwick {
namespace {

TEST(Logger, FormatsTheConventionalLine) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900; tm.tm_mon = 11; tm.tm_mday = 14; tm.tm_hour = 5; tm.tm_min = 6; tm.tm_sec = 7;
  tm.tm_isdst = -1;
  const auto base = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  LogRecord record{"Tarnwick", LogLevel::ERROR, "Key tap failed: boom", base + std::chrono::milliseconds(42)};
  EXPECT_EQ(format_log_line(record), "2026-12-14 05:06:07,042 - Tarnwick - ERROR - Key tap failed: boom");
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

}  // namespace
}  // namespace tarnwick
