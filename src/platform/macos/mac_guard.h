#pragma once
// The one guard at every boundary where macOS calls into Tarnwick (menu
// items, the timer, notification observers and delegates, the Darwin and
// event-tap callbacks, background work, the update framework's start): an
// Objective-C exception or any C++ exception is caught there, so that none
// unwinds through the system's frames.

#import <Foundation/Foundation.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace tarnwick::macos {

/// Runs body and answers the reason of anything it raised, or nothing when it raised nothing.
template <typename Body>
std::optional<std::string> run_catching(Body&& body) noexcept {
  try {
    @try {
      body();
    } @catch (NSException* exception) {
      NSString* reason = [exception reason];
      if (reason == nil) reason = [exception name];
      const char* text = reason == nil ? nullptr : [reason UTF8String];
      return std::string(text != nullptr ? text : "Objective-C exception");
    }
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("unknown exception");
  }
  return std::nullopt;
}

/// Runs body; anything it raises is logged as "Unhandled error: <reason>" and goes no further.
void guarded(const std::function<void()>& body) noexcept;

}  // namespace tarnwick::macos
