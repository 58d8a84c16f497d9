#include "platform/fake/fake_devices.h"

#include <stdexcept>
#include <string>

namespace tarnwick::fake {

FakePointer::FakePointer(std::shared_ptr<FakeEventLog> events, PointerPosition start)
    : _events(std::move(events)), _position(start) {}

PointerPosition FakePointer::position() {
  std::lock_guard guard(_lock);
  ++_reads;
  return _position;
}

void FakePointer::move_to(PointerPosition target) {
  {
    std::lock_guard guard(_lock);
    if (_fail) throw std::runtime_error("pointer move refused");
    _position = target;
    _moves.push_back(target);
  }
  _events->add("move", std::to_string(target.x) + "," + std::to_string(target.y));
}

void FakePointer::user_moves_to(PointerPosition target) {
  std::lock_guard guard(_lock);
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
