#pragma once
// Application events: the did-become-active notification and the system-wide
// Accessibility-change notification reach the active app (the controller);
// hiding the Dock icon; relaunching the running process in place.

#include <memory>
#include <string>
#include <vector>

#include "platform/app_event_source.h"
#include "platform/process.h"

namespace tarnwick {

/// The receiver of application events (the controller).
class ActiveApp {
 public:
  virtual ~ActiveApp() = default;
  /// The application has become active.
  virtual void on_became_active() = 0;
  /// The system reported a change of Accessibility permissions.
  virtual void on_accessibility_api_changed() = 0;
  /// The user opened the application again while it runs.
  virtual void on_reopened() {}
};

/// The observer registered for the did-become-active notification.
class AppEventBridge {
 public:
  /// Answers the did-become-active notification (ignored) by telling the active app.
  void appDidBecomeActive_(const void* notification);
};

/// The active app, set by attach_bridge; not owned (it lives as long as the process).
extern ActiveApp* _ACTIVE_APP;

/// The registered bridge, held so that it lives as long as the process.
extern std::shared_ptr<AppEventBridge> _ACTIVE_BRIDGE;

/// Makes app the active app, creates the bridge, registers the observations and returns the bridge.
std::shared_ptr<AppEventBridge> attach_bridge(AppEventSource& source, ActiveApp& app);

/// Registers the bridge for the did-become-active notification.
void observe_activation(AppEventSource& source, std::shared_ptr<AppEventBridge> bridge);

/// Registers accessibility_api_callback for the system's Accessibility-change reports.
void observe_accessibility_api(AppEventSource& source);

/// Answers an Accessibility-change report by telling the active app.
void accessibility_api_callback();

/// Calls on_became_active of the active app, if there is one.
void notify_app_became_active();

/// Calls on_accessibility_api_changed of the active app, if there is one.
void notify_accessibility_api_changed();

/// Calls on_reopened of the active app, if there is one.
void notify_app_reopened();

/// The relaunch's argument vector: the executable in place of argument 0, then the arguments after it.
std::vector<std::string> relaunch_arguments(const std::string& executable, const std::vector<std::string>& argv);

/// Replaces the process image with a fresh start of the running executable; returns only
/// when that fails, after logging "Relaunch failed: <error>".
void relaunch_current_process(ProcessImage& image);

/// Makes the application an accessory: no Dock icon, no application menu.
void hide_dock_icon(AppEventSource& source);

/// Forgets the active app and the bridge, so that each test starts as a fresh process does.
void reset_app_events_for_testing();

}  // namespace tarnwick
