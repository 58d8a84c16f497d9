#include "app_events.h"

#include <exception>
#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

}  // namespace

// Written once on the main thread at start-up, before any event can arrive.
ActiveApp* _ACTIVE_APP = nullptr;
std::shared_ptr<AppEventBridge> _ACTIVE_BRIDGE;

void AppEventBridge::appDidBecomeActive_(const void* /*notification*/) { notify_app_became_active(); }

std::shared_ptr<AppEventBridge> attach_bridge(AppEventSource& source, ActiveApp& app) {
  _ACTIVE_APP = &app;
  auto bridge = std::make_shared<AppEventBridge>();
  _ACTIVE_BRIDGE = bridge;
  observe_activation(source, bridge);
  observe_accessibility_api(source);
  source.observe_reopen(notify_app_reopened);
  return bridge;
}

void observe_activation(AppEventSource& source, std::shared_ptr<AppEventBridge> bridge) {
  source.observe_did_become_active([bridge = std::move(bridge)] { bridge->appDidBecomeActive_(nullptr); });
}

void observe_accessibility_api(AppEventSource& source) { source.observe_accessibility_changes(accessibility_api_callback); }

void accessibility_api_callback() { notify_accessibility_api_changed(); }

void notify_app_became_active() {
  if (_ACTIVE_APP) _ACTIVE_APP->on_became_active();
}

void notify_accessibility_api_changed() {
  if (_ACTIVE_APP) _ACTIVE_APP->on_accessibility_api_changed();
}

void notify_app_reopened() {
  if (_ACTIVE_APP) _ACTIVE_APP->on_reopened();
}

std::vector<std::string> relaunch_arguments(const std::string& executable, const std::vector<std::string>& argv) {
  // The new image is started as this one was: its own path in place of the
  // name it was started under, then the arguments, each once. A second copy
  // of the name would reach the command line as an argument it refuses.
  std::vector<std::string> arguments{executable};
  if (!argv.empty()) arguments.insert(arguments.end(), argv.begin() + 1, argv.end());
  return arguments;
}

void relaunch_current_process(ProcessImage& image) {
  // Nothing is torn down first: the new image starts Tarnwick from the beginning.
  // When the image cannot be replaced, the running process carries on as it was.
  try {
    const std::string executable = image.executable_path();
    if (executable.empty()) {
      log.error("Relaunch failed: the running executable cannot be found");
      return;
    }
    image.replace(executable, relaunch_arguments(executable, image.arguments()));
  } catch (const std::exception& error) {
    log.error(std::string("Relaunch failed: ") + error.what());
  }
}

void hide_dock_icon(AppEventSource& source) { source.set_accessory_policy(); }

void reset_app_events_for_testing() {
  _ACTIVE_APP = nullptr;
  _ACTIVE_BRIDGE.reset();
}

}  // namespace tarnwick
