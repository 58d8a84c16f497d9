#pragma once
// Application events: the activation policy, the did-become-active
// observation and the system-wide Accessibility-change notification.

#include <functional>
#include <string>

namespace tarnwick {

/// A plain C callback of a system-wide (Darwin) notification: centre, observer, name, object, user info.
using SystemNotificationCallback = void (*)(void* center, void* observer, const void* name, const void* object,
                                            const void* user_info);

/// Observations of application and system events, delivered on the main thread.
class AppEventSource {
 public:
  virtual ~AppEventSource() = default;
  /// Makes the application an accessory: no Dock icon, no application menu.
  virtual void set_accessory_policy() = 0;
  /// Calls handler on the main thread whenever the application becomes active.
  virtual void observe_did_become_active(std::function<void()> handler) = 0;
  /// Whether the platform posts system-wide notifications (such as the Accessibility change).
  virtual bool has_system_notifications() const = 0;
  /// Registers callback for the named system-wide notification with the given suspension behaviour.
  virtual void observe_system_notification(const std::string& name, SystemNotificationCallback callback,
                                           int suspension_behavior) = 0;
};

}  // namespace tarnwick
