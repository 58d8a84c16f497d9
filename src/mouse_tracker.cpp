#include "mouse_tracker.h"

#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

[[maybe_unused]] Logger& log = setup_logger();

}  // namespace

MouseTracker::MouseTracker(std::shared_ptr<PointerFacility> pointer) : _pointer(std::move(pointer)) {}

PointerPosition MouseTracker::get_current_position() const { return _pointer->position(); }

}  // namespace tarnwick
