#pragma once
// The backend's last line for errors: a menu callback, the countdown tick or
// an event handler of the core that throws (anything, not only a standard
// exception) is reported and the event loop goes on.

#include <functional>
#include <string>

namespace tarnwick::x11 {

/// Receives the message of an error that escaped a guarded call.
using ErrorSink = std::function<void(const std::string& what)>;

/// Runs body; an error of any kind escaping it goes to sink (the shell logs it and shows it to the
/// user), or without a sink is logged at ERROR as "Unhandled error: <what>"; it goes no further.
void call_guarded(const std::function<void()>& body, const ErrorSink& sink = {}) noexcept;

}  // namespace tarnwick::x11
