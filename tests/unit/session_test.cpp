#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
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

TEST_F(SessionOnFakeClock, ItsStateTextFollowsEachCommand) {
  const auto text = [this] { return std::string(session_state_value(session.state())); };
  EXPECT_EQ(text(), "inactive");
  session.start_until_turned_off();
  EXPECT_EQ(text(), "until_turned_off");
  session.start_timed(60);
  EXPECT_EQ(text(), "timed");
  now = 60.0;
  EXPECT_TRUE(session.expire_if_due());
  EXPECT_EQ(text(), "inactive");
  session.start_until_turned_off();
  session.stop();
  EXPECT_EQ(text(), "inactive");
}

TEST(TimedPresets, EachSubmenuLabelInOrderGivesItsSeconds) {
  const struct {
    const char* label;
    int seconds;
  } expected[] = {{"15m", 900}, {"30m", 1800}, {"1h", 3600}, {"2h", 7200}, {"4h", 14400}, {"8h", 28800}};
  ASSERT_EQ(std::size(TIMED_PRESETS), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(TIMED_PRESETS[i].label, expected[i].label) << "submenu row " << i;
    EXPECT_EQ(seconds_for_preset(expected[i].label), expected[i].seconds) << expected[i].label;
  }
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

// Every command is allowed in every state and replaces whatever ran: a new
// timed session counts its full time afresh, the others drop the end time.
TEST(Session, EachCommandReplacesWhateverRan) {
  using Step = std::function<void(Session&)>;
  const struct {
    const char* name;
    Step into;
  } from[] = {
      {"inactive", nullptr},
      {"until turned off", [](Session& s) { s.start_until_turned_off(); }},
      {"timed, 300 s left", [](Session& s) { s.start_timed(900); }},
  };
  const struct {
    const char* name;
    Step command;
    SessionState state;
    std::optional<long long> remaining;  // right after the command, and 1799.5 s later
    std::optional<long long> later;
  } commands[] = {
      {"start_timed(1800)", [](Session& s) { s.start_timed(1800); }, SessionState::TIMED, 1800, 1},
      {"start_until_turned_off", [](Session& s) { s.start_until_turned_off(); }, SessionState::UNTIL_TURNED_OFF,
       std::nullopt, std::nullopt},
      {"stop", [](Session& s) { s.stop(); }, SessionState::INACTIVE, std::nullopt, std::nullopt},
  };
  for (const auto& f : from) {
    for (const auto& c : commands) {
      SCOPED_TRACE(std::string(f.name) + ", then " + c.name);
      double now = 0.0;
      Session session{[&now] { return now; }};
      if (f.into) f.into(session);
      now = 600.0;
      c.command(session);
      EXPECT_EQ(session.state(), c.state);
      EXPECT_EQ(session.is_active(), c.state != SessionState::INACTIVE);
      EXPECT_EQ(session.remaining_seconds(), c.remaining);
      now = 2399.5;
      EXPECT_EQ(session.remaining_seconds(), c.later);
      EXPECT_FALSE(session.expire_if_due());
      now = 2400.0;
      EXPECT_EQ(session.expire_if_due(), c.state == SessionState::TIMED);
      EXPECT_EQ(session.remaining_seconds(), std::nullopt);
    }
  }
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
