// The X11 keyboard tap against a real X server: key presses made by another
// client reach the callback through dispatch_pending, only while the tap is
// enabled and attached, also while another client grabs the keyboard.

#include "platform/x11/x11_key_tap.h"

#include <gtest/gtest.h>
#include <poll.h>
// After GoogleTest: Xlib defines macros (None, Bool) that its headers use as names.
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::PrivateXvfb;
using tarnwick::testing::ReservedDisplay;
using tarnwick::testing::run_on_display;
using tarnwick::testing::wait_until;

// What the test's handler receives.
std::vector<KeyTapEvent>& deliveries() {
  static std::vector<KeyTapEvent> seen;
  return seen;
}

void record_delivery(KeyTapEvent event) { deliveries().push_back(event); }

// Waits until the tap has delivered at least count presses, serving its fd as
// the event loop would.
bool wait_for_deliveries(X11KeyTap& tap, std::size_t count) {
  return wait_until([&] {
    pollfd watch{tap.fd(), POLLIN, 0};
    poll(&watch, 1, 50);
    tap.dispatch_pending();
    return deliveries().size() >= count;
  });
}

bool press_key(const std::string& display, const std::string& key) {
  return run_on_display(display, {"xdotool", "key", key}).has_value();
}

class X11KeyTapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ambient_display().empty()) GTEST_SKIP() << "DISPLAY is not set";
    deliveries().clear();
  }
};

TEST_F(X11KeyTapTest, KeyPressReachesTheHandlerAsAKeyDown) {
  X11KeyTap tap;
  ASSERT_GE(tap.fd(), 0);
  ASSERT_TRUE(tap.create(record_delivery));
  tap.enable(true);
  tap.attach();

  ASSERT_TRUE(press_key(ambient_display(), "a"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));
  EXPECT_EQ(deliveries().front(), KeyTapEvent::key_down);
}

TEST_F(X11KeyTapTest, OnePressIsOneKeyDownAndReleasesDoNotCount) {
  X11KeyTap tap;
  ASSERT_TRUE(tap.create(record_delivery));
  tap.enable(true);
  tap.attach();
  ASSERT_TRUE(press_key(ambient_display(), "b"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));
  // Events from one server reach a client in order: once the second press is
  // in, the first press's release (and any duplicate) would be in too.
  ASSERT_TRUE(press_key(ambient_display(), "c"));
  ASSERT_TRUE(wait_for_deliveries(tap, 2));
  EXPECT_EQ(deliveries().size(), 2u);
}

TEST_F(X11KeyTapTest, NothingIsDeliveredWhileDisabledOrNotYetAttached) {
  X11KeyTap tap;
  ASSERT_TRUE(tap.create(record_delivery));

  // Created, not enabled or attached.
  ASSERT_TRUE(press_key(ambient_display(), "d"));
  tap.enable(true);
  // Enabled, not attached.
  ASSERT_TRUE(press_key(ambient_display(), "e"));
  tap.dispatch_pending();
  tap.attach();
  tap.enable(false);
  // Attached, disabled again.
  ASSERT_TRUE(press_key(ambient_display(), "f"));
  tap.enable(true);
  ASSERT_TRUE(press_key(ambient_display(), "g"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));
  EXPECT_EQ(deliveries().size(), 1u) << "only the press made while enabled and attached counts";
}

TEST_F(X11KeyTapTest, PressesStillArriveWhileAnotherClientGrabsTheKeyboard) {
  // An open menu grabs the keyboard; typing then must still count as activity.
  X11KeyTap tap;
  ASSERT_TRUE(tap.create(record_delivery));
  tap.enable(true);
  tap.attach();

  Display* grabber = XOpenDisplay(nullptr);
  ASSERT_NE(grabber, nullptr);
  ASSERT_EQ(XGrabKeyboard(grabber, DefaultRootWindow(grabber), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(grabber, False);
  ASSERT_TRUE(press_key(ambient_display(), "h"));
  const bool arrived = wait_for_deliveries(tap, 1);
  XUngrabKeyboard(grabber, CurrentTime);
  XCloseDisplay(grabber);
  EXPECT_TRUE(arrived);
}

TEST_F(X11KeyTapTest, NoHandlerMakesNoTap) {
  X11KeyTap tap;
  EXPECT_FALSE(tap.create(nullptr));
  EXPECT_TRUE(tap.create(record_delivery));
}

TEST_F(X11KeyTapTest, AttachTellsTheEventLoopWhichDescriptorToWatch) {
  X11KeyTap tap;
  int told = -2;
  tap.set_attach_listener([&](int fd) { told = fd; });
  ASSERT_TRUE(tap.create(record_delivery));
  EXPECT_EQ(told, -2);
  tap.enable(true);
  tap.attach();
  EXPECT_EQ(told, tap.fd());
}

TEST(X11KeyTapServerTest, NoDisplayMeansNoTapAndNoDescriptor) {
  const ReservedDisplay nothing_there;  // no server runs on it while the test holds it
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11KeyTap tap(nothing_there.display());
  EXPECT_EQ(tap.fd(), -1);
  EXPECT_FALSE(tap.create(record_delivery));
  tap.dispatch_pending();  // harmless
}

TEST(X11KeyTapServerTest, ServerGoneStopsTheTapWithoutEndingTheProcess) {
  PrivateXvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  deliveries().clear();
  X11KeyTap tap(server.display());
  ASSERT_TRUE(tap.create(record_delivery));
  tap.enable(true);
  tap.attach();
  ASSERT_TRUE(press_key(server.display(), "a"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));

  server.kill();
  // The event loop sees the descriptor readable (end of file) and dispatches.
  tap.dispatch_pending();
  EXPECT_EQ(tap.fd(), -1) << "a lost connection is no longer offered for watching";
  tap.dispatch_pending();
  tap.enable(false);
  EXPECT_EQ(deliveries().size(), 1u);
}

}  // namespace
}  // namespace tarnwick::x11
