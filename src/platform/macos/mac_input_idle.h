#pragma once
// The login session's input idle time on CoreGraphics, and the right to post
// input events that the nudge needs.

#include <string>

#include "platform/input_idle.h"

namespace tarnwick::macos {

/// Whether Tarnwick may post events, and how long ago the login session last took pointer motion.
class MacInputIdle final : public InputIdleFacility {
 public:
  /// Always available: every supported macOS keeps the session's event state.
  InputIdleSupport support() override;
  /// CGPreflightPostEventAccess: without the right, posted events are dropped without a word.
  bool may_post_input() override;
  /// Seconds since the last mouse-moved event of the combined session state, posted ones included.
  double seconds_since_input() override;
  /// "the login session's idle time did not reset".
  std::string idle_time_not_reset() const override;
};

}  // namespace tarnwick::macos
