// The Wayland input parts on a simulated compositor and a fake clock: what
// the compositor's idle notification tells about the user, how the guard's
// idle detection sees it, and that Tarnwick's own nudges never count as the
// user's activity while the compositor does count them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "activity_simulator.h"
#include "idle_monitor.h"
#include "log_capture.h"
#include "platform/wayland/compositor_activity.h"
#include "platform/wayland/compositor_input.h"

namespace tarnwick::wayland {
namespace {

// ---- what the idle events say, on their own ----

struct MaskRow {
  const char* name;
  double resumed_after_own_input;  // seconds from Tarnwick's input to "resumed"
  double asked_after_own_input;    // seconds from Tarnwick's input to the question
  bool idle_before_asked;          // the compositor said "idle" again before the question
  bool user_seen;
};

class NudgeMask : public ::testing::TestWithParam<MaskRow> {};

// A compositor idle since long ago; Tarnwick sends input at 100.0.
TEST_P(NudgeMask, TellsTheNudgesWakeFromTheUsers) {
  const MaskRow& row = GetParam();
  CompositorActivity activity(2.0, 0.0);
  activity.on_idle(2.0);
  ASSERT_FALSE(activity.take_user_activity(50.0));
  activity.on_own_input(100.0);
  activity.on_resumed(100.0 + row.resumed_after_own_input);
  if (row.idle_before_asked) activity.on_idle(100.0 + row.asked_after_own_input - 0.01);
  EXPECT_EQ(activity.take_user_activity(100.0 + row.asked_after_own_input), row.user_seen);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NudgeMask,
    ::testing::Values(MaskRow{"resumed_at_once_is_the_nudges", 0.01, 0.5, false, false},
                      MaskRow{"resumed_at_the_mask_edge_is_the_nudges", MASK_SECONDS, 1.0, false, false},
                      MaskRow{"resumed_after_the_mask_is_the_users", MASK_SECONDS + 0.1, 1.0, false, true},
                      MaskRow{"spell_the_nudge_explains", 0.01, 2.0 + SLACK_SECONDS, false, false},
                      MaskRow{"spell_beyond_the_nudge_is_the_users", 0.01, 2.0 + SLACK_SECONDS + 0.1, false, true},
                      MaskRow{"spell_over_before_the_question", 0.01, 20.0, true, false}),
    [](const ::testing::TestParamInfo<MaskRow>& row) { return std::string(row.param.name); });

TEST(CompositorActivity, AResumedOfTheUsersIsSeenOnceAndTheSpellWhileItLasts) {
  CompositorActivity activity(2.0, 0.0);
  activity.on_idle(2.0);
  activity.on_resumed(10.0);
  activity.on_idle(10.5);  // a short touch, over before anyone asks
  EXPECT_TRUE(activity.take_user_activity(11.0));
  EXPECT_FALSE(activity.take_user_activity(12.0));
  activity.on_resumed(20.0);
  activity.on_own_input(21.0);  // a nudge inside the user's spell leaves it the user's
  EXPECT_TRUE(activity.take_user_activity(21.0));
  EXPECT_TRUE(activity.take_user_activity(40.0));
  activity.on_idle(41.0);
  EXPECT_FALSE(activity.take_user_activity(42.0));
}

TEST(CompositorActivity, WatchingBeginsWithASpellThatIsTheUsersOnlyOnceItOutlastsTheTimeout) {
  CompositorActivity activity(2.0, 100.0);
  EXPECT_FALSE(activity.take_user_activity(100.0 + 2.0 + SLACK_SECONDS));
  EXPECT_TRUE(activity.take_user_activity(100.0 + 2.0 + SLACK_SECONDS + 0.1));
}

TEST(CompositorActivity, IdleTimeIsZeroInASpellAndAtLeastTheTimeoutAfterIdle) {
  CompositorActivity activity(2.0, 0.0);
  EXPECT_EQ(activity.seconds_since_input(1.0), 0.0);
  activity.on_idle(5.0);
  EXPECT_EQ(activity.seconds_since_input(5.0), 2.0);
  EXPECT_EQ(activity.seconds_since_input(8.5), 5.5);
  activity.on_own_input(9.0);
  activity.on_resumed(9.0);
  EXPECT_EQ(activity.seconds_since_input(9.0), 0.0);
}

// ---- the input parts on a simulated compositor ----

// A compositor on the fake clock, as its clients see it: one idle
// notification of IDLE_NOTIFICATION_SECONDS per client, the user's input and
// the virtual pointer's. Events wait until the client reads them.
struct SimulatedCompositor {
  explicit SimulatedCompositor(std::shared_ptr<double> clock) : now(std::move(clock)), last_input(*now) {}

  void input() {
    advance();
    last_input = *now;
    longest_quiet = std::max(longest_quiet, *now - last_counted);
    last_counted = *now;
    if (idle) {
      idle = false;
      queued.push_back(IdleEvent::resumed);
    }
  }
  void advance() {
    if (!idle && *now - last_input >= IDLE_NOTIFICATION_SECONDS) {
      idle = true;
      queued.push_back(IdleEvent::idle);
    }
  }
  void deliver(std::vector<IdleEvent>& to) {
    advance();
    to.insert(to.end(), queued.begin(), queued.end());
    queued.clear();
  }

  std::shared_ptr<double> now;
  double last_input;
  double last_counted = *now;  // the last input of anyone's
  double longest_quiet = 0.0;  // the longest stretch without input so far
  bool idle = false;
  bool counts_motion = true;   // false: the compositor drops virtual motion
  bool idle_notification = true;
  bool drops_connection = false;
  double roundtrip_seconds = 0.0;  // how long the compositor takes to answer a round trip
  int motions = 0;
  std::vector<IdleEvent> queued;
};

class SimulatedLink final : public CompositorLink {
 public:
  explicit SimulatedLink(SimulatedCompositor& compositor) : _compositor(compositor) {
    // A new notification counts from its creation.
    _compositor.last_input = *_compositor.now;
    _compositor.idle = false;
    _compositor.queued.clear();
  }
  bool can_move() const override { return true; }
  bool has_idle_notification() const override { return _compositor.idle_notification; }
  void send_motion(int, int, double) override {
    check();
    ++_compositor.motions;
    if (_compositor.counts_motion) _compositor.input();
  }
  void dispatch_arrived() override {
    check();
    _compositor.deliver(_handled);
  }
  void roundtrip() override {
    *_compositor.now += _compositor.roundtrip_seconds;
    dispatch_arrived();
  }
  std::vector<IdleEvent> take_events() override { return std::exchange(_handled, {}); }

 private:
  void check() const {
    if (_compositor.drops_connection) throw std::runtime_error("the Wayland connection failed");
  }
  SimulatedCompositor& _compositor;
  std::vector<IdleEvent> _handled;
};

constexpr int THRESHOLD = 15;
constexpr double INTERVAL = 10.0;
constexpr double TICK = 0.25;

// The input parts as the guard uses them, on the fake clock: each cycle polls
// the position, nudges once the idle time reaches the threshold (then waits
// the interval), and sleeps a second. While time passes the user may be busy.
struct Rig {
  std::shared_ptr<double> now = std::make_shared<double>(1000.0);
  SimulatedCompositor compositor{now};
  int opened = 0;
  std::function<bool(double)> busy = [](double) { return false; };
  std::shared_ptr<CompositorInput> input = std::make_shared<CompositorInput>(
      [this]() -> std::unique_ptr<CompositorLink> {
        ++opened;
        return std::make_unique<SimulatedLink>(compositor);
      },
      clock());
  IdleMonitor idle{clock(), [this] { return input->position(); }};
  ActivitySimulator simulator{input, [this](double seconds) { pass(seconds); }, input, clock()};
  std::vector<double> nudged_at;
  std::vector<NudgeResult> nudges;

  Clock clock() const {
    return [now = now] { return *now; };
  }
  // Time passes in small steps; the user's input lands in the steps they are busy.
  void pass(double seconds) {
    for (double left = seconds; left > 1e-9; left -= TICK) {
      *now += std::min(TICK, left);
      if (busy(*now)) compositor.input();
    }
  }
  void cycle() {
    idle.poll_pointer();
    if (idle.idle_seconds() >= THRESHOLD) {
      nudged_at.push_back(*now);
      nudges.push_back(simulator.simulate_micro_movement(idle.current_position()));
      idle.adopt_position(nudges.back().sent);
      pass(INTERVAL);
    }
    pass(1.0);
  }
  void run_until(double end) {
    while (*now < end) cycle();
  }
};

// An idle user, on a compositor that answers at once and on one that takes
// long over each round trip (a loaded machine): the nudges count, yet never as
// the user's activity.
class IdleUser : public ::testing::TestWithParam<double> {};

TEST_P(IdleUser, IsNudgedAtEveryIntervalAndTheCompositorNeverGoesQuietForLong) {
  testing::LogCapture log;
  Rig rig;
  const double roundtrip = GetParam();
  rig.compositor.roundtrip_seconds = roundtrip;
  rig.run_until(1000.0 + 600.0);

  ASSERT_GE(rig.nudges.size(), 30u);
  // The first nudge waits for the threshold; the nudges themselves never
  // restart the guard's idle time, so the next ones come an interval apart
  // (plus the nudge's own pause and round trips, and the loop's second).
  EXPECT_NEAR(rig.nudged_at.front() - 1000.0, THRESHOLD, 1.5);
  for (std::size_t i = 1; i < rig.nudged_at.size(); ++i) {
    EXPECT_NEAR(rig.nudged_at[i] - rig.nudged_at[i - 1], INTERVAL + 1.25 + 3 * roundtrip, 0.01) << "nudge " << i;
  }
  EXPECT_GE(rig.idle.idle_seconds(), 590.0);
  for (const NudgeResult& nudge : rig.nudges) EXPECT_EQ(nudge.verdict, NudgeVerdict::COUNTED);
  EXPECT_LE(rig.compositor.longest_quiet, THRESHOLD + INTERVAL + 2.0 + 3 * roundtrip);
  EXPECT_EQ(rig.compositor.motions, 2 * static_cast<int>(rig.nudges.size()));
}

INSTANTIATE_TEST_SUITE_P(RoundTrips, IdleUser, ::testing::Values(0.0, 0.8),
                         [](const ::testing::TestParamInfo<double>& row) {
                           return row.param == 0.0 ? std::string("prompt_compositor") : std::string("slow_compositor");
                         });

TEST(CompositorInput, ABusyUserHoldsBackTheNudgeUntilTheThresholdHasPassedAfterTheirLastInput) {
  Rig rig;
  rig.busy = [](double t) { return t < 1060.0; };
  rig.run_until(1100.0);

  ASSERT_FALSE(rig.nudged_at.empty());
  // Their last input came at 1060; the compositor says idle two seconds later.
  EXPECT_GE(rig.nudged_at.front(), 1060.0 + THRESHOLD);
  EXPECT_LE(rig.nudged_at.front(), 1060.0 + IDLE_NOTIFICATION_SECONDS + THRESHOLD + 2.0);
}

TEST(CompositorInput, AUserWhoTakesOverRightAfterANudgeIsSeenOnceTheNudgeCannotExplainTheSpell) {
  Rig rig;
  // Busy from a tenth of a second after the first nudge began, for a minute.
  rig.busy = [&rig](double t) {
    return !rig.nudged_at.empty() && t > rig.nudged_at.front() + 0.1 && t < rig.nudged_at.front() + 60.0;
  };
  rig.run_until(1100.0);

  // No nudge while they work; the next comes once the threshold has passed after their last input.
  ASSERT_EQ(rig.nudged_at.size(), 2u);
  EXPECT_GE(rig.nudged_at[1], rig.nudged_at[0] + 60.0 + THRESHOLD);
}

TEST(CompositorInput, ANudgeTheCompositorDropsIsReportedLostInItsWords) {
  testing::LogCapture log;
  Rig rig;
  rig.compositor.counts_motion = false;
  rig.run_until(1030.0);

  ASSERT_FALSE(rig.nudges.empty());
  EXPECT_EQ(rig.nudges.front().verdict, NudgeVerdict::LOST);
  EXPECT_EQ(rig.nudges.front().cause, "the compositor did not count the move as input");
  EXPECT_NE(std::find(log.messages().begin(), log.messages().end(),
                      std::string(NOT_REGISTERED) + "the compositor did not count the move as input"),
            log.messages().end());
}

TEST(CompositorInput, ALostConnectionFailsTheCallAndTheNextCallOpensANewOne) {
  Rig rig;
  ASSERT_EQ(rig.opened, 1);  // the idle monitor read the position once
  rig.compositor.drops_connection = true;
  EXPECT_THROW(rig.input->position(), std::runtime_error);
  EXPECT_THROW(rig.input->move_to({-1, -1}), std::runtime_error);
  rig.compositor.drops_connection = false;
  EXPECT_NO_THROW(rig.input->move_to({-1, -1}));
  EXPECT_EQ(rig.opened, 3);
  EXPECT_EQ(rig.input->position(), (PointerPosition{-1, -1}));
}

TEST(CompositorInput, WithoutAnIdleNotificationOrACompositorTheNudgesCannotBeChecked) {
  Rig rig;
  rig.compositor.idle_notification = false;
  auto input = std::make_shared<CompositorInput>(
      [&rig]() -> std::unique_ptr<CompositorLink> { return std::make_unique<SimulatedLink>(rig.compositor); },
      rig.clock());
  EXPECT_EQ(input->support().reason, "the compositor offers neither ext_idle_notify_v1 nor org_kde_kwin_idle");
  EXPECT_FALSE(input->support().available);
  EXPECT_THROW(input->seconds_since_input(), std::runtime_error);
  // Without the notification the position never steps: user activity goes unseen.
  EXPECT_EQ(input->position(), (PointerPosition{0, 0}));

  auto nowhere = std::make_shared<CompositorInput>(
      []() -> std::unique_ptr<CompositorLink> { throw std::runtime_error("no Wayland compositor answers on wayland-9"); },
      rig.clock());
  EXPECT_EQ(nowhere->support().reason, "no Wayland compositor answers on wayland-9");
  EXPECT_THROW(nowhere->position(), std::runtime_error);
}

}  // namespace
}  // namespace tarnwick::wayland
