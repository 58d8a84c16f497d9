// X11 as a kind of session input: offered exactly where DISPLAY names a
// display that answers and TARNWICK_SESSION does not ask for Wayland (refused
// with the words the program ends with otherwise; a display that does not
// answer: display_probe_test.cpp), and its parts all made on that display.

#include <gtest/gtest.h>

#include <string>

#include "platform/common/session_input.h"
#include "sandbox.h"
#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::PrivateXvfb;
using tarnwick::testing::ScopedEnv;

TEST(X11SessionInputTest, OfferedWhereDisplayNamesADisplay) {
  ASSERT_FALSE(ambient_display().empty()) << "run me through with_xvfb.sh";
  const SessionInputCandidate x11 = x11_session_input();
  EXPECT_STREQ(x11.name, "x11");
  const std::string missing =
      "no X display to run on (DISPLAY is not set, or TARNWICK_SESSION=wayland asks for another session)";
  ScopedEnv no_override("TARNWICK_SESSION", nullptr);
  {
    ScopedEnv unset("DISPLAY", nullptr);
    EXPECT_EQ(x11.probe(), missing);
  }
  {
    ScopedEnv empty("DISPLAY", "");
    EXPECT_EQ(x11.probe(), missing);
  }
  EXPECT_EQ(x11.probe(), "");
  for (const char* session : {"x11", "garbage", ""}) {
    ScopedEnv override("TARNWICK_SESSION", session);
    EXPECT_EQ(x11.probe(), "") << "TARNWICK_SESSION=" << session;
  }
  ScopedEnv wayland("TARNWICK_SESSION", "wayland");
  EXPECT_EQ(x11.probe(), missing) << "the override picks the other session";
}

TEST(X11SessionInputTest, EveryPartIsMadeOnTheDisplay) {
  if (ambient_display().empty()) GTEST_SKIP() << "DISPLAY is not set";
  const std::unique_ptr<SessionInput> input = x11_session_input().connect();
  ASSERT_TRUE(input);
  EXPECT_GE(input->event_fd(), 0) << "the key tap's connection is open for the event loop";
  EXPECT_TRUE(input->trust().trusted()) << "Xvfb offers XTEST and XInput 2.2";
  ASSERT_TRUE(input->pointer());
  ASSERT_TRUE(input->input_idle());
  EXPECT_TRUE(input->input_idle()->support().available) << "Xvfb offers the screen saver's idle time";
  EXPECT_NE(input->input_control_allowed_text(), input->input_control_missing_text());
  ASSERT_NE(input->key_tap(), nullptr) << "X11 counts key presses through a tap of its own";
  EXPECT_EQ(input->startup_line(), "Session: x11 (DISPLAY=" + ambient_display() +
                                       "); nudge: XTEST; activity: pointer position, XInput 2 key presses");
}

TEST(X11SessionInputTest, TheStartUpLineNamesWhatTheDisplayLacks) {
  PrivateXvfb server({"-extension", "XTEST"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  ScopedEnv display("DISPLAY", server.display().c_str());
  const std::unique_ptr<SessionInput> input = x11_session_input().connect();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->startup_line(), "Session: x11 (DISPLAY=" + server.display() +
                                       "); nudge: none (the display lacks XTEST); activity: pointer position, "
                                       "XInput 2 key presses");
  EXPECT_FALSE(input->trust().trusted());
}

}  // namespace
}  // namespace tarnwick::x11
