#include "idle_monitor.h"

#include <exception>
#include <string>
#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

}  // namespace

void KeyActivityFlag::note_key_down() {
  std::lock_guard guard(_lock);
  _pending = true;
}

bool KeyActivityFlag::consume() {
  std::lock_guard guard(_lock);
  return std::exchange(_pending, false);
}

IdleMonitor::IdleMonitor(Clock clock, PositionSource position)
    : _clock(std::move(clock)), _position(std::move(position)) {
  _last_pos = _position();
  _last_activity = _clock();
}

void IdleMonitor::poll_pointer() {
  const PointerPosition seen = _position();
  if (seen == _last_pos) return;
  _last_pos = seen;
  _last_activity = _clock();
}

void IdleMonitor::adopt_position() { _last_pos = _position(); }

void IdleMonitor::adopt_position(PointerPosition position) { _last_pos = position; }

void IdleMonitor::record_key_down() { _last_activity = _clock(); }

double IdleMonitor::idle_seconds() const { return _clock() - _last_activity; }

PointerPosition IdleMonitor::current_position() const { return _position(); }

// What the tap's handler needs, shared by the KeyTap and the handler that the
// facility keeps: the flag (not owned: the guard owns it) and the tap, once made.
struct KeyTap::Context {
  std::weak_ptr<KeyActivityFlag> flag;
  KeyTapFacility* made = nullptr;  // the facility whose tap was made, so the handler can switch it on again

  // Called from the platform's event dispatch, so nothing may leave it: the
  // facility's enable and the flag's lock do not fail in practice, and should
  // they, ending the process is better than unwinding through platform frames.
  void handle(KeyTapEvent event) noexcept {
    if (event == KeyTapEvent::tap_disabled) {
      if (made != nullptr) made->enable(true);
      return;
    }
    if (const auto noted = flag.lock()) noted->note_key_down();
  }
};

KeyTap::KeyTap(const std::shared_ptr<KeyActivityFlag>& flag, KeyTapFacility* facility)
    : _context(std::make_shared<Context>()), _facility(facility) {
  _context->flag = flag;
}

bool KeyTap::start() { return _facility != nullptr && _try_install(); }

bool KeyTap::install_missing() { return _facility != nullptr && !made() && _try_install(); }

bool KeyTap::made() const { return _context->made != nullptr; }

// Makes the tap, then enables and attaches it; anything raised on the way is
// logged and answers false, so that nothing unwinds into the event loop that
// called. A tap that was made stays made even when attaching it failed: the
// handler switches it on again, and no second tap is tried. A tap the system
// makes may still hear no key at all (macOS without Input Monitoring): that is
// logged, since nothing else would say why typing never counts.
bool KeyTap::_try_install() {
  try {
    if (!_facility->create([context = _context](KeyTapEvent event) { context->handle(event); })) return false;
    _context->made = _facility;
    _facility->enable(true);
    _facility->attach();
  } catch (const std::exception& error) {
    log.error(std::string("Key tap failed: ") + error.what());
    return false;
  } catch (...) {
    log.error("Key tap failed: unknown error");
    return false;
  }
  if (!_facility->may_listen()) log.info(KEYS_NEED_INPUT_MONITORING);
  return true;
}

}  // namespace tarnwick
