#include "platform/wayland/compositor_input.h"

#include <stdexcept>
#include <utility>

namespace tarnwick::wayland {
namespace {

constexpr char NO_IDLE_NOTIFICATION[] = "the compositor offers neither ext_idle_notify_v1 nor org_kde_kwin_idle";
constexpr char NO_VIRTUAL_POINTER[] =
    "the compositor offers no virtual pointer (neither zwlr_virtual_pointer_v1 nor org_kde_kwin_fake_input)";

}  // namespace

CompositorInput::CompositorInput(LinkOpener open, Clock clock) : _open(std::move(open)), _clock(std::move(clock)) {}

CompositorLink& CompositorInput::link() {
  if (!_link) {
    _link = _open();
    if (!_link) throw std::runtime_error("no Wayland compositor answers");
    _activity.reset();
    if (_link->has_idle_notification()) _activity.emplace(IDLE_NOTIFICATION_SECONDS, _clock());
  }
  return *_link;
}

void CompositorInput::take_events(double now) {
  for (const IdleEvent event : _link->take_events()) {
    if (!_activity) continue;
    if (event == IdleEvent::idle) {
      _activity->on_idle(now);
    } else {
      _activity->on_resumed(now);
    }
  }
}

template <typename Step>
auto CompositorInput::guarded(Step step) {
  try {
    return step();
  } catch (...) {
    _link.reset();
    _activity.reset();
    throw;
  }
}

PointerPosition CompositorInput::position() {
  std::lock_guard guard(_lock);
  guarded([this] {
    link().dispatch_arrived();
    take_events(_clock());
    if (_activity && _activity->take_user_activity(_clock())) ++_at.x;
  });
  return _at;
}

void CompositorInput::move_to(PointerPosition target) {
  std::lock_guard guard(_lock);
  if (!guarded([this] { return link().can_move(); })) throw std::runtime_error(NO_VIRTUAL_POINTER);
  guarded([this, target] {
    const double sent = _clock();
    _link->send_motion(target.x - _at.x, target.y - _at.y, sent);
    if (_activity) _activity->on_own_input(sent);
    // The compositor has handled the motion once the round trip ends, and
    // the "resumed" it sent, if the motion woke it, is handled here. It is
    // dated when the motion was sent, so that it falls inside the mask of
    // this move however long the round trip took on a busy machine.
    _link->roundtrip();
    take_events(sent);
  });
  _at = target;
}

InputIdleSupport CompositorInput::support() {
  std::lock_guard guard(_lock);
  try {
    if (!guarded([this] { return link().has_idle_notification(); })) return {false, NO_IDLE_NOTIFICATION};
  } catch (const std::exception& error) {
    return {false, error.what()};
  }
  return {true, {}};
}

double CompositorInput::seconds_since_input() {
  std::lock_guard guard(_lock);
  if (!guarded([this] { return link().has_idle_notification(); })) throw std::runtime_error(NO_IDLE_NOTIFICATION);
  return guarded([this] {
    _link->roundtrip();
    take_events(_clock());
    return _activity->seconds_since_input(_clock());
  });
}

std::string CompositorInput::idle_time_not_reset() const { return "the compositor did not count the move as input"; }

}  // namespace tarnwick::wayland
