#include "session.h"

#include <cmath>
#include <string>
#include <utility>

namespace tarnwick {

std::string_view session_state_value(SessionState state) {
  switch (state) {
    case SessionState::INACTIVE:
      return "inactive";
    case SessionState::UNTIL_TURNED_OFF:
      return "until_turned_off";
    case SessionState::TIMED:
      return "timed";
  }
  return "inactive";
}

UnknownPresetError::UnknownPresetError(std::string_view label)
    : std::invalid_argument("Unknown preset: " + std::string(label)) {}

int seconds_for_preset(std::string_view label) {
  for (const auto& [preset_label, seconds] : TIMED_PRESETS) {
    if (preset_label == label) return seconds;
  }
  throw UnknownPresetError(label);
}

Session::Session(Clock clock) : _clock(std::move(clock)) {}

void Session::start_until_turned_off() {
  _state = SessionState::UNTIL_TURNED_OFF;
  _ends_at.reset();
}

void Session::start_timed(int seconds) {
  _state = SessionState::TIMED;
  _ends_at = _clock() + seconds;
}

void Session::stop() {
  _state = SessionState::INACTIVE;
  _ends_at.reset();
}

bool Session::is_active() const { return _state != SessionState::INACTIVE; }

std::optional<long long> Session::remaining_seconds() const {
  if (_state != SessionState::TIMED || !_ends_at) return std::nullopt;
  // Round the time left up to whole seconds, so the full duration shows for
  // the whole first second and 0 only once the end time has been reached.
  const double left = std::ceil(*_ends_at - _clock());
  if (!(left > 0)) return 0;
  return static_cast<long long>(left);
}

bool Session::expire_if_due() {
  if (_state != SessionState::TIMED) return false;
  const auto remaining = remaining_seconds();
  if (remaining && *remaining > 0) return false;
  stop();
  return true;
}

}  // namespace tarnwick
