#pragma once
// One nudge of the pointer: one pixel up and left, a quarter second, straight back.

#include <memory>

#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick {

/// Performs nudges and logs their outcome.
class ActivitySimulator {
 public:
  /// A simulator moving the pointer through the facility and pausing with the sleeper.
  ActivitySimulator(std::shared_ptr<PointerFacility> pointer, Sleeper sleep);
  /// Nudges around the position; a failure is logged ("Simulation failed: ...") and never thrown.
  /// Answers where the nudge last sent the pointer: (x, y) after a good nudge, (x - 1, y - 1)
  /// when only the move back failed, the position itself when the first move failed.
  PointerPosition simulate_micro_movement(PointerPosition current_pos);
  /// Moves to (x - 1, y - 1), pauses 0.25 s, moves back to (x, y), logs; errors pass through.
  /// `sent` follows every move that was made.
  void _perform_move(int x, int y, PointerPosition& sent);

 private:
  std::shared_ptr<PointerFacility> _pointer;
  Sleeper _sleep;
};

}  // namespace tarnwick
