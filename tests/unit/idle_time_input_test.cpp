// The input parts over a session that tells its idle time on request (as
// Mutter's idle monitor does) and a motion sender that hands the nudge on (as
// the RemoteDesktop portal does), on a fake clock: the nudges count, are
// never taken for the user's activity, and the user's input is.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "activity_simulator.h"
#include "idle_monitor.h"
#include "log_capture.h"
#include "platform/wayland/idle_time_input.h"

namespace tarnwick::wayland {
namespace {

// The session on the fake clock: the user's input and the motion it was
// handed, which lands `latency` after it was sent.
struct SimulatedSession {
  explicit SimulatedSession(std::shared_ptr<double> clock) : now(std::move(clock)), last_input(*now) {}

  void count(double at) {
    longest_quiet = std::max(longest_quiet, at - last_input);
    last_input = std::max(last_input, at);
  }
  void land() {
    while (!landing.empty() && landing.front() <= *now) {
      count(landing.front());
      landing.pop_front();
    }
  }
  double read() {
    if (unreachable) throw std::runtime_error("org.gnome.Mutter.IdleMonitor is not on the session bus");
    land();
    *now += read_seconds;  // the answer takes its time
    return *now - read_seconds / 2 - last_input;
  }

  std::shared_ptr<double> now;
  double last_input;
  double longest_quiet = 0.0;
  double latency = 0.0;
  double read_seconds = 0.0;
  bool unreachable = false;
  std::deque<double> landing;
};

struct SimulatedSender final : MotionSender {
  explicit SimulatedSender(SimulatedSession& owner) : session(owner) {}
  bool may_send() override { return granted; }
  std::string why_not() const override { return "the RemoteDesktop portal's request was denied"; }
  void send_motion(int dx, int dy) override {
    ++motions;
    net_x += dx;
    net_y += dy;
    session.landing.push_back(*session.now + session.latency);
  }
  SimulatedSession& session;
  bool granted = true;
  int motions = 0;
  int net_x = 0;
  int net_y = 0;
};

constexpr int THRESHOLD = 15;
constexpr double INTERVAL = 10.0;
constexpr double TICK = 0.05;

// The guard's loop on the fake clock, as in the compositor's tests.
struct Rig {
  std::shared_ptr<double> now = std::make_shared<double>(1000.0);
  SimulatedSession session{now};
  std::shared_ptr<SimulatedSender> sender = std::make_shared<SimulatedSender>(session);
  std::shared_ptr<IdleTimeInput> input = std::make_shared<IdleTimeInput>(
      [this] { return session.read(); }, sender, [now = now] { return *now; }, "Mutter's idle monitor",
      [this](double seconds) { pass(seconds); });
  std::function<bool(double)> busy = [](double) { return false; };
  IdleMonitor idle{[now = now] { return *now; }, [this] { return input->position(); }};
  ActivitySimulator simulator{input, [this](double seconds) { pass(seconds); }, input, [now = now] { return *now; }};
  std::vector<double> nudged_at;
  std::vector<NudgeResult> nudges;

  void pass(double seconds) {
    for (double left = seconds; left > 1e-9; left -= TICK) {
      *now += std::min(TICK, left);
      session.land();
      if (busy(*now)) session.count(*now);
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

struct SessionRow {
  const char* name;
  double latency;       // how long after it is sent the motion lands
  double read_seconds;  // how long a reading of the idle time takes
};

class IdleUserOnIdleTime : public ::testing::TestWithParam<SessionRow> {};

TEST_P(IdleUserOnIdleTime, IsNudgedAtEveryIntervalAndTheSessionNeverGoesQuietForLong) {
  testing::LogCapture log;
  Rig rig;
  rig.session.latency = GetParam().latency;
  rig.session.read_seconds = GetParam().read_seconds;
  rig.run_until(1000.0 + 600.0);

  ASSERT_GE(rig.nudges.size(), 30u);
  EXPECT_NEAR(rig.nudged_at.front() - 1000.0, THRESHOLD, 1.5);
  for (std::size_t i = 1; i < rig.nudged_at.size(); ++i) {
    // (plus the check's wait for motion still on its way)
    EXPECT_NEAR(rig.nudged_at[i] - rig.nudged_at[i - 1], INTERVAL + 1.25,
                0.2 + GetParam().latency + 4 * GetParam().read_seconds)
        << "nudge " << i;
  }
  // The nudges never restart the guard's idle time, yet each one counted.
  EXPECT_GE(rig.idle.idle_seconds(), 590.0);
  for (const NudgeResult& nudge : rig.nudges) EXPECT_EQ(nudge.verdict, NudgeVerdict::COUNTED);
  EXPECT_LE(rig.session.longest_quiet, THRESHOLD + INTERVAL + 2.0);
  EXPECT_EQ(rig.sender->motions, 2 * static_cast<int>(rig.nudges.size()));
  EXPECT_EQ(rig.sender->net_x, 0);  // one pixel and straight back, every time
  EXPECT_EQ(rig.sender->net_y, 0);
}

INSTANTIATE_TEST_SUITE_P(Sessions, IdleUserOnIdleTime,
                         ::testing::Values(SessionRow{"prompt", 0.0, 0.0}, SessionRow{"motion_lands_late", 0.2, 0.0},
                                           // after the nudge's move back, when the check reads the idle time
                                           SessionRow{"motion_lands_after_the_nudge", 0.6, 0.0},
                                           SessionRow{"slow_readings", 0.05, 0.3}),
                         [](const ::testing::TestParamInfo<SessionRow>& row) { return std::string(row.param.name); });

TEST(IdleTimeInput, MotionThatLandsLateIsStillTheNudgesButInputAfterTheMaskIsTheUsers) {
  // Input dated inside the mask after the nudge's last send is the nudge's;
  // a moment beyond it, the user's.
  for (const auto& [lands_after, users] : {std::pair{OWN_MOTION_MASK_SECONDS - 0.05, false},
                                           std::pair{OWN_MOTION_MASK_SECONDS + 0.1, true}}) {
    Rig rig;
    rig.input->position();
    *rig.now += 30.0;
    rig.input->move_to({-1, -1});
    *rig.now += 0.25;
    rig.input->move_to({0, 0});
    rig.session.landing.clear();
    rig.session.count(*rig.now + lands_after);
    *rig.now += 5.0;
    EXPECT_EQ(rig.input->position().x != 0, users) << "input " << lands_after << " s after the nudge";
  }
}

TEST(IdleTimeInput, ABusyUserHoldsBackTheNudgeAndOneWhoTakesOverAfterANudgeIsSeen) {
  Rig rig;
  rig.busy = [](double t) { return t < 1060.0; };
  rig.run_until(1100.0);
  ASSERT_FALSE(rig.nudged_at.empty());
  EXPECT_GE(rig.nudged_at.front(), 1060.0 + THRESHOLD);
  EXPECT_LE(rig.nudged_at.front(), 1060.0 + THRESHOLD + 2.0);

  Rig after;
  after.busy = [&after](double t) {
    return !after.nudged_at.empty() && t > after.nudged_at.front() + 2.0 && t < after.nudged_at.front() + 60.0;
  };
  after.run_until(1100.0);
  ASSERT_EQ(after.nudged_at.size(), 2u);
  EXPECT_GE(after.nudged_at[1], after.nudged_at[0] + 60.0 + THRESHOLD);
}

TEST(IdleTimeInput, WithoutConsentNothingIsSentAndTheReasonIsTold) {
  testing::LogCapture log;
  Rig rig;
  rig.sender->granted = false;
  rig.run_until(1030.0);
  ASSERT_FALSE(rig.nudges.empty());
  EXPECT_EQ(rig.nudges.front().verdict, NudgeVerdict::LOST);
  EXPECT_EQ(rig.sender->motions, 0);
  EXPECT_FALSE(rig.input->may_post_input());
  try {
    rig.input->move_to({1, 1});
    FAIL() << "a move without consent was sent";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "the RemoteDesktop portal's request was denied");
  }
}

TEST(IdleTimeInput, AnIdleTimeThatCannotBeReadIsUnsupportedAndFailsEachCallUntilItCanAgain) {
  Rig rig;
  rig.session.unreachable = true;
  EXPECT_FALSE(rig.input->support().available);
  EXPECT_EQ(rig.input->support().reason, "org.gnome.Mutter.IdleMonitor is not on the session bus");
  EXPECT_THROW(rig.input->position(), std::runtime_error);
  EXPECT_THROW(rig.input->seconds_since_input(), std::runtime_error);
  rig.session.unreachable = false;
  EXPECT_TRUE(rig.input->support().available);
  EXPECT_EQ(rig.input->idle_time_not_reset(), "Mutter's idle monitor did not count the move as input");
}

}  // namespace
}  // namespace tarnwick::wayland
