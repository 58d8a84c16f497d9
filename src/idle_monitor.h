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
// is installed during start-up and its callback runs from the main run loop.

/// Stores the flag in which the tap notes key-downs; replaces any earlier one.
/// The slot refers to the flag without owning it.
void bind_key_flag(const std::shared_ptr<KeyActivityFlag>& flag);

/// Creates the tap; without one answers false. Otherwise remembers the facility
/// that made it (which must outlive it), enables and attaches the tap, answers true.
bool install_key_tap(KeyTapFacility& facility);

/// Makes the listen-only key-down tap reporting to handle_key_tap; false when none can be made.
bool create_key_tap(KeyTapFacility& facility);

/// Switches the made tap on, then attaches it to the calling thread's run loop.
void attach_tap(KeyTapFacility& facility);

/// The tap's handler: switches a switched-off tap on again, notes key-downs.
void handle_key_tap(KeyTapEvent event) noexcept;

/// Notes a key-down in the bound flag; any other event, or no flag, does nothing.
void note_key_if_down(KeyTapEvent event);

/// Switches the stored tap on again; does nothing without a stored tap.
void reenable_tap();

/// Binds the flag, then installs the tap with the facility (nullptr: the platform
/// has none). Answers whether a tap runs; installation errors are logged, not thrown,
/// and so is a tap made without the permission to listen to key presses.
bool start_key_tap(const std::shared_ptr<KeyActivityFlag>& flag, KeyTapFacility* facility);

/// Makes the tap when none runs yet (it cannot be made before the process is
/// trusted); answers whether this call made it. Errors are logged, not thrown.
bool install_missing_key_tap(KeyTapFacility* facility);

/// The flag the tap notes key-downs in, or nullptr when none is bound (or it is gone).
std::shared_ptr<KeyActivityFlag> active_key_flag();

/// The facility whose tap is installed, or nullptr when none was made.
KeyTapFacility* active_key_tap();

/// Empties both tap slots. For tests only: the running application never does this.
void reset_key_tap_slots_for_testing();

}  // namespace tarnwick
