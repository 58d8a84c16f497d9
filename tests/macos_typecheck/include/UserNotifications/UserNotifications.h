// Declarations of our own for the macOS type check, written from Apple's
// UserNotifications documentation for what the backend uses, with the
// availability the documentation gives for macOS. Not Apple's header.
#pragma once
#include <Foundation/Foundation.h>
#include "availability_marks.h"

typedef NSUInteger UNAuthorizationOptions;
enum {
  UNAuthorizationOptionBadge TW_MACOS(10.14) = 1 << 0,
  UNAuthorizationOptionSound TW_MACOS(10.14) = 1 << 1,
  UNAuthorizationOptionAlert TW_MACOS(10.14) = 1 << 2
};
typedef NSInteger UNAuthorizationStatus;
enum {
  UNAuthorizationStatusNotDetermined TW_MACOS(10.14) = 0,
  UNAuthorizationStatusDenied TW_MACOS(10.14) = 1,
  UNAuthorizationStatusAuthorized TW_MACOS(10.14) = 2,
  UNAuthorizationStatusProvisional TW_MACOS(10.14) = 3,
  // App Clips only: iOS, iPadOS, Mac Catalyst and visionOS, not macOS.
  UNAuthorizationStatusEphemeral TW_MACOS_UNAVAILABLE = 4
};
typedef NSUInteger UNNotificationPresentationOptions;
enum {
  UNNotificationPresentationOptionBadge TW_MACOS(10.14) = 1 << 0,
  UNNotificationPresentationOptionSound TW_MACOS(10.14) = 1 << 1,
  UNNotificationPresentationOptionList TW_MACOS(11.0) = 1 << 3,
  UNNotificationPresentationOptionBanner TW_MACOS(11.0) = 1 << 4
};

TW_MACOS(10.14) @interface UNNotificationContent : NSObject
@end
TW_MACOS(10.14) @interface UNMutableNotificationContent : UNNotificationContent
- (void)setTitle:(NSString*)title;
- (void)setSubtitle:(NSString*)subtitle;
- (void)setBody:(NSString*)body;
@end
TW_MACOS(10.14) @interface UNNotificationTrigger : NSObject
@end
TW_MACOS(10.14) @interface UNNotificationRequest : NSObject
+ (instancetype)requestWithIdentifier:(NSString*)identifier content:(UNNotificationContent*)content
                              trigger:(UNNotificationTrigger*)trigger;
@end
TW_MACOS(10.14) @interface UNNotification : NSObject
@end
TW_MACOS(10.14) @interface UNNotificationResponse : NSObject
@end
TW_MACOS(10.14) @interface UNNotificationSettings : NSObject
- (UNAuthorizationStatus)authorizationStatus;
@end
@class UNUserNotificationCenter;
TW_MACOS(10.14) @protocol UNUserNotificationCenterDelegate
@optional
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions options))completionHandler;
@end
TW_MACOS(10.14) @interface UNUserNotificationCenter : NSObject
+ (UNUserNotificationCenter*)currentNotificationCenter;
- (void)setDelegate:(id<UNUserNotificationCenterDelegate>)delegate;
- (void)getNotificationSettingsWithCompletionHandler:(void (^)(UNNotificationSettings* settings))completionHandler;
- (void)requestAuthorizationWithOptions:(UNAuthorizationOptions)options
                      completionHandler:(void (^)(BOOL granted, NSError* error))completionHandler;
- (void)addNotificationRequest:(UNNotificationRequest*)request
         withCompletionHandler:(void (^)(NSError* error))completionHandler;
@end
