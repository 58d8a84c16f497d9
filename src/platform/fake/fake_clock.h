#pragma once
// A clock that only moves when a test moves it, and a sleep on that clock:
// a sleeping thread (the guard thread) stays blocked until the fake time has
// reached its deadline. Advancing waits until every sleeper has run up to its
// next sleep, so each step of a test sees the guard settled.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/time_source.h"

namespace tarnwick::fake {

/// A fake monotonic clock with a blocking sleep; thread-safe.
class FakeClock {
 public:
  /// A clock reading `start` seconds.
  explicit FakeClock(double start = 1000.0);

  /// The current reading.
  double now() const;
  /// The clock as the core takes it; keeps the clock's state alive.
  Clock clock() const;
  /// The sleep as the core takes it; keeps the clock's state alive, so a
  /// thread asleep in it stays safely blocked after the FakeClock is gone.
  Sleeper sleeper() const;

  /// Moves time forward by `seconds`, stopping at each sleeper's deadline on the
  /// way and letting the woken thread run until it sleeps again.
  void advance(double seconds);
  /// Waits until `count` threads are asleep with deadlines still ahead.
  /// Answers false when that does not happen within the real-time safety limit.
  bool wait_for_sleepers(std::size_t count = 1) const;
  /// How many threads are asleep right now.
  std::size_t sleepers() const;
  /// The earliest deadline of the sleeping threads, or a negative value when none sleeps.
  double next_deadline() const;
  /// Every sleep asked for so far, in seconds, in order.
  std::vector<double> sleeps() const;

  /// How long a test waits in real time for a thread to settle before it gives up.
  static constexpr std::chrono::seconds SETTLE_LIMIT{20};

 private:
  struct State {
    mutable std::mutex lock;
    std::condition_variable changed;
    double now = 0.0;
    std::vector<double> deadlines;   // one entry per sleeping thread
    std::vector<double> requested;   // every sleep asked for
  };
  // Waits until at least `asleep` threads sleep and none of them is due.
  bool wait_settled(std::unique_lock<std::mutex>& held, std::size_t asleep) const;

  std::shared_ptr<State> _state;
};

}  // namespace tarnwick::fake
