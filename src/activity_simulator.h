#pragma once
// One nudge of the pointer: one pixel up and left, a quarter second, straight
// back; then, where the system can tell, whether it counted the nudge as input.

#include <memory>
#include <mutex>
#include <string>

#include "platform/input_idle.h"
#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick {

/// Logged at ERROR, followed by the cause, for a nudge the system did not count.
inline constexpr char NOT_REGISTERED[] = "Micro-movement not registered: ";
/// The cause when the system refuses the process the right to post input.
inline constexpr char POSTING_NOT_ALLOWED[] = "posting events is not allowed";
/// Logged at INFO by the first nudge that counts after a failure streak.
inline constexpr char REGISTERED_AGAIN[] = "Micro-movement registered again.";

/// How the system took one nudge.
enum class NudgeVerdict {
  COUNTED,    ///< the system counted it as input
  UNCHECKED,  ///< made, but whether it counted is unknown (the system cannot tell)
  LOST,       ///< not counted, or not made at all; the cause says why
};

/// The outcome of one nudge.
struct NudgeResult {
  PointerPosition sent;                          ///< where the nudge last sent the pointer
  NudgeVerdict verdict = NudgeVerdict::UNCHECKED;  ///< how the system took it
  std::string cause;                             ///< for LOST: why, in the system's terms
};

/// Performs nudges, asks the system whether each counted, and logs the outcome.
class ActivitySimulator {
 public:
  /// A simulator moving the pointer through the facility and pausing with the
  /// sleeper. With an input idle facility (and the clock), each nudge is checked.
  ActivitySimulator(std::shared_ptr<PointerFacility> pointer, Sleeper sleep,
                    std::shared_ptr<InputIdleFacility> input_idle = nullptr, Clock clock = {});
  /// Nudges around the position and checks it; never throws. Logs "Micro-movement simulated."
  /// for a nudge that counted (or cannot be checked), "Micro-movement not registered: <cause>"
  /// for one that did not, "Simulation failed: <error>" for a move that failed. `sent` is (x, y)
  /// after a whole nudge, (x - 1, y - 1) when only the move back failed, else the position itself.
  NudgeResult simulate_micro_movement(PointerPosition current_pos);
  /// Moves to (x - 1, y - 1), pauses 0.25 s, moves back to (x, y); errors pass through.
  /// `sent` follows every move that was made.
  void _perform_move(int x, int y, PointerPosition& sent);

 private:
  // Whether the system counted input since `since` (the clock before the first move).
  NudgeResult _check(PointerPosition sent, double since);

  std::shared_ptr<PointerFacility> _pointer;
  Sleeper _sleep;
  std::shared_ptr<InputIdleFacility> _input_idle;
  Clock _clock;
};

/// The nudges' health as the main thread sees it. The guard thread records
/// each verdict; the main thread reads, and starts afresh whenever protection
/// is switched. Thread-safe.
class NudgeHealth {
 public:
  /// What the main thread reads.
  struct Reading {
    bool failing = false;        ///< whether the last checked nudge was lost
    std::string cause;           ///< why the streak's first nudge was lost
    unsigned long streaks = 0;   ///< how many failure streaks have begun so far
  };
  /// Before a nudge (guard thread): the round of protection it belongs to.
  unsigned long round() const;
  /// Takes the verdict of a nudge begun in `round`; a nudge of an earlier round
  /// (protection was switched meanwhile) changes nothing. Answers true when a
  /// counted nudge ended a failure streak.
  bool record(const NudgeResult& result, unsigned long round);
  /// Protection was switched (main thread): a failure streak ends quietly, and
  /// the next lost nudge begins a new one.
  void reset();
  /// The state now.
  Reading read() const;

 private:
  mutable std::mutex _lock;
  Reading _now;
  unsigned long _round = 0;
};

}  // namespace tarnwick
