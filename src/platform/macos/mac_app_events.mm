#include "platform/macos/mac_app_events.h"

#import <AppKit/AppKit.h>

#include <vector>

#include "platform/macos/mac_guard.h"

// Receives NSApplicationDidBecomeActiveNotification and forwards it.
@interface TarnwickActivationObserver : NSObject {
 @public
  std::function<void()> handler;
}
- (void)appDidBecomeActive:(NSNotification*)notification;
@end

@implementation TarnwickActivationObserver
- (void)appDidBecomeActive:(NSNotification*)notification {
  (void)notification;
  tarnwick::macos::guarded([&] {
    if (handler) handler();
  });
}
@end

namespace tarnwick::macos {
namespace {

// Observers and callbacks live for the life of the process; the
// registrations are never removed.
std::vector<TarnwickActivationObserver*>& activation_observers() {
  static auto* observers = new std::vector<TarnwickActivationObserver*>();
  return *observers;
}

// The Darwin notification macOS posts when Accessibility permissions change.
constexpr const char* AX_API_CHANGED = "com.apple.accessibility.api";

// The handlers of that notification, kept for the life of the process.
std::vector<std::function<void()>>& accessibility_handlers() {
  static auto* handlers = new std::vector<std::function<void()>>();
  return *handlers;
}

// The notify centre's callback: the name alone matters, nothing else is read.
void accessibility_changed(CFNotificationCenterRef /*center*/, void* /*observer*/, CFNotificationName /*name*/,
                           const void* /*object*/, CFDictionaryRef /*user_info*/) {
  // Nothing may unwind through the notify centre's C frames.
  guarded([] {
    for (const auto& handler : accessibility_handlers()) handler();
  });
}

}  // namespace

void MacAppEvents::set_accessory_policy() {
  [[NSApplication sharedApplication] setActivationPolicy:NSApplicationActivationPolicyAccessory];
}

void MacAppEvents::observe_did_become_active(std::function<void()> handler) {
  TarnwickActivationObserver* observer = [[TarnwickActivationObserver alloc] init];
  observer->handler = std::move(handler);
  [[NSNotificationCenter defaultCenter] addObserver:observer
                                           selector:@selector(appDidBecomeActive:)
                                               name:NSApplicationDidBecomeActiveNotification
                                             object:nil];
  activation_observers().push_back(observer);
}

void MacAppEvents::observe_accessibility_changes(std::function<void()> handler) {
  accessibility_handlers().push_back(std::move(handler));
  if (accessibility_handlers().size() > 1) return;  // the one registration serves every handler
  CFStringRef cf_name = CFStringCreateWithCString(kCFAllocatorDefault, AX_API_CHANGED, kCFStringEncodingUTF8);
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr, accessibility_changed,
                                  cf_name, nullptr, CFNotificationSuspensionBehaviorDeliverImmediately);
  CFRelease(cf_name);
}

}  // namespace tarnwick::macos
