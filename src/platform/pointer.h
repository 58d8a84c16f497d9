#pragma once
// Pointer-automation facility: reads the pointer and moves it, both in one
// coordinate space, so that moving to a position read from it restores it.

namespace tarnwick {

/// A pointer position in whole-number screen coordinates; compared as a pair.
struct PointerPosition {
  int x = 0;  ///< horizontal coordinate
  int y = 0;  ///< vertical coordinate
  friend bool operator==(const PointerPosition&, const PointerPosition&) = default;
};

/// Reads and moves the pointer on behalf of the guard thread.
class PointerFacility {
 public:
  virtual ~PointerFacility() = default;
  /// The pointer's current position; throws std::runtime_error when it cannot be read.
  virtual PointerPosition position() = 0;
  /// Moves the pointer to a position in one step; throws std::runtime_error when the move fails.
  virtual void move_to(PointerPosition target) = 0;
};

}  // namespace tarnwick
