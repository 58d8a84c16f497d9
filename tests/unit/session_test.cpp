#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session.h"

namespace tarnwick {
namespace {

/// A session on a clock that only moves when the test says so.
class SessionOnFakeClock : public ::testing::Test {
 protected:
  double now = 0.0;
  Session session{[this] { return now; }};
};

TEST(SessionState, CarriesItsTextValue) {
  EXPECT_EQ(session_state_value(SessionState::INACTIVE), "inactive");
  EXPECT_EQ(session_state_value(SessionState::UNTIL_TURNED_OFF), "until_turned_off");
  EXPECT_EQ(session_state_value(SessionState::TIMED), "timed");
}

TEST(TimedPresets, AreTheSubmenuLabelsInOrder) {
  std::vector<std::string> labels;
  std::vector<int> seconds;
  for (const auto& [label, duration] : TIMED_PRESETS) {
    labels.emplace_back(label);
    seconds.push_back(duration);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"15m", "30m", "1h", "2h", "4h", "8h"}));
  EXPECT_EQ(seconds, (std::vector<int>{900, 1800, 3600, 7200, 14400, 28800}));
}

TEST(TimedPresets, LookUpEveryLabelExactly) {
  for (const auto& [label, duration] : TIMED_PRESETS) EXPECT_EQ(seconds_for_preset(label), duration) << label;
  EXPECT_EQ(seconds_for_preset("15m"), 900);
  EXPECT_EQ(seconds_for_preset("8h"), 28800);
}

TEST(TimedPresets, UnknownLabelFailsNamingIt) {
  for (const std::string label : {"2H", "", "15m ", "15", "90m"}) {
    try {
      seconds_for_preset(label);
      ADD_FAILURE() << "no error for '" << label << "'";
    } catch (const std::exception& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown preset: " + label);
    }
  }
  EXPECT_THROW(seconds_for_preset("2H"), UnknownPresetError);
}

TEST_F(SessionOnFakeClock, NewSessionIsInactive) {
  EXPECT_EQ(session.state(), SessionState::INACTIVE);
  EXPECT_FALSE(session.is_active());
  EXPECT_EQ(session.remaining_seconds(), std::nullopt);
  EXPECT_FALSE(session.expire_if_due());
  EXPECT_EQ(session.state(), SessionState::INACTIVE);
}

TEST_F(SessionOnFakeClock, TimedSessionCountsDownInWholeSecondsRoundedUp) {
  session.start_timed(900);
  EXPECT_EQ(session.state(), SessionState::TIMED);
  EXPECT_TRUE(session.is_active());
  const struct {
    double at;
    long long remaining;
  } table[] = {{0.0, 900}, {0.5, 900}, {0.999, 900}, {1.0, 899}, {1.5, 899}, {450.25, 450},
               {899.0, 1},  {899.5, 1},  {899.99, 1},  {900.0, 0}, {900.01, 0}, {5000.0, 0}};
  for (const auto& row : table) {
    now = row.at;
    EXPECT_EQ(session.remaining_seconds(), row.remaining) << "at " << row.at;
  }
}

TEST_F(SessionOnFakeClock, TimedSessionExpiresOnceItsEndTimeIsReached) {
  session.start_timed(900);
  now = 899.99;
  EXPECT_FALSE(session.expire_if_due());
  EXPECT_EQ(session.state(), SessionState::TIMED);
  now = 900.0;
  EXPECT_TRUE(session.expire_if_due());
  EXPECT_EQ(session.state(), SessionState::INACTIVE);
  EXPECT_FALSE(session.is_active());
  EXPECT_EQ(session.remaining_seconds(), std::nullopt);
  EXPECT_FALSE(session.expire_if_due());
}

TEST_F(SessionOnFakeClock, EndTimeCountsFromTheClockAtStart) {
  now = 1000.25;
  session.start_timed(60);
  EXPECT_EQ(session.remaining_seconds(), 60);
  now = 1060.0;
  EXPECT_EQ(session.remaining_seconds(), 1);
  EXPECT_FALSE(session.expire_if_due());
  now = 1060.25;
  EXPECT_TRUE(session.expire_if_due());
}

TEST_F(SessionOnFakeClock, ZeroOrNegativeDurationIsDueAtOnce) {
  for (int duration : {0, -5}) {
    session.start_timed(duration);
    EXPECT_EQ(session.remaining_seconds(), 0) << duration;
    EXPECT_TRUE(session.expire_if_due()) << duration;
    EXPECT_EQ(session.state(), SessionState::INACTIVE);
  }
}

TEST_F(SessionOnFakeClock, PastEndWithoutExpiryStaysTimedAtZero) {
  session.start_timed(10);
  for (double at : {10.0, 11.0, 100.0, 1e6}) {
    now = at;
    EXPECT_EQ(session.state(), SessionState::TIMED);
    EXPECT_EQ(session.remaining_seconds(), 0) << "at " << at;
  }
}

TEST_F(SessionOnFakeClock, UntilTurnedOffNeverExpires) {
  session.start_until_turned_off();
  EXPECT_EQ(session.state(), SessionState::UNTIL_TURNED_OFF);
  EXPECT_TRUE(session.is_active());
  for (double at : {0.0, 900.0, 1e9}) {
    now = at;
    EXPECT_EQ(session.remaining_seconds(), std::nullopt);
    EXPECT_FALSE(session.expire_if_due());
    EXPECT_EQ(session.state(), SessionState::UNTIL_TURNED_OFF);
  }
}

TEST_F(SessionOnFakeClock, StartingTimedAgainRestartsTheCountdown) {
  session.start_timed(900);
  now = 600.0;
  EXPECT_EQ(session.remaining_seconds(), 300);
  session.start_timed(1800);
  EXPECT_EQ(session.remaining_seconds(), 1800);
  now = 2399.5;
  EXPECT_EQ(session.remaining_seconds(), 1);
  EXPECT_FALSE(session.expire_if_due());
}

TEST_F(SessionOnFakeClock, UntilTurnedOffDuringTimedDropsTheEndTime) {
  session.start_timed(900);
  now = 100.0;
  session.start_until_turned_off();
  EXPECT_EQ(session.remaining_seconds(), std::nullopt);
  now = 10000.0;
  EXPECT_FALSE(session.expire_if_due());
  EXPECT_EQ(session.state(), SessionState::UNTIL_TURNED_OFF);
}

TEST_F(SessionOnFakeClock, StopEndsAnySessionAndIsHarmlessWhenInactive) {
  session.stop();
  EXPECT_EQ(session.state(), SessionState::INACTIVE);
  session.start_timed(900);
  session.stop();
  EXPECT_EQ(session.state(), SessionState::INACTIVE);
  EXPECT_EQ(session.remaining_seconds(), std::nullopt);
  now = 900.0;
  EXPECT_FALSE(session.expire_if_due());
  session.start_until_turned_off();
  session.stop();
  EXPECT_FALSE(session.is_active());
}

TEST(Session, DefaultClockIsTheMonotonicClock) {
  Session session;
  session.start_timed(1800);
  const auto remaining = session.remaining_seconds();
  ASSERT_TRUE(remaining.has_value());
  EXPECT_GE(*remaining, 1799);
  EXPECT_LE(*remaining, 1800);
}

}  // namespace
}  // namespace tarnwick
