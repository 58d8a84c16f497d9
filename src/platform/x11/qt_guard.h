#pragma once
// The backend's last line for errors: a menu callback, the countdown tick or
// an event handler of the core that throws is logged and the event loop goes on.

#include <functional>

namespace tarnwick::x11 {

/// Runs body; an error escaping it is logged at ERROR as "Unhandled error: <what>" and goes no further.
void call_guarded(const std::function<void()>& body) noexcept;

}  // namespace tarnwick::x11
