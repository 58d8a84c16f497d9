// Every nudge checked, on the fake desktop set up as a Mac and as Linux: the
// system's idle clock says whether a nudge counted; a lost one is logged,
// told to the user once per failure streak and shown by the slashed shield,
// and the guard keeps its rhythm throughout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activity_simulator.h"
#include "app_scenario_fixture.h"
#include "control_protocol.h"

namespace tarnwick::testing {
namespace {

using Strings = std::vector<std::string>;

const std::string SIMULATED = "INFO Micro-movement simulated.";
const std::string AGAIN = "INFO Micro-movement registered again.";

class NudgeCheck : public AppScenario, public ::testing::WithParamInterface<fake::FakeSystem> {
 protected:
  void SetUp() override {
    fake::FakeBackendOptions options;
    options.system = GetParam();
    restart_backend(options);
  }

  /// The system's words for a nudge that left its idle time running.
  std::string not_reset() const {
    return GetParam() == fake::FakeSystem::MAC ? "the login session's idle time did not reset"
                                               : "the display server's idle time did not reset";
  }

  /// Nudges finished, counted or not.
  std::size_t nudges_done() const {
    return backend->events->count("log", SIMULATED) +
           log_lines_starting({"Micro-movement not registered: ", "Micro-movement not verified: ", "Simulation failed: "})
               .size();
  }

  /// Ticks until the guard finishes its next nudge (and the tick after it has
  /// run, so the main thread has looked); 0 if none comes within the limit.
  int next_nudge(int limit = 60) {
    const std::size_t before = nudges_done();
    for (int tick = 1; tick <= limit; ++tick) {
      shell().tick();
      if (nudges_done() > before) {
        shell().tick();
        return tick;
      }
    }
    return 0;
  }

  /// The messages of the notifications that nudges are not counted.
  Strings lost_notices() const {
    Strings out;
    for (const auto& n : backend->notifications.notifications())
      if (n.subtitle == NUDGES_LOST_SUBTITLE) out.push_back(n.title + " / " + n.message);
    return out;
  }

  /// The log lines of the nudges' outcomes and recoveries, "LEVEL message", in order.
  Strings outcome_lines() const {
    Strings out;
    for (const auto& line : backend->events->texts("log"))
      if (line.find("Micro-movement ") != std::string::npos) out.push_back(line);
    return out;
  }
};

TEST_P(NudgeCheck, ACountedNudgeLogsAsBeforeAndCostsOneQuestionWhileNothingIsAskedWhenIdle) {
  start();
  shell().tick(200);  // protection off: the guard watches, the system is never asked
  EXPECT_EQ(backend->input_idle->questions(), 0);

  choose({"Until Turned Off"});
  ASSERT_GT(next_nudge(), 0);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(outcome_lines(), (Strings{SIMULATED, SIMULATED}));
  EXPECT_EQ(backend->input_idle->questions(), 2) << "one question per nudge";
  EXPECT_EQ(shell().icon(), icons().filled);
  EXPECT_TRUE(lost_notices().empty());
}

TEST_P(NudgeCheck, ALostStreakIsToldOnceShownSlashedAndEndsWithOneLineWhenANudgeCountsAgain) {
  backend->input_idle->drop_moves(true);
  start();
  choose({"Until Turned Off"});
  const std::string error = "ERROR Micro-movement not registered: " + not_reset();

  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(outcome_lines(), (Strings{error}));
  std::string told = not_reset() + ". Tarnwick keeps trying.";
  told[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(told[0])));
  EXPECT_EQ(lost_notices(), (Strings{"Tarnwick / " + told}));
  EXPECT_EQ(shell().icon(), icons().slash);

  // The guard keeps its rhythm: the next lost nudge after the wait (5 to 15 s)
  // and the cycle's 1.25 s, counted from the tick after the last one; told to nobody.
  const int gap = next_nudge();
  EXPECT_GE(gap, 5);
  EXPECT_LE(gap, 17);
  EXPECT_EQ(outcome_lines(), (Strings{error, error}));
  EXPECT_EQ(lost_notices().size(), 1u);
  EXPECT_EQ(shell().icon(), icons().slash);
  EXPECT_TRUE(guard_enabled());

  // The system counts again: one line, the filled shield, no further notice.
  backend->input_idle->drop_moves(false);
  ASSERT_GT(next_nudge(), 0);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(outcome_lines(), (Strings{error, error, SIMULATED, AGAIN, SIMULATED}));
  EXPECT_EQ(shell().icon(), icons().filled);
  EXPECT_EQ(lost_notices().size(), 1u);

  // A new streak is a new notice.
  backend->input_idle->drop_moves(true);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(lost_notices().size(), 2u);
  EXPECT_EQ(shell().icon(), icons().slash);
}

// Fault: the tray showed the slashed shield and the user was told, yet `--status`
// said "Protection is on: 30m left" and its JSON carried no sign of it.
TEST_P(NudgeCheck, TheStatusTellsWhileNudgesAreNotReachingTheSystem) {
  backend->input_idle->drop_moves(true);
  start();
  const auto status = [this] { return *parse_control_reply(backend->commands.send("status\n")).status; };
  choose({"Timed Session", "30m"});
  EXPECT_TRUE(status().nudges_reaching) << "nothing lost yet";
  ASSERT_GT(next_nudge(), 0);
  const ControlStatus lost = status();
  EXPECT_FALSE(lost.nudges_reaching);
  EXPECT_EQ(lost.not_reaching_cause, not_reset());
  EXPECT_NE(describe_status(lost).find("But keep-awake is not reaching the system, so the session may still go idle: " +
                                       not_reset() + "."),
            std::string::npos)
      << describe_status(lost);
  EXPECT_NE(status_json(lost).find("\"nudges_reaching\": false"), std::string::npos);

  backend->input_idle->drop_moves(false);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_TRUE(status().nudges_reaching) << "counted again";
  backend->input_idle->drop_moves(true);
  ASSERT_GT(next_nudge(), 0);
  choose({"Stop"});
  EXPECT_TRUE(status().nudges_reaching) << "a streak ends with the session";
}

TEST_P(NudgeCheck, AStreakEndsWithTheSessionAndATimedOneKeepsItsCountdownBesideTheSlash) {
  backend->input_idle->drop_moves(true);
  start();
  choose({"Timed Session", "1h"});
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(shell().icon(), icons().slash);
  EXPECT_EQ(shell().title(), "60m");

  choose({"Stop"});
  shell().tick(2);
  EXPECT_EQ(shell().icon(), icons().outline);

  // Protection on again, the moves still dropped: a streak of its own, told again.
  choose({"Until Turned Off"});
  EXPECT_EQ(shell().icon(), icons().filled) << "nothing failed in this session yet";
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(lost_notices().size(), 2u);
  EXPECT_EQ(log_lines_starting({"Micro-movement registered again."}).size(), 0u);
}

TEST_P(NudgeCheck, PostingRefusedSendsNoMoveAndIsToldInTheSystemsTerms) {
  backend->input_idle->refuse_posting(true);
  start();
  choose({"Until Turned Off"});
  ASSERT_GT(next_nudge(), 0);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_TRUE(backend->pointer->moves().empty());
  EXPECT_EQ(outcome_lines(), (Strings(2, "ERROR Micro-movement not registered: posting events is not allowed")));
  EXPECT_EQ(lost_notices(), (Strings{"Tarnwick / Posting events is not allowed. Tarnwick keeps trying."}));
  EXPECT_EQ(shell().icon(), icons().slash);

  backend->input_idle->refuse_posting(false);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(backend->pointer->moves().size(), 2u);
  EXPECT_EQ(shell().icon(), icons().filled);
}

TEST_P(NudgeCheck, ASystemThatCannotTellIsNamedOnceAtStartUpAndNudgesGoOnUnchecked) {
  backend->input_idle->set_unavailable("the X server offers no idle time");
  backend->input_idle->drop_moves(true);
  start();
  EXPECT_EQ(log_lines_starting({"Micro-movements are not verified: "}),
            (Strings{"Micro-movements are not verified: the X server offers no idle time"}));
  choose({"Until Turned Off"});
  ASSERT_GT(next_nudge(), 0);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(outcome_lines(), (Strings{SIMULATED, SIMULATED}));
  EXPECT_EQ(backend->input_idle->questions(), 0);
  EXPECT_EQ(shell().icon(), icons().filled);
  EXPECT_TRUE(lost_notices().empty());
  EXPECT_EQ(log_lines_starting({"Micro-movements are not verified: "}).size(), 1u);
}

TEST_P(NudgeCheck, AQuestionThatFailsNeitherStartsNorEndsAStreak) {
  backend->input_idle->drop_moves(true);
  start();
  choose({"Until Turned Off"});
  ASSERT_GT(next_nudge(), 0);
  backend->input_idle->drop_moves(false);
  backend->input_idle->fail_questions(true);
  ASSERT_GT(next_nudge(), 0);
  EXPECT_EQ(outcome_lines().back(), "ERROR Micro-movement not verified: idle time unreadable");
  EXPECT_EQ(shell().icon(), icons().slash) << "the streak is not known to be over";
  EXPECT_EQ(lost_notices().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Systems, NudgeCheck, ::testing::Values(fake::FakeSystem::MAC, fake::FakeSystem::LINUX),
                         [](const auto& system) { return std::string(fake::system_name(system.param)); });

}  // namespace
}  // namespace tarnwick::testing
