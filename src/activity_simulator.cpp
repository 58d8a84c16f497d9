#include "activity_simulator.h"

#include <exception>
#include <string>
#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

// How long the pointer stays off its place during a nudge.
constexpr double NUDGE_PAUSE_SECONDS = 0.25;

// How much the system's idle time may exceed the time since the nudge's first
// move and still count: the system's clock and ours tick apart, and a posted
// move lands a little after it is sent. A lost nudge leaves the idle time at
// the user's idle time, which the threshold puts at 15 seconds or more.
constexpr double IDLE_SLACK_SECONDS = 0.5;

}  // namespace

ActivitySimulator::ActivitySimulator(std::shared_ptr<PointerFacility> pointer, Sleeper sleep,
                                     std::shared_ptr<InputIdleFacility> input_idle, Clock clock)
    : _pointer(std::move(pointer)),
      _sleep(std::move(sleep)),
      _input_idle(clock ? std::move(input_idle) : nullptr),
      _clock(std::move(clock)) {}

NudgeResult ActivitySimulator::simulate_micro_movement(PointerPosition current_pos) {
  NudgeResult result{current_pos, NudgeVerdict::LOST, {}};
  if (_input_idle && !_input_idle->may_post_input()) {
    // Posted events would be dropped without a word: nothing is sent.
    result.cause = POSTING_NOT_ALLOWED;
    log.error(NOT_REGISTERED + result.cause);
    return result;
  }
  try {
    const double started = _clock ? _clock() : 0.0;
    _perform_move(current_pos.x, current_pos.y, result.sent);
    result = _check(result.sent, started);
  } catch (const std::exception& error) {
    result.cause = error.what();
    log.error("Simulation failed: " + result.cause);
  } catch (...) {
    result.cause = "unknown error";
    log.error("Simulation failed: unknown error");
  }
  return result;
}

void ActivitySimulator::_perform_move(int x, int y, PointerPosition& sent) {
  // No clamping: at the screen's left or top edge the first move asks for -1.
  const PointerPosition aside{x - 1, y - 1};
  _pointer->move_to(aside);
  sent = aside;
  _sleep(NUDGE_PAUSE_SECONDS);
  const PointerPosition back{x, y};
  _pointer->move_to(back);
  sent = back;
}

NudgeResult ActivitySimulator::_check(PointerPosition sent, double since) {
  if (!_input_idle) {
    log.info("Micro-movement simulated.");
    return {sent, NudgeVerdict::UNCHECKED, {}};
  }
  double idle = 0.0;
  try {
    idle = _input_idle->seconds_since_input();
  } catch (const std::exception& error) {
    log.error(std::string("Micro-movement not verified: ") + error.what());
    return {sent, NudgeVerdict::UNCHECKED, {}};
  }
  // Counted input resets the idle time; if either move counted, the system
  // has seen input no longer ago than the nudge began.
  if (idle <= _clock() - since + IDLE_SLACK_SECONDS) {
    log.info("Micro-movement simulated.");
    return {sent, NudgeVerdict::COUNTED, {}};
  }
  NudgeResult lost{sent, NudgeVerdict::LOST, _input_idle->idle_time_not_reset()};
  log.error(NOT_REGISTERED + lost.cause);
  return lost;
}

unsigned long NudgeHealth::round() const {
  std::lock_guard guard(_lock);
  return _round;
}

bool NudgeHealth::record(const NudgeResult& result, unsigned long round) {
  std::lock_guard guard(_lock);
  if (round != _round) return false;
  switch (result.verdict) {
    case NudgeVerdict::COUNTED:
      if (!_now.failing) return false;
      _now.failing = false;
      return true;
    case NudgeVerdict::LOST:
      if (!_now.failing) {
        _now.failing = true;
        _now.cause = result.cause;
        ++_now.streaks;
      }
      return false;
    case NudgeVerdict::UNCHECKED:
      return false;
  }
  return false;
}

void NudgeHealth::reset() {
  std::lock_guard guard(_lock);
  ++_round;
  _now.failing = false;
}

NudgeHealth::Reading NudgeHealth::read() const {
  std::lock_guard guard(_lock);
  return _now;
}

}  // namespace tarnwick
