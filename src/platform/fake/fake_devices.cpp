#include "platform/fake/fake_devices.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick::fake {

FakePointer::FakePointer(std::shared_ptr<FakeEventLog> events, PointerPosition start, Clock clock)
    : _events(std::move(events)), _position(start), _clock(std::move(clock)) {}

PointerPosition FakePointer::position() {
  std::lock_guard guard(_lock);
  ++_reads;
  if (_in_flight && _clock() > _sent_at) _position = *std::exchange(_in_flight, std::nullopt);
  return _position;
}

void FakePointer::move_to(PointerPosition target) {
  {
    std::lock_guard guard(_lock);
    if (_fail) throw std::runtime_error("pointer move refused");
    if (_in_flight) _position = *std::exchange(_in_flight, std::nullopt);
    if (_late && _clock) {
      _in_flight = target;
      _sent_at = _clock();
    } else {
      _position = target;
    }
    _moves.push_back(target);
  }
  _events->add("move", std::to_string(target.x) + "," + std::to_string(target.y));
}

void FakePointer::user_moves_to(PointerPosition target) {
  std::lock_guard guard(_lock);
  _in_flight.reset();
  _position = target;
}

std::vector<PointerPosition> FakePointer::moves() const {
  std::lock_guard guard(_lock);
  return _moves;
}

int FakePointer::reads() const {
  std::lock_guard guard(_lock);
  return _reads;
}

void FakePointer::fail_moves(bool fail) {
  std::lock_guard guard(_lock);
  _fail = fail;
}

void FakePointer::land_moves_late(bool late) {
  std::lock_guard guard(_lock);
  _late = late;
}

KeyTapRef FakeKeyTap::create(std::uint64_t event_mask, KeyTapCallback callback) {
  if (events) events->add("tap", refuse ? "refused" : "made");
  if (refuse) return nullptr;
  _mask = event_mask;
  _callback = callback;
  _created = true;
  return &_tap_object;
}

void FakeKeyTap::enable(KeyTapRef tap, bool on) {
  if (tap == &_tap_object) _enabled = on;
}

void FakeKeyTap::attach(KeyTapRef tap) {
  if (tap == &_tap_object) _attached = true;
}

void FakeKeyTap::press_key() {
  constexpr std::uint32_t key_down = 10;
  if (_callback && _enabled) _callback(nullptr, key_down, nullptr, nullptr);
}

}  // namespace tarnwick::fake
