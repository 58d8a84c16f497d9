// The guard loop on its own detached thread, driven step by step: every sleep
// of the guard thread blocks until the test lets it go on, so the test sees
// each step settled without relying on real time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guard_service.h"
#include "idle_monitor.h"
#include "log_capture.h"
#include "settings.h"
#include "platform/fake/fake_devices.h"

namespace tarnwick {
namespace {

// The state shared by the test thread and the guard thread, behind one lock.
// The guard thread's clock, pointer and sleeper co-own it, so it outlives the
// test while the thread stays blocked in its last sleep.
struct SteppedWorld {
  std::mutex lock;
  std::condition_variable changed;
  double now = 100.0;
  PointerPosition at{500, 300};
  std::vector<PointerPosition> moves;
  std::vector<double> sleeps;  // every sleep the guard thread began
  int permits = 0;             // sleeps the guard thread may finish
  // The number of sleeps begun, read without the lock (and without ordering),
  // so that a test can watch progress without synchronising with the guard.
  std::atomic<std::size_t> progress{0};
};

class SteppedPointer : public PointerFacility {
 public:
  explicit SteppedPointer(std::shared_ptr<SteppedWorld> world) : _world(std::move(world)) {}
  PointerPosition position() override {
    std::lock_guard guard(_world->lock);
    return _world->at;
  }
  void move_to(PointerPosition target) override {
    std::lock_guard guard(_world->lock);
    _world->at = target;
    _world->moves.push_back(target);
  }

 private:
  std::shared_ptr<SteppedWorld> _world;
};

using fake::FakeKeyTap;

class GuardThreadTest : public ::testing::Test {
 protected:
  GuardPlatform platform(KeyTapFacility* key_tap) const {
    Clock clock = [world = world] {
      std::lock_guard guard(world->lock);
      return world->now;
    };
    Sleeper sleep = [world = world](double seconds) {
      std::unique_lock guard(world->lock);
      world->sleeps.push_back(seconds);
      world->progress.fetch_add(1, std::memory_order_relaxed);
      world->now += seconds;
      world->changed.notify_all();
      world->changed.wait(guard, [&] { return world->permits > 0; });
      --world->permits;
    };
    return GuardPlatform{std::make_shared<SteppedPointer>(world), key_tap, clock, sleep};
  }

  // Waits until the guard thread has begun its `count`-th sleep. The time
  // limit only keeps a broken build from hanging; nothing is timed.
  void wait_until_asleep(std::size_t count) {
    std::unique_lock guard(world->lock);
    const bool reached = world->changed.wait_for(guard, std::chrono::seconds(60),
                                                 [&] { return world->sleeps.size() >= count; });
    ASSERT_TRUE(reached) << "the guard thread never began sleep " << count;
    ASSERT_EQ(world->sleeps.size(), count);
  }
  // Lets the guard thread finish the sleep it is in.
  void release() {
    std::lock_guard guard(world->lock);
    ++world->permits;
    world->changed.notify_all();
  }
  void release(int sleeps) {
    std::lock_guard guard(world->lock);
    world->permits += sleeps;
    world->changed.notify_all();
  }
  void advance(double seconds) {
    std::lock_guard guard(world->lock);
    world->now += seconds;
  }
  std::vector<PointerPosition> moves() {
    std::lock_guard guard(world->lock);
    return world->moves;
  }
  std::vector<double> sleeps() {
    std::lock_guard guard(world->lock);
    return world->sleeps;
  }

  std::shared_ptr<SteppedWorld> world = std::make_shared<SteppedWorld>();
};

TEST_F(GuardThreadTest, GuardThreadFollowsTheMainThreadAndOutlivesTheService) {
  testing::LogCapture capture;
  FakeKeyTap key_tap;
  auto guard = std::make_unique<GuardService>(platform(&key_tap));
  guard->apply_settings(Settings(30, "every_30"));
  guard->start_background_task();
  ASSERT_TRUE(key_tap.installed());

  // First cycle, disabled: polls, then the loop's second.
  wait_until_asleep(1);
  EXPECT_TRUE(moves().empty());

  // The main thread enables and changes the settings while the guard sleeps.
  guard->set_enabled(true);
  guard->apply_settings(Settings(15, "every_10"));
  advance(20.0);
  release();
  wait_until_asleep(2);  // inside the nudge's quarter second
  EXPECT_EQ(moves(), (std::vector<PointerPosition>{{499, 299}}));
  release();
  wait_until_asleep(3);  // the wait of the new interval
  EXPECT_EQ(moves(), (std::vector<PointerPosition>{{499, 299}, {500, 300}}));
  EXPECT_EQ(sleeps(), (std::vector<double>{1.0, 0.25, 10.0}));

  // A key pressed during the wait reaches the guard through the tap's handler
  // (main thread) and restarts the idle time at the next cycle: no nudge.
  key_tap.press_key();
  release();
  wait_until_asleep(4);  // the loop's second after the nudging cycle
  release();
  wait_until_asleep(5);  // the cycle that took the key
  EXPECT_EQ(moves().size(), 2u);

  // Disabled from the main thread: the next cycles never move, however idle.
  guard->set_enabled(false);
  advance(500.0);
  release();
  wait_until_asleep(6);
  EXPECT_EQ(moves().size(), 2u);

  // The service goes away while its thread sleeps; the thread runs on safely.
  guard.reset();
  release();
  wait_until_asleep(7);
  EXPECT_EQ(sleeps().back(), 1.0);

  const auto lines = capture.messages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Micro-movement simulated."), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Guard service enabled."), 1);
  // The thread stays blocked in its sleep for the rest of the process; it
  // owns everything it would touch, so the process exits cleanly around it.
}

TEST_F(GuardThreadTest, EnabledBeforeStartWithoutKeyTapNudgesOnTheFirstCycle) {
  auto guard = std::make_unique<GuardService>(platform(nullptr));
  guard->apply_settings(Settings(15, "every_10"));
  guard->set_enabled(true);
  advance(15.0);
  guard->start_background_task();
  guard->start_background_task();  // a second start adds no second thread
  wait_until_asleep(1);
  EXPECT_EQ(moves(), (std::vector<PointerPosition>{{499, 299}}));
  release();
  wait_until_asleep(2);
  release();
  wait_until_asleep(3);  // the loop's second: exactly one thread is looping
  EXPECT_EQ(sleeps(), (std::vector<double>{0.25, 10.0, 1.0}));
  EXPECT_EQ(moves().size(), 2u);
}

// The main thread changes the settings and reads the nudges' health while the
// guard loop runs freely, with no lock between them: the shared values must be
// safe on their own.
TEST_F(GuardThreadTest, SettingsChangeWhileTheGuardRunsFreely) {
  testing::LogCapture capture;
  auto guard = std::make_unique<GuardService>(platform(nullptr));
  guard->set_enabled(true);
  guard->start_background_task();
  wait_until_asleep(1);

  constexpr int RUN = 400;
  release(RUN);
  const std::vector<Settings> choices = {Settings(15, "every_10"), Settings(120, "every_30"),
                                         Settings(30, "random_5_15")};
  for (std::size_t i = 0; world->progress.load(std::memory_order_relaxed) < RUN + 1; ++i) {
    guard->apply_settings(choices[i % choices.size()]);
    (void)guard->nudge_health();
    if (i % 64 == 0) guard->set_enabled(i % 128 == 0);
  }
  wait_until_asleep(RUN + 1);
  // Each wait is one of the words' waits; the loop went on throughout.
  for (double s : sleeps()) {
    EXPECT_TRUE(s == 1.0 || s == 0.25 || s == 10.0 || s == 30.0 || (s >= 5.0 && s < 15.0)) << s;
  }
}

}  // namespace
}  // namespace tarnwick
