#include "platform/fake/fake_devices.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tarnwick::fake {

FakeInputIdle::FakeInputIdle(Clock clock, std::string not_reset)
    : _clock(std::move(clock)), _not_reset(std::move(not_reset)), _last_input(_clock()) {}

InputIdleSupport FakeInputIdle::support() {
  std::lock_guard guard(_lock);
  return {_unavailable.empty(), _unavailable};
}

bool FakeInputIdle::may_post_input() {
  std::lock_guard guard(_lock);
  return !_refuse;
}

double FakeInputIdle::seconds_since_input() {
  std::lock_guard guard(_lock);
  ++_questions;
  if (_fail) throw std::runtime_error("idle time unreadable");
  return _clock() - _last_input;
}

void FakeInputIdle::note_input() {
  std::lock_guard guard(_lock);
  _last_input = _clock();
}

void FakeInputIdle::note_move() {
  std::lock_guard guard(_lock);
  if (!_drop) _last_input = _clock();
}

void FakeInputIdle::drop_moves(bool drop) {
  std::lock_guard guard(_lock);
  _drop = drop;
}

void FakeInputIdle::refuse_posting(bool refuse) {
  std::lock_guard guard(_lock);
  _refuse = refuse;
}

void FakeInputIdle::set_unavailable(std::string reason) {
  std::lock_guard guard(_lock);
  _unavailable = std::move(reason);
}

void FakeInputIdle::fail_questions(bool fail) {
  std::lock_guard guard(_lock);
  _fail = fail;
}

int FakeInputIdle::questions() const {
  std::lock_guard guard(_lock);
  return _questions;
}

FakePointer::FakePointer(std::shared_ptr<FakeEventLog> events, PointerPosition start, Clock clock,
                         std::shared_ptr<FakeInputIdle> system_idle)
    : _events(std::move(events)), _position(start), _clock(std::move(clock)), _system_idle(std::move(system_idle)) {}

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
  if (_system_idle) _system_idle->note_move();
  _events->add("move", std::to_string(target.x) + "," + std::to_string(target.y));
}

void FakePointer::user_moves_to(PointerPosition target) {
  {
    std::lock_guard guard(_lock);
    _in_flight.reset();
    _position = target;
  }
  if (_system_idle) _system_idle->note_input();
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

bool FakeKeyTap::create(KeyTapHandler handler) {
  if (events) events->add("tap", refuse ? "refused" : "made");
  if (refuse) return false;
  _handler = std::move(handler);
  _created = true;
  return true;
}

void FakeKeyTap::enable(bool on) {
  if (_created) _enabled = on;
}

void FakeKeyTap::attach() {
  if (_created) _attached = true;
}

void FakeKeyTap::press_key() {
  if (_handler && _enabled) _handler(KeyTapEvent::key_down);
}

}  // namespace tarnwick::fake
