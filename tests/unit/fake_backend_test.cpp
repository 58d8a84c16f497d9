// The fake desktop itself: the scenario tests lean on its clock, its alert
// loop and its scripted answers, so these must behave as described.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/fake/fake_backend.h"

namespace tarnwick::fake {
namespace {

// A thread that notes the time and sleeps one fake second, forever. Like the
// guard thread it is never joined: it stays asleep on the clock it keeps alive.
struct Ticker {
  std::mutex lock;
  std::vector<double> seen;
};

std::shared_ptr<Ticker> start_ticker(const FakeClock& clock, double pause) {
  auto ticker = std::make_shared<Ticker>();
  std::thread([ticker, now = clock.clock(), sleep = clock.sleeper(), pause] {
    for (;;) {
      {
        std::lock_guard guard(ticker->lock);
        ticker->seen.push_back(now());
      }
      sleep(pause);
    }
  }).detach();
  return ticker;
}

std::vector<double> seen(Ticker& ticker) {
  std::lock_guard guard(ticker.lock);
  return ticker.seen;
}

TEST(FakeClock, AdvanceWakesASleeperAtEachOfItsDeadlinesAndWaitsForItToSleepAgain) {
  FakeClock clock(100.0);
  auto ticker = start_ticker(clock, 1.0);
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(seen(*ticker), std::vector<double>{100.0});

  clock.advance(0.5);
  EXPECT_EQ(seen(*ticker), std::vector<double>{100.0});
  clock.advance(3.0);  // deadlines 101, 102 and 103 lie on the way
  EXPECT_EQ(seen(*ticker), (std::vector<double>{100.0, 101.0, 102.0, 103.0}));
  EXPECT_DOUBLE_EQ(clock.now(), 103.5);
  EXPECT_DOUBLE_EQ(clock.next_deadline(), 104.0);
  EXPECT_EQ(clock.sleeps(), (std::vector<double>{1.0, 1.0, 1.0, 1.0}));
}

TEST(FakeShell, AnAlertRunsItsScriptUntilAbortedAndReportsErrorsOfCallbacks) {
  FakeBackend backend;
  FakeShell& shell = backend.shell;
  bool after_abort_ran = false;
  shell.script_alert({AlertChoice::open_settings,
                      {[] { throw std::runtime_error("boom"); }, [&] { shell.abort_modal(); },
                       [&] { after_abort_ran = true; }}});
  EXPECT_EQ(shell.alert("T", "M", "OK", "Cancel"), AlertChoice::aborted);
  EXPECT_FALSE(after_abort_ran);
  EXPECT_EQ(shell.errors(), std::vector<std::string>{"boom"});
  EXPECT_FALSE(shell.in_alert());

  shell.script_alert({AlertChoice::open_settings, {}});
  EXPECT_EQ(shell.alert("T", "M", "OK", "Cancel"), AlertChoice::open_settings);
  EXPECT_EQ(shell.alert("T", "M", "OK", "Cancel"), AlertChoice::cancel);  // unscripted: Cancel
  shell.alert("T", "M");
  ASSERT_EQ(shell.alerts().size(), 4u);
  EXPECT_EQ(shell.alerts()[3].ok, "");

  shell.abort_modal();  // outside any alert: only recorded
  EXPECT_EQ(shell.abort_calls(), 2);
  EXPECT_THROW(shell.choose({"No such item"}), std::invalid_argument);
}

TEST(FakeAccessibility, AnswersPerAskFromTheQueueThenTheSteadyValueAndPromptsConsumeNothing) {
  FakeBackend backend;
  FakeAccessibility& ax = backend.accessibility;
  ax.set_trusted(false);
  ax.queue_answers({true, false});
  // One ask: the silent options call, and the plain call that follows a "no".
  auto ask = [&] { return ax.trusted_with_options(false) || ax.trusted(); };
  ax.trusted_with_options(true);
  EXPECT_TRUE(ask());
  EXPECT_FALSE(ask());
  EXPECT_FALSE(ask());
  EXPECT_EQ(ax.asks(), 3);
  EXPECT_EQ(ax.prompts(), 1);
  ax.library_missing = true;
  EXPECT_THROW(ax.trusted_with_options(false), std::runtime_error);
  EXPECT_THROW(ax.trusted(), std::runtime_error);
}

TEST(FakeProcessRunner, AnswersPerProgramAndRecordsEveryRun) {
  FakeBackend backend;
  FakeProcessRunner& runner = backend.processes;
  runner.script("/bin/a", ProcessResult{3, "out", "err"});
  runner.fail_to_start("/bin/b");
  EXPECT_EQ(runner.run("/bin/a", {"x"}, true).exit_status, 3);
  EXPECT_EQ(runner.run("/bin/a", {"y"}, true).out, "out");
  EXPECT_EQ(runner.run("/bin/a", {"z"}, false).out, "");  // not captured
  EXPECT_THROW(runner.run("/bin/b", {}, false), ProcessStartError);
  EXPECT_EQ(runner.run("/bin/c", {}, false).exit_status, 0);
  EXPECT_EQ(runner.runs().size(), 5u);
  EXPECT_EQ(backend.events->texts("run").front(), "/bin/a x");
}

}  // namespace
}  // namespace tarnwick::fake
