#pragma once
// Idle inhibit: asks the desktop to keep the session from going idle (no
// screen blanking, no lock) without any input. It does not make the user look
// present: chat apps that read the input idle time may still show them away.
// A backend offers it only where nothing can nudge the session's pointer;
// main thread only.

#include <string>

namespace tarnwick {

/// One idle inhibit of the desktop's, held on Tarnwick's behalf.
class IdleInhibitFacility {
 public:
  virtual ~IdleInhibitFacility() = default;
  /// Whether the desktop offers an inhibit now; asked at start-up and when a start depends on it.
  virtual bool available() = 0;
  /// Asks the desktop to keep the session awake, giving it the reason to show; holding while held
  /// keeps the one inhibit. Throws std::runtime_error, in the desktop's terms, when it cannot.
  virtual void hold(const std::string& reason) = 0;
  /// Why the inhibit last held is no longer in force ("the screen saver service went away"); empty
  /// while it holds or when none is held. Cheap: asked once a second while protection is on.
  virtual std::string lost() = 0;
  /// Gives the inhibit back; never throws (an inhibit whose service went away is gone anyway).
  virtual void release() = 0;
};

}  // namespace tarnwick
