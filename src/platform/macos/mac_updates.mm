#include "platform/macos/mac_updates.h"

#import <Foundation/Foundation.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include "logger.h"
#include "platform/macos/mac_guard.h"

namespace tarnwick::macos {
namespace {

/// Sparkle's standard updater controller class, found by name once the framework is loaded.
NSString* const STANDARD_UPDATER_CONTROLLER = @"SPUStandardUpdaterController";

NSString* ns_string(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

// Sparkle failing to start (an exception while loading it or making its
// controller) is logged, and Tarnwick goes on without updates.
template <typename Body>
void starting_sparkle(Body&& body) {
  if (const auto reason = run_catching(body)) setup_logger().error("Sparkle failed to start: " + *reason);
}

class SparkleController final : public UpdaterController {
 public:
  explicit SparkleController(id controller) : _controller(controller) {}
  void check_for_updates() override {
    using CheckAction = void (*)(id, SEL, id);
    reinterpret_cast<CheckAction>(objc_msgSend)(_controller, sel_registerName("checkForUpdates:"), nil);
  }

 private:
  id _controller;
};

}  // namespace

// A loaded bundle registers its classes with the Objective-C runtime, which
// then finds them by name: loading is all the framework needs.
bool MacUpdateFramework::load_bundle(const std::filesystem::path& framework_path) {
  bool loaded = false;
  starting_sparkle([&] {
    NSBundle* bundle = [NSBundle bundleWithPath:ns_string(framework_path.string())];
    loaded = bundle != nil && [bundle load];
  });
  return loaded;
}

std::unique_ptr<UpdaterController> MacUpdateFramework::make_controller() {
  std::unique_ptr<UpdaterController> made;
  starting_sparkle([&] {
    Class controller_class = NSClassFromString(STANDARD_UPDATER_CONTROLLER);
    if (controller_class == nil) return;
    using Initialiser = id (*)(id, SEL, BOOL, id, id);
    id instance = reinterpret_cast<id (*)(Class, SEL)>(objc_msgSend)(controller_class, sel_registerName("alloc"));
    instance = reinterpret_cast<Initialiser>(objc_msgSend)(
        instance, sel_registerName("initWithStartingUpdater:updaterDelegate:userDriverDelegate:"), YES, nil, nil);
    if (instance != nil) made = std::make_unique<SparkleController>(instance);
  });
  return made;
}

}  // namespace tarnwick::macos
