// X11 as a kind of session input: offered exactly where DISPLAY names a
// display (refused with the words the program ends with otherwise), and its
// parts all made on that display.

#include <gtest/gtest.h>

#include "platform/common/session_input.h"
#include "sandbox.h"
#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::ScopedEnv;

TEST(X11SessionInputTest, OfferedWhereDisplayNamesADisplay) {
  const SessionInputCandidate x11 = x11_session_input();
  EXPECT_STREQ(x11.name, "x11");
  EXPECT_STREQ(x11.missing, "no X display to run on (DISPLAY is not set)");
  {
    ScopedEnv unset("DISPLAY", nullptr);
    EXPECT_FALSE(x11.probe());
  }
  {
    ScopedEnv empty("DISPLAY", "");
    EXPECT_FALSE(x11.probe());
  }
  ScopedEnv named("DISPLAY", ":42");
  EXPECT_TRUE(x11.probe());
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
}

}  // namespace
}  // namespace tarnwick::x11
