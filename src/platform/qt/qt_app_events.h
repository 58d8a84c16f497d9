#pragma once
// Application events on Linux desktops. A tray application has no dock icon
// and no taskbar entry, so the accessory policy needs nothing; the
// application becomes active when one of its windows (an alert, the About
// window) takes the focus; there is no system-wide Accessibility-change
// notification.

#include <functional>
#include <memory>
#include <string>

#include "platform/app_event_source.h"
#include "platform/qt/qt_guard.h"

class QObject;

namespace tarnwick::x11 {

/// Application events from QGuiApplication; a QApplication must exist.
class QtAppEvents : public AppEventSource {
 public:
  QtAppEvents();
  ~QtAppEvents() override;
  QtAppEvents(const QtAppEvents&) = delete;
  QtAppEvents& operator=(const QtAppEvents&) = delete;

  /// Nothing to do: a tray application shows no dock icon and no taskbar entry.
  void set_accessory_policy() override {}
  /// Calls handler on the main thread whenever the application state turns active.
  void observe_did_become_active(std::function<void()> handler) override;
  /// Nothing to observe: X11 desktops report no Accessibility change.
  void observe_accessibility_changes(std::function<void()>) override {}
  /// Where an error escaping a handler goes (without one it is logged).
  void set_error_sink(ErrorSink sink) { _errors = std::move(sink); }

 private:
  std::unique_ptr<QObject> _context;  // owns the connections
  ErrorSink _errors;
};

}  // namespace tarnwick::x11
