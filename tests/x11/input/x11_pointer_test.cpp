// The X11 pointer facility against a real X server: moves are seen by other
// clients, readings follow moves made by others, and a server that goes away
// turns into errors instead of ending the process.

#include "platform/x11/x11_pointer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::PrivateXvfb;
using tarnwick::testing::ReservedDisplay;
using tarnwick::testing::run_on_display;
using tarnwick::testing::xdotool_location;

class X11PointerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ambient_display().empty()) GTEST_SKIP() << "DISPLAY is not set";
  }
};

TEST_F(X11PointerTest, MovesAreSeenByOtherClientsAndReadBack) {
  X11Pointer pointer;
  struct Case {
    PointerPosition target;
    PointerPosition expected;
  };
  // The last two ask for -1, as a nudge at the screen's top-left corner does:
  // the server keeps the pointer on the screen.
  const Case cases[] = {
      {{200, 150}, {200, 150}}, {{199, 149}, {199, 149}}, {{0, 0}, {0, 0}}, {{-1, -1}, {0, 0}}, {{-1, 40}, {0, 40}},
  };
  for (const auto& c : cases) {
    pointer.move_to(c.target);
    const std::string want = std::to_string(c.expected.x) + " " + std::to_string(c.expected.y);
    EXPECT_EQ(xdotool_location(ambient_display()), want) << "move to " << c.target.x << "," << c.target.y;
    EXPECT_EQ(pointer.position(), c.expected);
  }
}

TEST_F(X11PointerTest, ReadsMovesMadeByOtherClients) {
  X11Pointer pointer;
  ASSERT_TRUE(run_on_display(ambient_display(), {"xdotool", "mousemove", "321", "123"}));
  EXPECT_EQ(pointer.position(), (PointerPosition{321, 123}));
  ASSERT_TRUE(run_on_display(ambient_display(), {"xdotool", "mousemove", "5", "600"}));
  EXPECT_EQ(pointer.position(), (PointerPosition{5, 600}));
}

TEST_F(X11PointerTest, FirstReadOnOneThreadThenUseOnAnother) {
  // The guard's pattern: the monitor reads once on the main thread, then the
  // guard thread alone reads and moves.
  X11Pointer pointer;
  pointer.move_to({400, 300});
  const PointerPosition first = pointer.position();
  PointerPosition seen_there{};
  std::thread guard([&] {
    pointer.move_to({first.x - 1, first.y - 1});
    seen_there = pointer.position();
    pointer.move_to(first);
  });
  guard.join();
  EXPECT_EQ(seen_there, (PointerPosition{399, 299}));
  EXPECT_EQ(pointer.position(), first);
  EXPECT_EQ(xdotool_location(ambient_display()), "400 300");
}

TEST(X11PointerServerTest, ReadingAnUnreachableDisplayThrows) {
  const ReservedDisplay nothing_there;  // no server runs on it while the test holds it
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11Pointer pointer(nothing_there.display());
  EXPECT_THROW(pointer.position(), std::runtime_error);
  EXPECT_THROW(pointer.move_to({1, 1}), std::runtime_error);
}

TEST(X11PointerServerTest, ServerGoneMakesMovesAndReadsThrowAndTheProcessLivesOn) {
  PrivateXvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11Pointer pointer(server.display());
  pointer.move_to({50, 60});
  ASSERT_EQ(pointer.position(), (PointerPosition{50, 60}));

  server.kill();
  try {
    pointer.move_to({49, 59});
    FAIL() << "a move on a display that is gone reported success";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(server.display()), std::string::npos) << error.what();
  }
  EXPECT_THROW(pointer.position(), std::runtime_error);
  EXPECT_THROW(pointer.move_to({50, 60}), std::runtime_error);
}

TEST(X11PointerServerTest, ReconnectsWhenAServerIsBackOnTheDisplay) {
  // The display number stays this test's own while no server runs on it.
  const ReservedDisplay reserved;
  const std::string number = reserved.display();
  ASSERT_FALSE(number.empty()) << "no free display number";
  {
    PrivateXvfb first({}, number);
    ASSERT_EQ(first.display(), number);
  }
  X11Pointer pointer(number);
  EXPECT_THROW(pointer.move_to({1, 2}), std::runtime_error);
  PrivateXvfb second({}, number);
  ASSERT_EQ(second.display(), number);
  pointer.move_to({10, 20});
  EXPECT_EQ(pointer.position(), (PointerPosition{10, 20}));
  second.kill();
  EXPECT_THROW(pointer.position(), std::runtime_error);
  PrivateXvfb third({}, number);
  ASSERT_EQ(third.display(), number);
  EXPECT_EQ(pointer.position(), (PointerPosition{512, 384})) << "a new server starts with the pointer centred";
}

TEST(X11PointerServerTest, DisplayWithoutXtestRefusesToMove) {
  PrivateXvfb server({"-extension", "XTEST"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11Pointer pointer(server.display());
  EXPECT_NO_THROW(pointer.position());
  try {
    pointer.move_to({10, 10});
    FAIL() << "a move without XTEST reported success";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("XTEST"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace tarnwick::x11
