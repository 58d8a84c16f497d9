#pragma once
// Idle detection: how long the user has been idle, from pointer motion seen by
// polling and key presses handed over by the keyboard event tap.

#include <functional>
#include <memory>
#include <mutex>

#include "platform/key_tap.h"
#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick {

/// Logged when a key tap is made but the system does not let Tarnwick listen to key presses.
inline constexpr char KEYS_NEED_INPUT_MONITORING[] =
    "Input Monitoring is not granted to Tarnwick: if key presses do not count as activity, turn Tarnwick on "
    "in System Settings \u2192 Privacy & Security \u2192 Input Monitoring";

/// One-bit mailbox: true once a key went down since the guard loop last looked.
class KeyActivityFlag {
 public:
  /// Marks that a key went down (tap callback, main thread).
  void note_key_down();
  /// Returns whether a key went down since the last call, and clears the mark.
  bool consume();

 private:
  std::mutex _lock;
  bool _pending = false;
};

/// The time of the last user activity and the pointer position last seen.
class IdleMonitor {
 public:
  /// Where the pointer stands now.
  using PositionSource = std::function<PointerPosition()>;

  /// Reads the position, then the clock: the moment of construction counts as activity.
  IdleMonitor(Clock clock, PositionSource position);

  /// Reads the pointer; a position unlike the last one is activity, dated after the read.
  void poll_pointer();
  /// Takes the pointer's position as seen without counting it as activity.
  void adopt_position();
  /// Takes this position as seen without counting it as activity: where a nudge
  /// sent the pointer, which a reading shows once the move has landed.
  void adopt_position(PointerPosition position);
  /// Dates the last activity now; the last seen position stays.
  void record_key_down();
  /// Seconds since the last activity (clock now minus last activity, unclamped).
  double idle_seconds() const;
  /// A fresh reading of the pointer; changes nothing.
  PointerPosition current_position() const;

 private:
  Clock _clock;
  PositionSource _position;
  PointerPosition _last_pos;
  double _last_activity = 0.0;
};

// ---------------------------------------------------------------------------
// Keyboard event tap. Everything below runs on the main thread only: the tap
// is made during start-up (or once the process is trusted) and its handler
// runs from the main thread's event loop.

/// The keyboard tap that feeds one key flag: makes the platform's tap, switches it
/// on and attaches it, and notes each key-down in the flag. The handler it gives
/// the platform carries the flag and the tap with it, so nothing is process-wide.
class KeyTap {
 public:
  /// Binds the flag, which the tap refers to without owning (a flag that is gone
  /// counts as none), and the facility (nullptr: the platform has none), which
  /// must outlive the tap it makes.
  KeyTap(const std::shared_ptr<KeyActivityFlag>& flag, KeyTapFacility* facility);

  /// Makes, enables and attaches the tap; answers whether a tap runs. Errors are
  /// logged, not thrown, and so is a tap made without the permission to listen to
  /// key presses.
  bool start();
  /// Makes the tap when none was made yet (it cannot be made before the process is
  /// trusted); answers whether this call made it. Errors are logged, not thrown.
  bool install_missing();
  /// Whether a tap was made (it stays made for the life of the process).
  bool made() const;

 private:
  struct Context;
  bool _try_install();

  std::shared_ptr<Context> _context;  // shared with the handler the facility keeps
  KeyTapFacility* _facility;
};

}  // namespace tarnwick
