#include "idle_monitor.h"

#include <exception>
#include <string>
#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

// The two process-wide slots of the keyboard tap. The callback gets no
// user-info pointer and reaches the flag and the tap only through these. Both
// are read and written on the main thread only, so they need no lock. The flag
// slot does not own the flag (the guard service does); a flag that is gone
// counts as no flag.
std::weak_ptr<KeyActivityFlag> ACTIVE_FLAG;
KeyTapFacility* ACTIVE_TAP = nullptr;  // the facility whose tap was made, so the handler can switch it on again

// Installs the tap; anything raised on the way is logged and answers false, so
// that nothing unwinds into the event loop that called. A tap the system makes
// may still hear no key at all (macOS without Input Monitoring): that is
// logged, since nothing else would say why typing never counts.
bool try_install_key_tap(KeyTapFacility& facility) {
  try {
    if (!install_key_tap(facility)) return false;
  } catch (const std::exception& error) {
    log.error(std::string("Key tap failed: ") + error.what());
    return false;
  } catch (...) {
    log.error("Key tap failed: unknown error");
    return false;
  }
  if (!facility.may_listen()) log.info(KEYS_NEED_INPUT_MONITORING);
  return true;
}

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

void bind_key_flag(const std::shared_ptr<KeyActivityFlag>& flag) { ACTIVE_FLAG = flag; }

bool install_key_tap(KeyTapFacility& facility) {
  if (!create_key_tap(facility)) return false;
  ACTIVE_TAP = &facility;
  attach_tap(facility);
  return true;
}

bool create_key_tap(KeyTapFacility& facility) { return facility.create(&handle_key_tap); }

void attach_tap(KeyTapFacility& facility) {
  facility.enable(true);
  facility.attach();
}

// Called from the platform's event dispatch, so nothing may leave it: the
// facility's enable and the flag's lock do not fail in practice, and should
// they, ending the process is better than unwinding through platform frames.
void handle_key_tap(KeyTapEvent event) noexcept {
  if (event == KeyTapEvent::tap_disabled) {
    reenable_tap();
    return;
  }
  note_key_if_down(event);
}

void note_key_if_down(KeyTapEvent event) {
  if (event != KeyTapEvent::key_down) return;
  if (const auto flag = ACTIVE_FLAG.lock()) flag->note_key_down();
}

void reenable_tap() {
  if (ACTIVE_TAP == nullptr) return;
  ACTIVE_TAP->enable(true);
}

bool start_key_tap(const std::shared_ptr<KeyActivityFlag>& flag, KeyTapFacility* facility) {
  // The flag is bound first, so it is bound even when no tap can be made.
  bind_key_flag(flag);
  if (facility == nullptr) return false;
  return try_install_key_tap(*facility);
}

bool install_missing_key_tap(KeyTapFacility* facility) {
  if (facility == nullptr || ACTIVE_TAP != nullptr) return false;
  return try_install_key_tap(*facility);
}

std::shared_ptr<KeyActivityFlag> active_key_flag() { return ACTIVE_FLAG.lock(); }

KeyTapFacility* active_key_tap() { return ACTIVE_TAP; }

void reset_key_tap_slots_for_testing() {
  ACTIVE_FLAG.reset();
  ACTIVE_TAP = nullptr;
}

}  // namespace tarnwick
