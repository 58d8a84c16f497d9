#include "platform/wayland/idle_time_input.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarnwick::wayland {

IdleTimeInput::IdleTimeInput(IdleTimeReader read_idle, std::shared_ptr<MotionSender> motion, Clock clock,
                             std::string idle_name, Sleeper sleep)
    : _read_idle(std::move(read_idle)), _motion(std::move(motion)), _clock(std::move(clock)),
      _idle_name(std::move(idle_name)), _sleep(std::move(sleep)) {}

PointerPosition IdleTimeInput::position() {
  std::lock_guard guard(_lock);
  // The session read its idle time somewhere between asking and answering,
  // so its last input dates within [earliest, latest].
  const double asked = _clock();
  const double idle = _read_idle();
  const double answered = _clock();
  const double earliest = asked - idle;
  const double latest = answered - idle;
  if (_known_input_until && earliest > *_known_input_until) {
    const bool ours = latest >= _own_from && earliest <= _own_until + OWN_MOTION_MASK_SECONDS;
    if (!ours) ++_at.x;
  }
  _known_input_until = std::max(_known_input_until.value_or(latest), latest);
  return _at;
}

void IdleTimeInput::move_to(PointerPosition target) {
  std::lock_guard guard(_lock);
  if (!_motion->may_send()) throw std::runtime_error(_motion->why_not());
  const double sent = _clock();
  _motion->send_motion(target.x - _at.x, target.y - _at.y);
  // The moves of one nudge lie within one window.
  if (sent > _own_until + OWN_MOTION_MASK_SECONDS) _own_from = sent;
  _own_until = _clock();
  _at = target;
}

InputIdleSupport IdleTimeInput::support() {
  std::lock_guard guard(_lock);
  try {
    _read_idle();
  } catch (const std::exception& error) {
    return {false, error.what()};
  }
  return {true, {}};
}

bool IdleTimeInput::may_post_input() { return _motion->may_send(); }

double IdleTimeInput::seconds_since_input() {
  std::lock_guard guard(_lock);
  for (;;) {
    const double idle = _read_idle();
    const double answered = _clock();
    // Counted once the last input dates from the motion's window on; the
    // motion may land until its mask runs out.
    if (answered - idle >= _own_from || answered > _own_until + OWN_MOTION_MASK_SECONDS) return idle;
    _sleep(RECHECK_SECONDS);
  }
}

std::string IdleTimeInput::idle_time_not_reset() const { return _idle_name + " did not count the move as input"; }

}  // namespace tarnwick::wayland
