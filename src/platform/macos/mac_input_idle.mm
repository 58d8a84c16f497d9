#include "platform/macos/mac_input_idle.h"

#include <ApplicationServices/ApplicationServices.h>

namespace tarnwick::macos {

InputIdleSupport MacInputIdle::support() { return {true, {}}; }

bool MacInputIdle::may_post_input() { return CGPreflightPostEventAccess(); }

double MacInputIdle::seconds_since_input() {
  // The combined session state gathers every source posting to the user's
  // login session, Tarnwick's posted moves with the hardware's; the HID
  // system state holds the hardware's alone. Mouse-moved is what a nudge posts.
  return CGEventSourceSecondsSinceLastEventType(kCGEventSourceStateCombinedSessionState, kCGEventMouseMoved);
}

std::string MacInputIdle::idle_time_not_reset() const { return "the login session's idle time did not reset"; }

}  // namespace tarnwick::macos
