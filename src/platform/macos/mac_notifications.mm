#include "platform/macos/mac_notifications.h"

#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>
#include <dispatch/dispatch.h>

#include <string>
#include <utility>

#include "platform/macos/mac_guard.h"

// Asks for banners while Tarnwick is the active application too (after the
// permission alert or with the About window open); without a delegate the
// system shows nothing then.
@interface TarnwickNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation TarnwickNotificationDelegate
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler {
  (void)center;
  (void)notification;
  completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                    UNNotificationPresentationOptionSound);
}
@end

namespace tarnwick::macos {
namespace {

NSString* ns_string(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

std::string cause_of(NSError* error) {
  if (error == nil) return {};
  const char* text = [[error localizedDescription] UTF8String];
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
}

// The statuses macOS reports. Ephemeral authorization exists for App Clips
// only; macOS does not declare it.
NotificationPermission permission_of(UNAuthorizationStatus status) {
  switch (status) {
    case UNAuthorizationStatusAuthorized:
    case UNAuthorizationStatusProvisional:
      return NotificationPermission::AUTHORIZED;
    case UNAuthorizationStatusDenied:
      return NotificationPermission::DENIED;
    default:
      return NotificationPermission::NOT_DETERMINED;
  }
}

// Completion handlers may run on a background thread; the notifier lives on the main thread.
void on_main(void (^block)(void)) { dispatch_async(dispatch_get_main_queue(), block); }

}  // namespace

struct MacNotificationCenter::State {
  bool checked = false;
  UNUserNotificationCenter* center = nil;
  TarnwickNotificationDelegate* delegate = nil;  // the centre holds its delegate weakly
};

MacNotificationCenter::MacNotificationCenter() : _state(std::make_unique<State>()) {}
MacNotificationCenter::~MacNotificationCenter() = default;

bool MacNotificationCenter::available() {
  if (!_state->checked) {
    _state->checked = true;
    // Outside an application bundle there is no bundle identifier, and the
    // notification centre raises an exception when it is asked for.
    if ([[NSBundle mainBundle] bundleIdentifier] != nil) {
      guarded([this] {
        UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
        TarnwickNotificationDelegate* delegate = [[TarnwickNotificationDelegate alloc] init];
        [center setDelegate:delegate];
        _state->delegate = delegate;
        _state->center = center;
      });
    }
  }
  return _state->center != nil;
}

void MacNotificationCenter::read_permission(std::function<void(NotificationPermission)> done) {
  [_state->center getNotificationSettingsWithCompletionHandler:^(UNNotificationSettings* settings) {
    const NotificationPermission permission = permission_of([settings authorizationStatus]);
    on_main(^{
      guarded([&] { done(permission); });
    });
  }];
}

void MacNotificationCenter::request_permission(std::function<void(bool granted, const std::string& error)> done) {
  [_state->center requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                                completionHandler:^(BOOL granted, NSError* error) {
                                  const std::string cause = cause_of(error);
                                  on_main(^{
                                    guarded([&] { done(granted == YES, cause); });
                                  });
                                }];
}

void MacNotificationCenter::post(const std::string& title, const std::string& subtitle, const std::string& message,
                                 std::function<void(const std::string& error)> done) {
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  [content setTitle:ns_string(title)];
  [content setSubtitle:ns_string(subtitle)];
  [content setBody:ns_string(message)];
  UNNotificationRequest* request =
      [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString] content:content trigger:nil];
  [_state->center addNotificationRequest:request
                   withCompletionHandler:^(NSError* error) {
                     const std::string cause = cause_of(error);
                     on_main(^{
                       guarded([&] { done(cause); });
                     });
                   }];
}

}  // namespace tarnwick::macos
