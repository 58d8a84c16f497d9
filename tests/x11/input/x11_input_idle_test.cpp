// The X server's idle time against real X servers: a nudge the server takes
// resets it and is reported as counted; a nudge whose moves never reach the
// server (XTest's motion call swallowed, as a preload shim does) is reported
// as not registered; a server without the screen saver extension still tells
// through the SYNC counter; an unreachable display cannot tell.

#include "platform/x11/x11_input_idle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "activity_simulator.h"
#include "log_capture.h"
#include "platform/time_source.h"
#include "platform/x11/x11_pointer.h"
#include "x11_test_support.h"

namespace {

// While set, XTest's motion call reports success and sends nothing.
std::atomic<bool> drop_motion{false};

}  // namespace

// Stands in for libXtst's XTestFakeMotionEvent within this program (the
// program's own definition wins over the library's): a pass-through, or a
// swallowed move while drop_motion is set.
extern "C" int XTestFakeMotionEvent(_XDisplay* display, int screen, int x, int y, unsigned long delay) {
  if (drop_motion.load()) return 1;
  using Real = int (*)(_XDisplay*, int, int, int, unsigned long);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XTestFakeMotionEvent"));
  return real(display, screen, x, y, delay);
}

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::PrivateXvfb;
using tarnwick::testing::ReservedDisplay;
using tarnwick::testing::wait_until;
using tarnwick::testing::xdotool_location;

// Waits until the server has counted no input for at least this long.
bool server_idle_for(X11InputIdle& idle, double seconds) {
  return wait_until([&] { return idle.seconds_since_input() >= seconds; });
}

TEST(X11InputIdleTest, ANudgeTheServerTookCountsAndASwallowedOneIsNotRegistered) {
  if (ambient_display().empty()) GTEST_SKIP() << "DISPLAY is not set";
  auto pointer = std::make_shared<X11Pointer>();
  auto idle = std::make_shared<X11InputIdle>();
  ASSERT_TRUE(idle->support().available) << idle->support().reason;
  ActivitySimulator simulator(pointer, sleep_seconds, idle, monotonic_seconds);
  pointer->move_to({300, 200});
  tarnwick::testing::LogCapture capture;

  ASSERT_TRUE(server_idle_for(*idle, 1.0));
  drop_motion = true;
  const NudgeResult dropped = simulator.simulate_micro_movement({300, 200});
  drop_motion = false;
  EXPECT_EQ(dropped.verdict, NudgeVerdict::LOST);
  EXPECT_EQ(dropped.cause, "the display server's idle time did not reset");
  EXPECT_GE(idle->seconds_since_input(), 1.0) << "the swallowed moves reset nothing";

  const NudgeResult taken = simulator.simulate_micro_movement({300, 200});
  EXPECT_EQ(taken.verdict, NudgeVerdict::COUNTED);
  EXPECT_LT(idle->seconds_since_input(), 1.0);
  EXPECT_EQ(xdotool_location(ambient_display()), "300 200");
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "ERROR Micro-movement not registered: the display server's idle time did not reset",
                "INFO Micro-movement simulated."}));
}

TEST(X11InputIdleServerTest, WithoutTheScreenSaverExtensionTheSyncCounterTells) {
  PrivateXvfb server({"-extension", "MIT-SCREEN-SAVER"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11Pointer pointer(server.display());
  X11InputIdle idle(server.display());
  ASSERT_TRUE(idle.support().available) << idle.support().reason;
  ASSERT_TRUE(server_idle_for(idle, 0.8));
  pointer.move_to({10, 10});
  EXPECT_LT(idle.seconds_since_input(), 0.8);
}

TEST(X11InputIdleServerTest, AnUnreachableDisplayCannotTellAndAServerGoneThrows) {
  const ReservedDisplay nothing_there;
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11InputIdle unreachable(nothing_there.display());
  const InputIdleSupport support = unreachable.support();
  EXPECT_FALSE(support.available);
  EXPECT_NE(support.reason.find(nothing_there.display()), std::string::npos) << support.reason;
  EXPECT_THROW(unreachable.seconds_since_input(), std::runtime_error);

  PrivateXvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11InputIdle idle(server.display());
  EXPECT_GE(idle.seconds_since_input(), 0.0);
  server.kill();
  EXPECT_THROW(idle.seconds_since_input(), std::runtime_error);
}

}  // namespace
}  // namespace tarnwick::x11
