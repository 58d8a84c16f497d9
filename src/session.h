#pragma once
// The session model: whether the user wants the login session kept awake, of
// which kind, and for a timed session how much time is left. It acts on
// nothing itself and reads time only from the clock it is handed.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/time_source.h"

namespace tarnwick {

/// The kind of session that is running, if any.
enum class SessionState { INACTIVE, UNTIL_TURNED_OFF, TIMED };

/// The state's text value: "inactive", "until_turned_off" or "timed".
std::string_view session_state_value(SessionState state);

/// One timed preset of the "Timed Session" submenu.
struct TimedPreset {
  std::string_view label;  ///< the submenu item's title, e.g. "30m"
  int seconds;             ///< the session's duration in whole seconds
};

/// The timed presets, in the order of the "Timed Session" submenu.
inline constexpr std::array<TimedPreset, 6> TIMED_PRESETS{{
    {"15m", 900},
    {"30m", 1800},
    {"1h", 3600},
    {"2h", 7200},
    {"4h", 14400},
    {"8h", 28800},
}};

/// Raised for a preset label that is not in TIMED_PRESETS; what() is "Unknown preset: <label>".
class UnknownPresetError : public std::invalid_argument {
 public:
  /// Names the label that was not found.
  explicit UnknownPresetError(std::string_view label);
};

/// The seconds of the preset whose label matches exactly (case counts); throws UnknownPresetError otherwise.
int seconds_for_preset(std::string_view label);

/// The one session of the application; lives on the main thread.
class Session {
 public:
  /// An inactive session reading time from the given clock (the monotonic clock by default).
  explicit Session(Clock clock = monotonic_seconds);

  /// Runs until stopped; drops any end time.
  void start_until_turned_off();
  /// Runs for the given seconds from now, restarting the countdown if one runs; not validated.
  void start_timed(int seconds);
  /// Ends whatever runs; allowed in every state.
  void stop();
  /// True while a session of either kind runs.
  bool is_active() const;
  /// Whole seconds left (rounded up, never below 0) for a timed session; no value otherwise.
  std::optional<long long> remaining_seconds() const;
  /// Stops a timed session whose end time has been reached and answers true; otherwise false.
  bool expire_if_due();
  /// The current state.
  SessionState state() const { return _state; }

 private:
  Clock _clock;
  SessionState _state = SessionState::INACTIVE;
  std::optional<double> _ends_at;
};

}  // namespace tarnwick
