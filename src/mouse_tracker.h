#pragma once
// The pointer-position source of the guard: a thin face of the pointer facility.

#include <memory>

#include "platform/pointer.h"

namespace tarnwick {

/// Reads where the pointer stands.
class MouseTracker {
 public:
  /// A tracker reading through the given facility (shared, so the guard thread may keep it).
  explicit MouseTracker(std::shared_ptr<PointerFacility> pointer);
  /// The facility's current reading; its errors pass through.
  PointerPosition get_current_position() const;

 private:
  std::shared_ptr<PointerFacility> _pointer;
};

}  // namespace tarnwick
