#include "platform/fake/fake_clock.h"

#include <algorithm>
#include <stdexcept>

namespace tarnwick::fake {

FakeClock::FakeClock(double start) : _state(std::make_shared<State>()) { _state->now = start; }

double FakeClock::now() const {
  std::lock_guard guard(_state->lock);
  return _state->now;
}

Clock FakeClock::clock() const {
  return [state = _state] {
    std::lock_guard guard(state->lock);
    return state->now;
  };
}

Sleeper FakeClock::sleeper() const {
  return [state = _state](double seconds) {
    std::unique_lock held(state->lock);
    state->requested.push_back(seconds);
    if (seconds <= 0) return;
    const double deadline = state->now + seconds;
    state->deadlines.push_back(deadline);
    state->changed.notify_all();
    state->changed.wait(held, [&] { return state->now >= deadline; });
    state->deadlines.erase(std::find(state->deadlines.begin(), state->deadlines.end(), deadline));
    state->changed.notify_all();
  };
}

bool FakeClock::wait_settled(std::unique_lock<std::mutex>& held, std::size_t asleep) const {
  State& s = *_state;
  return s.changed.wait_for(held, SETTLE_LIMIT, [&] {
    return s.deadlines.size() >= asleep &&
           std::all_of(s.deadlines.begin(), s.deadlines.end(), [&](double d) { return d > s.now; });
  });
}

void FakeClock::advance(double seconds) {
  std::unique_lock held(_state->lock);
  State& s = *_state;
  const double target = s.now + seconds;
  for (;;) {
    // Step to the next deadline on the way (or to the target), wake whoever is
    // due and wait until each woken thread is asleep again.
    const auto next = std::min_element(s.deadlines.begin(), s.deadlines.end());
    const bool last_step = next == s.deadlines.end() || *next > target;
    s.now = last_step ? target : *next;
    const std::size_t asleep = s.deadlines.size();
    s.changed.notify_all();
    if (!wait_settled(held, asleep)) throw std::runtime_error("FakeClock: a woken thread did not sleep again");
    if (last_step) break;
  }
}

bool FakeClock::wait_for_sleepers(std::size_t count) const {
  std::unique_lock held(_state->lock);
  return wait_settled(held, count);
}

std::size_t FakeClock::sleepers() const {
  std::lock_guard guard(_state->lock);
  return _state->deadlines.size();
}

double FakeClock::next_deadline() const {
  std::lock_guard guard(_state->lock);
  const auto next = std::min_element(_state->deadlines.begin(), _state->deadlines.end());
  return next == _state->deadlines.end() ? -1.0 : *next;
}

std::vector<double> FakeClock::sleeps() const {
  std::lock_guard guard(_state->lock);
  return _state->requested;
}

}  // namespace tarnwick::fake
