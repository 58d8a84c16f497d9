#include "platform/macos/mac_activity.h"

#import <Foundation/Foundation.h>

namespace tarnwick::macos {

struct MacProcessActivity::State {
  id<NSObject> token = nil;  // the activity under way, nil when none is
};

MacProcessActivity::MacProcessActivity() : _state(std::make_unique<State>()) {}
MacProcessActivity::~MacProcessActivity() = default;

void MacProcessActivity::begin(const std::string& reason) {
  end();
  // User-initiated, so not put in App Nap: the countdown and the guard's sleeps
  // keep time. Idle system sleep stays allowed: what keeps the session awake is
  // the nudge, which counts as user input; a sleep the user asks for (the menu,
  // the lid) is never held off by any activity.
  _state->token = [[NSProcessInfo processInfo]
      beginActivityWithOptions:NSActivityUserInitiatedAllowingIdleSystemSleep
                        reason:[NSString stringWithUTF8String:reason.c_str()]];
}

void MacProcessActivity::end() {
  if (_state->token == nil) return;
  [[NSProcessInfo processInfo] endActivity:_state->token];
  _state->token = nil;
}

}  // namespace tarnwick::macos
