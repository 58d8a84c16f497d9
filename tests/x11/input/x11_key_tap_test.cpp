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

struct Delivery {
  void* proxy;
  std::uint32_t type;
  void* event;
  void* user_info;
};

// The callback is a plain function, as the platform wants it; the test
// collects what it receives here.
std::vector<Delivery>& deliveries() {
  static std::vector<Delivery> seen;
  return seen;
}

void* record_delivery(void* proxy, std::uint32_t type, void* event, void* user_info) {
  deliveries().push_back({proxy, type, event, user_info});
  return event;
}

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
  const std::uint64_t key_down_mask = std::uint64_t{1} << X11KeyTap::KEY_DOWN_TYPE;
};

TEST_F(X11KeyTapTest, KeyPressReachesTheCallbackAsAKeyDown) {
  X11KeyTap tap;
  ASSERT_GE(tap.fd(), 0);
  KeyTapRef ref = tap.create(key_down_mask, record_delivery);
  ASSERT_NE(ref, nullptr);
  tap.enable(ref, true);
  tap.attach(ref);

  ASSERT_TRUE(press_key(ambient_display(), "a"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));
  const Delivery& d = deliveries().front();
  EXPECT_EQ(d.type, X11KeyTap::KEY_DOWN_TYPE);
  // Nothing about the key is passed on.
  EXPECT_EQ(d.proxy, nullptr);
  EXPECT_EQ(d.event, nullptr);
  EXPECT_EQ(d.user_info, nullptr);
}

TEST_F(X11KeyTapTest, OnePressIsOneKeyDownAndReleasesDoNotCount) {
  X11KeyTap tap;
  KeyTapRef ref = tap.create(key_down_mask, record_delivery);
  ASSERT_NE(ref, nullptr);
  tap.enable(ref, true);
  tap.attach(ref);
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
  KeyTapRef ref = tap.create(key_down_mask, record_delivery);
  ASSERT_NE(ref, nullptr);

  // Created, not enabled or attached.
  ASSERT_TRUE(press_key(ambient_display(), "d"));
  tap.enable(ref, true);
  // Enabled, not attached.
  ASSERT_TRUE(press_key(ambient_display(), "e"));
  tap.dispatch_pending();
  tap.attach(ref);
  tap.enable(ref, false);
  // Attached, disabled again.
  ASSERT_TRUE(press_key(ambient_display(), "f"));
  tap.enable(ref, true);
  ASSERT_TRUE(press_key(ambient_display(), "g"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));
  EXPECT_EQ(deliveries().size(), 1u) << "only the press made while enabled and attached counts";
}

TEST_F(X11KeyTapTest, PressesStillArriveWhileAnotherClientGrabsTheKeyboard) {
  // An open menu grabs the keyboard; typing then must still count as activity.
  X11KeyTap tap;
  KeyTapRef ref = tap.create(key_down_mask, record_delivery);
  ASSERT_NE(ref, nullptr);
  tap.enable(ref, true);
  tap.attach(ref);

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

TEST_F(X11KeyTapTest, MaskWithoutTheKeyDownBitMakesNoTap) {
  X11KeyTap tap;
  EXPECT_EQ(tap.create(std::uint64_t{1} << 11, record_delivery), nullptr);  // key-up alone
  EXPECT_EQ(tap.create(0, record_delivery), nullptr);
  EXPECT_NE(tap.create(key_down_mask | (std::uint64_t{1} << 11), record_delivery), nullptr);
}

TEST_F(X11KeyTapTest, AttachTellsTheEventLoopWhichDescriptorToWatch) {
  X11KeyTap tap;
  int told = -2;
  tap.set_attach_listener([&](int fd) { told = fd; });
  KeyTapRef ref = tap.create(key_down_mask, record_delivery);
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(told, -2);
  tap.enable(ref, true);
  tap.attach(ref);
  EXPECT_EQ(told, tap.fd());
}

TEST(X11KeyTapServerTest, NoDisplayMeansNoTapAndNoDescriptor) {
  const ReservedDisplay nothing_there;  // no server runs on it while the test holds it
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11KeyTap tap(nothing_there.display());
  EXPECT_EQ(tap.fd(), -1);
  EXPECT_EQ(tap.create(std::uint64_t{1} << X11KeyTap::KEY_DOWN_TYPE, record_delivery), nullptr);
  tap.dispatch_pending();  // harmless
}

TEST(X11KeyTapServerTest, ServerGoneStopsTheTapWithoutEndingTheProcess) {
  PrivateXvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  deliveries().clear();
  X11KeyTap tap(server.display());
  KeyTapRef ref = tap.create(std::uint64_t{1} << X11KeyTap::KEY_DOWN_TYPE, record_delivery);
  ASSERT_NE(ref, nullptr);
  tap.enable(ref, true);
  tap.attach(ref);
  ASSERT_TRUE(press_key(server.display(), "a"));
  ASSERT_TRUE(wait_for_deliveries(tap, 1));

  server.kill();
  // The event loop sees the descriptor readable (end of file) and dispatches.
  tap.dispatch_pending();
  EXPECT_EQ(tap.fd(), -1) << "a lost connection is no longer offered for watching";
  tap.dispatch_pending();
  tap.enable(ref, false);
  EXPECT_EQ(deliveries().size(), 1u);
}

}  // namespace
}  // namespace tarnwick::x11
