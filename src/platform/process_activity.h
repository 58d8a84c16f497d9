#pragma once
// The process's activity as the system sees it: while Tarnwick keeps a session
// awake, its timers and the guard's sleeps must keep time, so it tells the
// system that user-requested work is under way (macOS: not to be put in App Nap).

#include <string>

namespace tarnwick {

/// Begins and ends the one activity of the process; main thread only.
class ProcessActivity {
 public:
  virtual ~ProcessActivity() = default;
  /// Tells the system that user-requested work has begun, for the given reason.
  virtual void begin(const std::string& reason) = 0;
  /// Tells the system that the work begun last has ended.
  virtual void end() = 0;
};

}  // namespace tarnwick
