#pragma once
// The clock and the sleep that the engine's logic is handed, so that it runs
// on a fake clock in tests.

#include <functional>

namespace tarnwick {

/// A monotonic clock reading in seconds.
using Clock = std::function<double()>;

/// Sleeps the calling thread for a number of seconds, whole or fractional.
using Sleeper = std::function<void(double)>;

/// The process's monotonic clock, in seconds.
double monotonic_seconds();

/// Sleeps the calling thread for the given seconds (nothing for zero or less).
void sleep_seconds(double seconds);

}  // namespace tarnwick
