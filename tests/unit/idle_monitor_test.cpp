#include "idle_monitor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"

namespace tarnwick {
namespace {

// A clock and a pointer the test moves by hand; counts the pointer readings.
struct FakeWorld {
  double now = 100.0;
  PointerPosition pointer{500, 300};
  int reads = 0;
  double read_takes = 0.0;  // how far the clock moves during one pointer reading

  Clock clock() {
    return [this] { return now; };
  }
  IdleMonitor::PositionSource position() {
    return [this] {
      ++reads;
      now += read_takes;
      return pointer;
    };
  }
};

class IdleMonitorTest : public ::testing::Test {
 protected:
  FakeWorld world;
  IdleMonitor monitor{world.clock(), world.position()};
};

TEST_F(IdleMonitorTest, ConstructionCountsAsActivity) {
  EXPECT_EQ(world.reads, 1);
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 0.0);
  world.now = 131.5;
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 31.5);
}

TEST(IdleMonitor, MadeItReadsThePointerThenTheClock) {
  std::vector<std::string> calls;
  IdleMonitor monitor(
      [&] {
        calls.push_back("clock");
        return 7.0;
      },
      [&] {
        calls.push_back("pointer");
        return PointerPosition{1, 2};
      });
  EXPECT_EQ(calls, (std::vector<std::string>{"pointer", "clock"}));
}

TEST_F(IdleMonitorTest, IdleTimeIsNeitherRoundedNorClamped) {
  world.now = 99.5;  // a clock that stands behind the last activity
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), -0.5);
}

TEST_F(IdleMonitorTest, PollAtTheSamePositionChangesNothing) {
  world.now = 120.0;
  monitor.poll_pointer();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 20.0);
}

TEST_F(IdleMonitorTest, PollSeeingAChangeInEitherCoordinateRestartsIdleTime) {
  const std::vector<PointerPosition> moves = {{500, 301}, {499, 301}, {499, 301}};
  const std::vector<double> expected_idle = {0.0, 0.0, 10.0};
  for (std::size_t i = 0; i < moves.size(); ++i) {
    world.now += 10.0;
    world.pointer = moves[i];
    monitor.poll_pointer();
    EXPECT_DOUBLE_EQ(monitor.idle_seconds(), expected_idle[i]) << "step " << i;
  }
}

TEST_F(IdleMonitorTest, ActivityIsDatedAfterThePointerWasRead) {
  world.read_takes = 0.5;
  world.now = 110.0;
  world.pointer = {10, 10};
  monitor.poll_pointer();
  // The reading took the clock from 110.0 to 110.5: the activity is dated 110.5.
  EXPECT_DOUBLE_EQ(world.now, 110.5);
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 0.0);
}

TEST_F(IdleMonitorTest, OutAndBackBetweenPollsIsNotSeen) {
  world.now = 110.0;
  world.pointer = {700, 700};
  world.pointer = {500, 300};
  monitor.poll_pointer();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 10.0);
}

TEST_F(IdleMonitorTest, AdoptedPositionIsNotActivity) {
  world.now = 110.0;
  world.pointer = {499, 299};
  monitor.adopt_position();
  world.now = 120.0;
  monitor.poll_pointer();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 20.0);
}

TEST_F(IdleMonitorTest, KeyDownRestartsIdleTimeAndKeepsTheLastPosition) {
  world.now = 110.0;
  monitor.record_key_down();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 0.0);
  world.now = 115.0;
  monitor.poll_pointer();  // pointer unmoved: nothing
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 5.0);

  // The last position is still the one seen before the key: a move made
  // before a later key-down is seen at the next poll.
  world.pointer = {1, 2};
  world.now = 120.0;
  monitor.record_key_down();
  world.now = 125.0;
  monitor.poll_pointer();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 0.0);
}

TEST_F(IdleMonitorTest, CurrentPositionReadsAfreshAndChangesNothing) {
  world.now = 110.0;
  world.pointer = {1, 1};
  EXPECT_EQ(monitor.current_position(), (PointerPosition{1, 1}));
  world.pointer = {2, 2};
  EXPECT_EQ(monitor.current_position(), (PointerPosition{2, 2}));
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 10.0);
  // The last seen position is still the first one: the next poll sees motion.
  world.now = 112.0;
  monitor.poll_pointer();
  EXPECT_DOUBLE_EQ(monitor.idle_seconds(), 0.0);
}

TEST_F(IdleMonitorTest, EachOperationReadsThePointerAtMostOnce) {
  const int before = world.reads;
  monitor.poll_pointer();
  monitor.adopt_position();
  (void)monitor.current_position();
  monitor.record_key_down();
  (void)monitor.idle_seconds();
  EXPECT_EQ(world.reads - before, 3);
}

TEST(IdleMonitor, PointerErrorsPassThrough) {
  double now = 0.0;
  bool fail = false;
  IdleMonitor monitor([&] { return now; },
                      [&] {
                        if (fail) throw std::runtime_error("pointer unreadable");
                        return PointerPosition{};
                      });
  fail = true;
  EXPECT_THROW(monitor.poll_pointer(), std::runtime_error);
  EXPECT_THROW(monitor.adopt_position(), std::runtime_error);
}

// However many key-downs arrive between two looks, the guard sees one, once.
TEST(KeyActivityFlag, KeyDownsBetweenTwoLooksCountOnce) {
  const struct {
    int key_downs;
    bool seen;
  } cases[] = {{0, false}, {1, true}, {3, true}, {50, true}};
  KeyActivityFlag flag;
  for (const auto& c : cases) {
    for (int i = 0; i < c.key_downs; ++i) flag.note_key_down();
    EXPECT_EQ(flag.consume(), c.seen) << c.key_downs << " key-downs";
    EXPECT_FALSE(flag.consume()) << "looked again after " << c.key_downs << " key-downs";
  }
}

// ---------------------------------------------------------------------------
// Keyboard event tap

// Records what the core asks of the platform's tap calls, in order.
class FakeKeyTap : public KeyTapFacility {
 public:
  bool makes = true;     // whether the system grants a tap
  bool listens = true;   // whether the system lets the process hear key presses
  std::string fail_at;   // "create", "create oddly", "enable" or "attach"
  std::vector<std::string> calls;
  KeyTapHandler handler;

  bool create(KeyTapHandler made_handler) override {
    calls.push_back("create");
    if (fail_at == "create") throw std::runtime_error("no tap for you");
    if (fail_at == "create oddly") throw 7;  // no std::exception, as C or toolkit code may raise
    handler = std::move(made_handler);
    return makes;
  }
  void enable(bool on) override {
    calls.push_back(std::string("enable ") + (on ? "true" : "false"));
    if (fail_at == "enable") throw std::runtime_error("cannot enable");
  }
  void attach() override {
    calls.push_back("attach");
    if (fail_at == "attach") throw std::runtime_error("no run loop");
  }
  bool may_listen() noexcept override { return listens; }
};

class KeyTapTest : public ::testing::Test {
 protected:
  std::shared_ptr<KeyActivityFlag> flag = std::make_shared<KeyActivityFlag>();
  FakeKeyTap platform;
  KeyTap tap{flag, &platform};
  testing::LogCapture capture;
};

TEST_F(KeyTapTest, StartMakesEnablesAndAttachesAKeyDownTap) {
  EXPECT_TRUE(tap.start());
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"create", "enable true", "attach"}));
  EXPECT_TRUE(tap.made());
  EXPECT_TRUE(capture.lines().empty());

  // Key-downs reported to the installed handler reach the flag.
  platform.handler(KeyTapEvent::key_down);
  EXPECT_TRUE(flag->consume());
}

TEST_F(KeyTapTest, ATapMadeWithoutInputMonitoringIsKeptAndLoggedWithWhereToGrantIt) {
  // On start and on the install after the Accessibility grant alike; a tap
  // that is not made says nothing here (the Accessibility flow covers it).
  for (const bool on_start : {true, false}) {
    FakeKeyTap refusing;
    KeyTap later{flag, &refusing};
    capture.clear();
    refusing.listens = false;
    refusing.makes = false;
    EXPECT_FALSE(on_start ? later.start() : later.install_missing());
    EXPECT_TRUE(capture.lines().empty());

    refusing.makes = true;
    EXPECT_TRUE(on_start ? later.start() : later.install_missing());
    EXPECT_TRUE(later.made());
    EXPECT_EQ(capture.lines(), std::vector<std::string>{std::string("INFO ") + KEYS_NEED_INPUT_MONITORING});
  }
}

TEST_F(KeyTapTest, InstallMissingMakesNoSecondTap) {
  ASSERT_TRUE(tap.start());
  EXPECT_FALSE(tap.install_missing());
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"create", "enable true", "attach"}));
}

TEST_F(KeyTapTest, HandlerNotesKeyDownsAndSwitchesADisabledTapOnAgain) {
  struct Case {
    KeyTapEvent event;
    bool notes_key;
    bool reenables;
  };
  ASSERT_TRUE(tap.start());
  for (const Case c : {Case{KeyTapEvent::key_down, true, false}, Case{KeyTapEvent::tap_disabled, false, true}}) {
    platform.calls.clear();
    platform.handler(c.event);
    EXPECT_EQ(flag->consume(), c.notes_key);
    EXPECT_EQ(platform.calls, c.reenables ? std::vector<std::string>{"enable true"} : std::vector<std::string>{});
  }
}

// The handler carries its own flag: two taps in one process never note in
// each other's flag, whichever was made last.
TEST_F(KeyTapTest, EachTapNotesInItsOwnFlag) {
  auto second_flag = std::make_shared<KeyActivityFlag>();
  FakeKeyTap second_platform;
  KeyTap second{second_flag, &second_platform};
  ASSERT_TRUE(tap.start());
  ASSERT_TRUE(second.start());
  platform.handler(KeyTapEvent::tap_disabled);
  EXPECT_FALSE(flag->consume()) << "only a key-down is noted";
  platform.handler(KeyTapEvent::key_down);
  EXPECT_TRUE(flag->consume());
  EXPECT_FALSE(second_flag->consume());
  second_platform.handler(KeyTapEvent::key_down);
  EXPECT_FALSE(flag->consume());
  EXPECT_TRUE(second_flag->consume());
}

TEST_F(KeyTapTest, FlagThatIsGoneIsNoFlag) {
  ASSERT_TRUE(tap.start());
  flag.reset();
  platform.handler(KeyTapEvent::key_down);
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"create", "enable true", "attach"}));
}

TEST_F(KeyTapTest, NoTapMadeAnswersFalseSilentlyAndNoKeyEverArrives) {
  platform.makes = false;
  EXPECT_FALSE(tap.start());
  EXPECT_EQ(platform.calls, std::vector<std::string>{"create"});
  EXPECT_FALSE(tap.made());
  EXPECT_TRUE(capture.lines().empty());
  // Only a made tap reports; a tap-disabled report reaching the handler
  // anyway finds no tap to switch on.
  platform.handler(KeyTapEvent::tap_disabled);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"create"});
}

TEST_F(KeyTapTest, PlatformWithoutKeyTapAnswersFalseSilently) {
  KeyTap none{flag, nullptr};
  EXPECT_FALSE(none.start());
  EXPECT_FALSE(none.install_missing());
  EXPECT_FALSE(none.made());
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(KeyTapTest, InstallErrorIsLoggedAndAnswersFalseWithFlagBound) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"create", "no tap for you"}, {"enable", "cannot enable"}, {"attach", "no run loop"},
      {"create oddly", "unknown error"}};
  for (const auto& [step, message] : cases) {
    FakeKeyTap failing;
    KeyTap broken{flag, &failing};
    capture.clear();
    failing.fail_at = step;
    EXPECT_FALSE(broken.start()) << step;
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"ERROR Key tap failed: " + message}) << step;
    // A handler handed over before the failure still notes in the flag.
    if (failing.handler) {
      failing.handler(KeyTapEvent::key_down);
      EXPECT_TRUE(flag->consume()) << step;
    }
  }
}

TEST_F(KeyTapTest, ATapMadeButNotAttachedStaysMadeAndIsSwitchedOnAgain) {
  platform.fail_at = "attach";
  EXPECT_FALSE(tap.start());
  // The tap was kept before attaching failed: no second one is made, and a
  // switched-off report switches it on again.
  EXPECT_TRUE(tap.made());
  EXPECT_FALSE(tap.install_missing());
  platform.calls.clear();
  platform.handler(KeyTapEvent::tap_disabled);
  EXPECT_EQ(platform.calls, std::vector<std::string>{"enable true"});
}

}  // namespace
}  // namespace tarnwick
