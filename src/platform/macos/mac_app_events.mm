#include "platform/macos/mac_app_events.h"

#import <AppKit/AppKit.h>

#include <exception>
#include <string>
#include <vector>

#include "logger.h"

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
  try {
    if (handler) handler();
  } catch (const std::exception& error) {
    tarnwick::setup_logger().error(std::string("Unhandled error: ") + error.what());
  }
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

SystemNotificationCallback g_system_callback = nullptr;

void darwin_trampoline(CFNotificationCenterRef center, void* observer, CFNotificationName name, const void* object,
                       CFDictionaryRef user_info) {
  if (g_system_callback == nullptr) return;
  // An error must not unwind through the notify centre's C frames.
  try {
    g_system_callback(center, observer, name, object, user_info);
  } catch (const std::exception& error) {
    setup_logger().error(std::string("Unhandled error: ") + error.what());
  }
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

void MacAppEvents::observe_system_notification(const std::string& name, SystemNotificationCallback callback,
                                               int suspension_behavior) {
  g_system_callback = callback;
  CFStringRef cf_name = CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8);
  CFNotificationCenterAddObserver(CFNotificationCenterGetDarwinNotifyCenter(), nullptr, darwin_trampoline, cf_name,
                                  nullptr, static_cast<CFNotificationSuspensionBehavior>(suspension_behavior));
  CFRelease(cf_name);
}

}  // namespace tarnwick::macos
