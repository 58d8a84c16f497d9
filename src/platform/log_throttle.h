#pragma once
// A log line that a flood could repeat without end (a refused request, say)
// goes through a throttle: at most one line per interval, and the lines held
// back are counted and told with the next line that passes, or on their own
// once the interval is over. Not thread-safe: one throttle per thread.

#include <optional>
#include <string>
#include <string_view>

#include "platform/time_source.h"

namespace tarnwick {

class LogThrottle {
 public:
  /// Lets one line through per interval_seconds of clock.
  explicit LogThrottle(Clock clock, double interval_seconds = 1.0)
      : _clock(std::move(clock)), _interval(interval_seconds) {}

  /// The line to log for message now: the message itself, followed by the count of lines held
  /// back since the last one; nothing (the line is counted) while the interval of the last runs.
  std::optional<std::string> pass(std::string_view message);

  /// Once the interval of the last line is over and lines were held back since: a line that says
  /// how many, starting with what ("Command refused: 12 more not logged"); nothing otherwise.
  std::optional<std::string> flush(std::string_view what);

 private:
  Clock _clock;
  double _interval;
  std::optional<double> _last;  ///< when the last line passed
  unsigned long _held = 0;      ///< lines held back since then
};

}  // namespace tarnwick
