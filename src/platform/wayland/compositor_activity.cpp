#include "platform/wayland/compositor_activity.h"

namespace tarnwick::wayland {

CompositorActivity::CompositorActivity(double timeout_seconds, double now)
    : _timeout(timeout_seconds), _explained_until(now + timeout_seconds + SLACK_SECONDS), _own_input_at(now) {}

void CompositorActivity::on_own_input(double now) {
  _own_input_at = now;
  // Input of ours inside a spell of ours keeps the compositor busy for
  // another timeout; a spell of the user's stays the user's.
  if (_active && _spell_ours) _explained_until = now + _timeout + SLACK_SECONDS;
}

void CompositorActivity::on_idle(double now) {
  _active = false;
  _idle_since = now;
}

void CompositorActivity::on_resumed(double now) {
  _active = true;
  _spell_ours = now - _own_input_at <= MASK_SECONDS;
  if (_spell_ours) {
    _explained_until = _own_input_at + _timeout + SLACK_SECONDS;
  } else {
    _user_seen = true;
  }
}

bool CompositorActivity::spell_is_users(double now) const {
  return _active && (!_spell_ours || now > _explained_until);
}

bool CompositorActivity::take_user_activity(double now) {
  const bool seen = _user_seen || spell_is_users(now);
  _user_seen = false;
  return seen;
}

double CompositorActivity::seconds_since_input(double now) const {
  if (_active) return 0.0;
  return _timeout + (now - _idle_since);
}

}  // namespace tarnwick::wayland
