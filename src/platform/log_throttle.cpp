#include "platform/log_throttle.h"

namespace tarnwick {
namespace {

std::string held_back(unsigned long count) { return std::to_string(count) + " more not logged"; }

}  // namespace

std::optional<std::string> LogThrottle::pass(std::string_view message) {
  const double now = _clock();
  if (_last && now - *_last < _interval) {
    ++_held;
    return std::nullopt;
  }
  std::string line(message);
  if (_held > 0) line += " (before it, " + held_back(_held) + ")";
  _held = 0;
  _last = now;
  return line;
}

std::optional<std::string> LogThrottle::flush(std::string_view what) {
  if (_held == 0 || !_last || _clock() - *_last < _interval) return std::nullopt;
  std::string line = std::string(what) + ": " + held_back(_held);
  _held = 0;
  // The count took this interval's line: what comes next waits for the following one.
  _last = _clock();
  return line;
}

}  // namespace tarnwick
