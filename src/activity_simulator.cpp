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

void ActivitySimulator::simulate_micro_movement(PointerPosition current_pos) {
  try {
    _perform_move(current_pos.x, current_pos.y);
  } catch (const std::exception& error) {
    log.error(std::string("Simulation failed: ") + error.what());
  } catch (...) {
    log.error("Simulation failed: unknown error");
  }
}

void ActivitySimulator::_perform_move(int x, int y) {
  // No clamping: at the screen's left or top edge the first move asks for -1.
  _pointer->move_to(PointerPosition{x - 1, y - 1});
  _sleep(NUDGE_PAUSE_SECONDS);
  _pointer->move_to(PointerPosition{x, y});
  log.info("Micro-movement simulated.");
}

}  // namespace tarnwick
