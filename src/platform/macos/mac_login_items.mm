#include "platform/macos/mac_login_items.h"

#import <Foundation/Foundation.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "logger.h"

// What Tarnwick uses of SMAppService (ServiceManagement, macOS 13), declared
// here and reached through the Objective-C runtime: the framework is loaded by
// its path when first needed, so the program neither links it nor needs its
// headers to build.
@protocol TarnwickAppService <NSObject>
@property(readonly) NSInteger status __attribute__((availability(macos, introduced = 13.0)));
- (BOOL)registerAndReturnError:(NSError* __autoreleasing*)error __attribute__((availability(macos, introduced = 13.0)));
- (BOOL)unregisterAndReturnError:(NSError* __autoreleasing*)error __attribute__((availability(macos, introduced = 13.0)));
@end

@protocol TarnwickAppServiceClass <NSObject>
+ (id<TarnwickAppService>)mainAppService __attribute__((availability(macos, introduced = 13.0)));
@end

namespace tarnwick::macos {
namespace {

Logger& log = setup_logger();

constexpr const char* FRAMEWORK_PATH = "/System/Library/Frameworks/ServiceManagement.framework/ServiceManagement";

// SMAppServiceStatus, as ServiceManagement numbers it.
enum : NSInteger { NOT_REGISTERED = 0, ENABLED = 1, REQUIRES_APPROVAL = 2, NOT_FOUND = 3 };

// The service for the main application bundle (the one that runs); throws where there is none.
id<TarnwickAppService> main_app_service() {
  static void* const framework = dlopen(FRAMEWORK_PATH, RTLD_NOW | RTLD_LOCAL);  // kept for the process
  Class<TarnwickAppServiceClass> service_class =
      framework != nullptr ? (Class<TarnwickAppServiceClass>)NSClassFromString(@"SMAppService") : nil;
  if (service_class == nil) throw std::runtime_error("the login item service of macOS 13 is missing");
  id<TarnwickAppService> service = [service_class mainAppService];
  if (service == nil) throw std::runtime_error("macOS has no login item service for this application");
  return service;
}

std::string cause_of(NSError* error) {
  const char* text = error != nil ? [[error localizedDescription] UTF8String] : nullptr;
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("unknown error");
}

}  // namespace

void MacLoginItems::enable_autostart() {
  id<TarnwickAppService> service = main_app_service();
  NSError* error = nil;
  // Registering may end in an error while the item is registered and waits
  // for the user's approval: that is a registration, which the controller
  // tells the user to allow.
  if (![service registerAndReturnError:&error] && [service status] != REQUIRES_APPROVAL &&
      [service status] != ENABLED)
    throw std::runtime_error(cause_of(error));
  log.info("Autostart enabled.");
}

void MacLoginItems::disable_autostart() {
  id<TarnwickAppService> service = main_app_service();
  NSError* error = nil;
  if (![service unregisterAndReturnError:&error] && [service status] != NOT_REGISTERED)
    throw std::runtime_error(cause_of(error));
  log.info("Autostart disabled.");
}

bool MacLoginItems::is_autostart_enabled() {
  const NSInteger status = [main_app_service() status];
  return status == ENABLED || status == REQUIRES_APPROVAL;
}

bool MacLoginItems::awaits_approval() {
  try {
    return [main_app_service() status] == REQUIRES_APPROVAL;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tarnwick::macos
