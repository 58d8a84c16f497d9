#include "guard_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "activity_simulator.h"
#include "log_capture.h"
#include "mouse_tracker.h"
#include "settings.h"

namespace tarnwick {
namespace {

// A move the guard made, with the fake clock's reading at that moment.
struct Move {
  PointerPosition to;
  double at = 0.0;
  friend bool operator==(const Move&, const Move&) = default;
};

std::ostream& operator<<(std::ostream& out, const Move& m) {
  return out << "(" << m.to.x << "," << m.to.y << ")@" << m.at;
}

// A pointer on the fake clock: records moves, can refuse one move or every reading.
class FakePointer : public PointerFacility {
 public:
  explicit FakePointer(std::shared_ptr<double> now) : _now(std::move(now)) {}

  PointerPosition at{500, 300};
  std::vector<Move> moves;
  int reads = 0;
  int fail_move = -1;  // index (counting every attempted move) of the move to refuse
  bool fail_reads = false;
  bool fail_oddly = false;  // fail with something that is no std::exception, as C or toolkit code may

  PointerPosition position() override {
    ++reads;
    if (fail_reads && fail_oddly) throw 42;
    if (fail_reads) throw std::runtime_error("pointer unreadable");
    return at;
  }
  void move_to(PointerPosition target) override {
    if (_attempts++ == fail_move) throw std::runtime_error("move refused");
    at = target;
    moves.push_back({target, *_now});
  }

 private:
  std::shared_ptr<double> _now;
  int _attempts = 0;
};

// Thrown by a test's sleeper to leave the endless guard loop.
struct StopLoop {};

// A guard loop on a fake clock, a fake pointer and a sleeper that only
// advances the clock. `during_sleep` runs inside each sleep, after the clock
// moved: what the user (or the main thread) does while the guard sleeps.
struct Rig {
  std::shared_ptr<double> now = std::make_shared<double>(100.0);
  std::shared_ptr<FakePointer> pointer = std::make_shared<FakePointer>(now);
  std::shared_ptr<std::vector<double>> sleeps = std::make_shared<std::vector<double>>();
  std::shared_ptr<std::function<void(double)>> during_sleep = std::make_shared<std::function<void(double)>>();
  GuardLoop loop{GuardPlatform{pointer, nullptr, clock(), sleeper()}};

  Clock clock() const {
    return [now = now] { return *now; };
  }
  Sleeper sleeper() const {
    return [now = now, sleeps = sleeps, hook = during_sleep](double seconds) {
      sleeps->push_back(seconds);
      *now += seconds;
      if (*hook) (*hook)(seconds);
    };
  }
  // One turn of the guard loop: a cycle, then the loop's one-second sleep.
  void turn() {
    loop.process_cycle();
    sleeper()(1.0);
  }
  // Enabled with the threshold and interval given.
  void enable(int threshold, const std::string& interval) {
    loop.apply_settings(Settings(threshold, interval));
    loop.set_enabled(true);
  }
};

std::vector<PointerPosition> targets(const std::vector<Move>& moves) {
  std::vector<PointerPosition> out;
  for (const auto& m : moves) out.push_back(m.to);
  return out;
}

TEST(GuardLoop, NewLoopHasTheDefaultsAndReadsThePointerOnce) {
  Rig rig;
  EXPECT_EQ(rig.loop.idle_threshold(), 30);
  EXPECT_EQ(rig.loop.jiggle_interval(), "random_5_15");
  EXPECT_FALSE(rig.loop.enabled());
  EXPECT_EQ(rig.pointer->reads, 1);
  EXPECT_DOUBLE_EQ(rig.loop.idle().idle_seconds(), 0.0);
}

TEST(GuardLoop, UsesTheMonitorAndFlagHandedIn) {
  auto now = std::make_shared<double>(0.0);
  auto pointer = std::make_shared<FakePointer>(now);
  auto keys = std::make_shared<KeyActivityFlag>();
  auto idle = std::make_shared<IdleMonitor>([] { return 5.0; }, [] { return PointerPosition{1, 1}; });
  GuardLoop loop(GuardPlatform{pointer}, idle, keys);
  EXPECT_EQ(&loop.keys(), keys.get());
  EXPECT_EQ(&loop.idle(), idle.get());
  EXPECT_EQ(pointer->reads, 0);
}

TEST(GuardService, RefusesToRunWithoutAPointer) {
  EXPECT_THROW(GuardService(GuardPlatform{}), std::invalid_argument);
}

TEST(GuardLoop, NudgesWhenIdleTimeReachesTheThresholdExactly) {
  struct Case {
    double idle_for;
    bool nudges;
  };
  for (const Case c : {Case{30.0, true}, Case{29.9, false}, Case{45.0, true}}) {
    Rig rig;
    rig.enable(30, "every_10");
    *rig.now = 100.0 + c.idle_for;
    rig.loop.process_cycle();
    EXPECT_EQ(!rig.pointer->moves.empty(), c.nudges) << c.idle_for;
  }
}

TEST(GuardLoop, NudgeGoesOnePixelUpLeftAndBackAQuarterSecondLater) {
  Rig rig;
  rig.enable(30, "every_10");
  testing::LogCapture capture;
  *rig.now = 130.0;
  rig.loop.process_cycle();
  EXPECT_EQ(rig.pointer->moves, (std::vector<Move>{{{499, 299}, 130.0}, {{500, 300}, 130.25}}));
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{0.25, 10.0}));
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO Micro-movement simulated."});
  // Poll and a fresh reading for the nudge: two readings besides the
  // constructor's. The adopted position is where the nudge sent the pointer.
  EXPECT_EQ(rig.pointer->reads, 3);
}

TEST(GuardLoop, DisabledTracksActivityButNeverMoves) {
  Rig rig;
  rig.loop.set_enabled(false);
  *rig.now = 1000.0;
  rig.loop.keys().note_key_down();
  rig.loop.process_cycle();
  EXPECT_EQ(rig.pointer->reads, 2);
  EXPECT_FALSE(rig.loop.keys().consume());               // the cycle took the key
  EXPECT_DOUBLE_EQ(rig.loop.idle().idle_seconds(), 0.0);  // ... and dated it now
  *rig.now = 5000.0;
  rig.turn();
  EXPECT_TRUE(rig.pointer->moves.empty());
  EXPECT_EQ(*rig.sleeps, std::vector<double>{1.0});
}

TEST(GuardLoop, AlreadyIdleWhenEnabledNudgesOnTheFirstCycle) {
  Rig rig;
  *rig.now = 140.0;
  rig.loop.process_cycle();  // disabled: idle time keeps growing
  rig.enable(30, "every_10");
  rig.loop.process_cycle();
  EXPECT_EQ(rig.pointer->moves.size(), 2u);
}

TEST(GuardLoop, NudgesRepeatWhileTheUserStaysIdle) {
  Rig rig;
  rig.enable(30, "every_10");
  *rig.now = 130.0;
  std::vector<double> idle_before;
  for (int i = 0; i < 3; ++i) {
    idle_before.push_back(rig.loop.idle().idle_seconds());
    rig.turn();
  }
  // A wait of 10, the quarter second and the loop's second between nudges;
  // the nudges never restart the idle time.
  EXPECT_EQ(idle_before, (std::vector<double>{30.0, 41.25, 52.5}));
  std::vector<double> first_moves;
  for (std::size_t i = 0; i < rig.pointer->moves.size(); i += 2) first_moves.push_back(rig.pointer->moves[i].at);
  EXPECT_EQ(first_moves, (std::vector<double>{130.0, 141.25, 152.5}));
  EXPECT_EQ(rig.pointer->at, (PointerPosition{500, 300}));
}

TEST(GuardLoop, KeyDuringTheWaitRestartsIdleTimeAtTheNextCycle) {
  Rig rig;
  rig.enable(30, "every_10");
  *rig.during_sleep = [&rig](double seconds) {
    if (seconds == 10.0) rig.loop.keys().note_key_down();
  };
  *rig.now = 130.0;
  rig.turn();  // nudge at 130, key during the wait; next cycle at 141.25
  *rig.during_sleep = nullptr;
  rig.pointer->moves.clear();
  while (rig.pointer->moves.empty() && *rig.now < 300.0) rig.turn();
  ASSERT_FALSE(rig.pointer->moves.empty());
  // The key counted at 141.25, so the next nudge waits a full threshold from there.
  EXPECT_DOUBLE_EQ(rig.pointer->moves.front().at, 171.25);
}

TEST(GuardLoop, PointerMovedDuringTheWaitCountsAtTheNextCycle) {
  Rig rig;
  rig.enable(30, "every_10");
  *rig.during_sleep = [&rig](double seconds) {
    if (seconds == 10.0) rig.pointer->at = {800, 600};
  };
  *rig.now = 130.0;
  rig.turn();
  *rig.during_sleep = nullptr;
  rig.loop.process_cycle();  // at 141.25: sees the user's motion
  EXPECT_DOUBLE_EQ(rig.loop.idle().idle_seconds(), 0.0);
  EXPECT_EQ(rig.pointer->moves.size(), 2u);
}

TEST(GuardLoop, FailedMoveBackLeavesThatPositionAdoptedAndNudgesAroundIt) {
  Rig rig;
  rig.enable(30, "every_10");
  rig.pointer->fail_move = 1;
  testing::LogCapture capture;
  *rig.now = 130.0;
  rig.turn();
  EXPECT_EQ(targets(rig.pointer->moves), (std::vector<PointerPosition>{{499, 299}}));
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"ERROR Simulation failed: move refused"});
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{0.25, 10.0, 1.0}));

  rig.loop.process_cycle();  // 141.25: no motion seen, still idle
  // Idle since 100 all along: 141.25 plus this nudge's quarter second and wait.
  EXPECT_DOUBLE_EQ(rig.loop.idle().idle_seconds(), 51.5);
  EXPECT_EQ(targets(rig.pointer->moves),
            (std::vector<PointerPosition>{{499, 299}, {498, 298}, {499, 299}}));
}

TEST(GuardLoop, DisableDuringANudgeFinishesItAndStopsAtTheNextCycle) {
  Rig rig;
  rig.enable(30, "every_30");
  *rig.during_sleep = [&rig](double seconds) {
    if (seconds == 0.25) rig.loop.set_enabled(false);
  };
  *rig.now = 130.0;
  rig.turn();
  EXPECT_EQ(rig.pointer->moves.size(), 2u);
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{0.25, 30.0, 1.0}));
  rig.turn();
  EXPECT_EQ(rig.pointer->moves.size(), 2u);
}

TEST(GuardLoop, SettingsChangedDuringAWaitApplyFromTheNextCheck) {
  Rig rig;
  rig.enable(30, "every_30");
  *rig.during_sleep = [&rig](double seconds) {
    if (seconds != 30.0) return;
    rig.loop.apply_settings(Settings(15, "every_10"));
    rig.pointer->at = {10, 10};  // the user is back
  };
  *rig.now = 130.0;
  rig.turn();  // the 30-second wait runs to its end; next cycle at 161.25
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{0.25, 30.0, 1.0}));
  *rig.during_sleep = nullptr;
  rig.pointer->moves.clear();
  rig.sleeps->clear();
  while (rig.pointer->moves.empty() && *rig.now < 300.0) rig.turn();
  ASSERT_FALSE(rig.pointer->moves.empty());
  EXPECT_DOUBLE_EQ(rig.pointer->moves.front().at, 176.25);  // 15 s after the motion seen at 161.25
  EXPECT_EQ(rig.sleeps->at(rig.sleeps->size() - 2), 10.0);   // and the new interval's wait
}

TEST(GuardLoop, TheIntervalIsReadWhenTheWaitBegins) {
  Rig rig;
  rig.enable(30, "every_30");
  // Chosen during the nudge's quarter-second pause, after the idle check.
  *rig.during_sleep = [&rig](double seconds) {
    if (seconds == 0.25) rig.loop.apply_settings(Settings(30, "every_10"));
  };
  *rig.now = 130.0;
  rig.turn();
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{0.25, 10.0, 1.0}));
}

TEST(GuardService, SetEnabledLogsEveryCall) {
  Rig rig;
  GuardService service{GuardPlatform{rig.pointer, nullptr, rig.clock(), rig.sleeper()}};
  testing::LogCapture capture;
  service.set_enabled(false);
  service.set_enabled(false);
  service.set_enabled(true);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"INFO Guard service disabled.", "INFO Guard service disabled.",
                                                       "INFO Guard service enabled."}));
}

TEST(GuardLoop, ApplySettingsStoresWithoutValidationOrLog) {
  Rig rig;
  testing::LogCapture capture;
  rig.loop.apply_settings(Settings(7, "every_30"));
  EXPECT_EQ(rig.loop.idle_threshold(), 7);
  EXPECT_EQ(rig.loop.jiggle_interval(), "every_30");
  EXPECT_TRUE(capture.lines().empty());
}

TEST(GuardLoop, IntervalWordsAndTheirWaits) {
  struct Case {
    std::string word;
    std::string kept;
    double low;
    double high;  // exclusive, unless equal to low
  };
  const std::vector<Case> cases = {{"every_10", "every_10", 10.0, 10.0},
                                   {"every_30", "every_30", 30.0, 30.0},
                                   {"random_5_15", "random_5_15", 5.0, 15.0},
                                   {"", "random_5_15", 5.0, 15.0},
                                   {"EVERY_10", "random_5_15", 5.0, 15.0}};
  for (const auto& c : cases) {
    Rig rig;
    rig.loop.apply_settings(Settings(30, c.word));
    EXPECT_EQ(rig.loop.jiggle_interval(), c.kept) << c.word;
    for (int i = 0; i < 20; ++i) rig.loop.wait_random_interval();
    for (double s : *rig.sleeps) {
      if (c.low == c.high) {
        EXPECT_EQ(s, c.low) << c.word;
      } else {
        EXPECT_GE(s, c.low) << c.word;
        EXPECT_LT(s, c.high) << c.word;
      }
    }
  }
}

TEST(GuardLoop, LoopSleepsASecondAfterEveryCycleAndOutlivesAFailingPointer) {
  Rig rig;
  rig.enable(30, "every_10");
  testing::LogCapture capture;
  int loop_sleeps = 0;
  *rig.during_sleep = [&](double seconds) {
    if (seconds != 1.0) return;
    ++loop_sleeps;
    if (loop_sleeps == 1) rig.pointer->fail_reads = true;  // the pointer can't be read for a while
    if (loop_sleeps == 2) {
      rig.pointer->fail_reads = false;
      *rig.now += 20.0;
    }
    if (loop_sleeps == 3) throw StopLoop{};
  };
  *rig.now = 120.0;
  EXPECT_THROW(rig.loop.run(), StopLoop);
  // Cycle at 120 (idle 20), a failed cycle at 121, then a nudge at 142.
  EXPECT_EQ(*rig.sleeps, (std::vector<double>{1.0, 1.0, 0.25, 10.0, 1.0}));
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR Guard cycle failed: pointer unreadable",
                                                       "INFO Micro-movement simulated."}));
  ASSERT_EQ(rig.pointer->moves.size(), 2u);
  EXPECT_DOUBLE_EQ(rig.pointer->moves.front().at, 142.0);
}

TEST(GuardLoop, ACycleFailingWithSomethingElseThanAStdExceptionIsLoggedToo) {
  Rig rig;
  rig.enable(30, "every_10");
  testing::LogCapture capture;
  rig.pointer->fail_reads = rig.pointer->fail_oddly = true;
  int loop_sleeps = 0;
  *rig.during_sleep = [&](double seconds) {
    if (seconds == 1.0 && ++loop_sleeps == 2) throw StopLoop{};
  };
  EXPECT_THROW(rig.loop.run(), StopLoop);
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR Guard cycle failed: unknown error",
                                                       "ERROR Guard cycle failed: unknown error"}));
}

TEST(GuardLoop, StepsOfACycleCanRunOnTheirOwn) {
  Rig rig;
  rig.loop.apply_settings(Settings(30, "every_10"));
  *rig.now = 150.0;
  rig.loop.keys().note_key_down();
  rig.loop.apply_key_activity();
  EXPECT_DOUBLE_EQ(rig.loop.idle().idle_seconds(), 0.0);
  rig.loop.check_and_act();  // idle 0 < 30: nothing
  EXPECT_TRUE(rig.pointer->moves.empty());
  // What the pointer shows: one pixel up and left, and back a quarter second later.
  rig.loop.run_micro_movement();
  EXPECT_EQ(rig.pointer->moves, (std::vector<Move>{{{499, 299}, 150.0}, {{500, 300}, 150.25}}));
  // A triggered nudge does the same, then the guard rests for the interval before anything else moves.
  rig.loop.trigger_activity();
  EXPECT_EQ(std::vector<Move>(rig.pointer->moves.begin() + 2, rig.pointer->moves.end()),
            (std::vector<Move>{{{499, 299}, 150.25}, {{500, 300}, 150.5}}));
  EXPECT_DOUBLE_EQ(*rig.now, 160.5);
}

// ---------------------------------------------------------------------------
// ActivitySimulator and MouseTracker

TEST(ActivitySimulator, FirstMoveFailingEndsTheNudgeAtOnce) {
  auto now = std::make_shared<double>(0.0);
  auto pointer = std::make_shared<FakePointer>(now);
  pointer->fail_move = 0;
  std::vector<double> sleeps;
  ActivitySimulator simulator(pointer, [&](double s) { sleeps.push_back(s); });
  testing::LogCapture capture;
  EXPECT_EQ(simulator.simulate_micro_movement({500, 300}).sent, (PointerPosition{500, 300}));
  EXPECT_TRUE(pointer->moves.empty());
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"ERROR Simulation failed: move refused"});
}

TEST(ActivitySimulator, CornerNudgeIsNotClampedAndPerformMoveLetsErrorsThrough) {
  auto now = std::make_shared<double>(0.0);
  auto pointer = std::make_shared<FakePointer>(now);
  ActivitySimulator simulator(pointer, [](double) {});
  EXPECT_EQ(simulator.simulate_micro_movement({0, 0}).sent, (PointerPosition{0, 0}));
  EXPECT_EQ(targets(pointer->moves), (std::vector<PointerPosition>{{-1, -1}, {0, 0}}));
  pointer->fail_move = 3;
  PointerPosition sent{3, 4};
  EXPECT_THROW(simulator._perform_move(3, 4, sent), std::runtime_error);
  EXPECT_EQ(sent, (PointerPosition{2, 3}));  // the move back never went out
}

TEST(ActivitySimulator, AnswersWhereItLastSentThePointerNotWhereAReadingShowsIt) {
  auto now = std::make_shared<double>(0.0);
  auto pointer = std::make_shared<FakePointer>(now);
  pointer->fail_move = 1;  // the move back is refused
  ActivitySimulator simulator(pointer, [](double) {});
  EXPECT_EQ(simulator.simulate_micro_movement({500, 300}).sent, (PointerPosition{499, 299}));
  const int reads = pointer->reads;
  EXPECT_EQ(simulator.simulate_micro_movement({499, 299}).sent, (PointerPosition{499, 299}));
  EXPECT_EQ(pointer->reads, reads);  // the simulator never reads the pointer
}

// The system's idle clock answering one scripted value per question.
class ScriptedIdle : public InputIdleFacility {
 public:
  double answer = 0.0;
  InputIdleSupport support() override { return {true, {}}; }
  double seconds_since_input() override { return answer; }
  std::string idle_time_not_reset() const override { return "the idle time did not reset"; }
};

TEST(ActivitySimulator, ANudgeCountsWhenTheSystemSawInputNoLongerAgoThanItBeganWithHalfASecondToSpare) {
  struct Case {
    double idle;  // the system's answer after the move back (the nudge took 0.25 s)
    NudgeVerdict verdict;
    const char* line;
  };
  const Case cases[] = {
      {0.0, NudgeVerdict::COUNTED, "INFO Micro-movement simulated."},
      {0.75, NudgeVerdict::COUNTED, "INFO Micro-movement simulated."},
      {0.76, NudgeVerdict::LOST, "ERROR Micro-movement not registered: the idle time did not reset"},
      {30.0, NudgeVerdict::LOST, "ERROR Micro-movement not registered: the idle time did not reset"},
  };
  for (const auto& c : cases) {
    auto now = std::make_shared<double>(50.0);
    auto pointer = std::make_shared<FakePointer>(now);
    auto idle = std::make_shared<ScriptedIdle>();
    idle->answer = c.idle;
    ActivitySimulator simulator(pointer, [now](double s) { *now += s; }, idle, [now] { return *now; });
    testing::LogCapture capture;
    const NudgeResult result = simulator.simulate_micro_movement({500, 300});
    EXPECT_EQ(result.verdict, c.verdict) << "idle " << c.idle;
    EXPECT_EQ(result.sent, (PointerPosition{500, 300}));
    EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line}) << "idle " << c.idle;
  }
}

TEST(MouseTracker, FollowsThePointerAsTheUserMovesItAndPassesOnAFailedRead) {
  auto now = std::make_shared<double>(0.0);
  auto pointer = std::make_shared<FakePointer>(now);
  pointer->at = {12, 34};
  MouseTracker tracker(pointer);
  EXPECT_EQ(tracker.get_current_position(), (PointerPosition{12, 34}));
  pointer->at = {40, 50};  // the user moves the pointer: the next reading sees it, none is kept
  EXPECT_EQ(tracker.get_current_position(), (PointerPosition{40, 50}));
  pointer->fail_reads = true;
  EXPECT_THROW(tracker.get_current_position(), std::runtime_error);
}

}  // namespace
}  // namespace tarnwick
