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

}  // namespace

ActivitySimulator::ActivitySimulator(std::shared_ptr<PointerFacility> pointer, Sleeper sleep)
    : _pointer(std::move(pointer)), _sleep(std::move(sleep)) {}

PointerPosition ActivitySimulator::simulate_micro_movement(PointerPosition current_pos) {
  PointerPosition sent = current_pos;
  try {
    _perform_move(current_pos.x, current_pos.y, sent);
  } catch (const std::exception& error) {
    log.error(std::string("Simulation failed: ") + error.what());
  } catch (...) {
    log.error("Simulation failed: unknown error");
  }
  return sent;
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
  log.info("Micro-movement simulated.");
}

}  // namespace tarnwick
