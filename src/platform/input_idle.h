#pragma once
// Input idle facility: how long ago the system last counted user input in the
// login session, the clock by which it locks the screen and chat apps show the
// user away. Tarnwick asks it once right after each nudge, to learn whether
// the system took the nudge as input; while nothing is nudged it asks nothing.

#include <string>

namespace tarnwick {

/// Whether the system can tell its input idle time, and why not when it cannot.
struct InputIdleSupport {
  bool available = false;  ///< whether seconds_since_input can answer
  std::string reason;      ///< when not available: why, in the system's terms
};

/// Asks the system about the input it counted; used by the guard thread.
class InputIdleFacility {
 public:
  virtual ~InputIdleFacility() = default;
  /// Whether the system can tell its input idle time; asked once, at start-up.
  virtual InputIdleSupport support() = 0;
  /// Whether the process may post input events now; asked before each nudge
  /// (a system that lets any process post answers true).
  virtual bool may_post_input() { return true; }
  /// Seconds since the last input the system counted; throws std::runtime_error when it cannot be asked.
  virtual double seconds_since_input() = 0;
  /// What it means when a nudge left the idle time running, in the system's terms
  /// ("the display server's idle time did not reset").
  virtual std::string idle_time_not_reset() const = 0;
};

}  // namespace tarnwick
