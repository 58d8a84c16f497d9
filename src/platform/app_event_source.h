#pragma once
// Application events: the activation policy, the application becoming active,
// the system's report that Accessibility permissions changed, and the user
// opening the running application again.

#include <functional>

namespace tarnwick {

/// Observations of application and system events, delivered on the main thread.
class AppEventSource {
 public:
  virtual ~AppEventSource() = default;
  /// Makes the application an accessory: no Dock icon, no application menu.
  virtual void set_accessory_policy() = 0;
  /// Calls handler on the main thread whenever the application becomes active.
  virtual void observe_did_become_active(std::function<void()> handler) = 0;
  /// Calls handler on the main thread (also while a modal alert runs) whenever the system reports
  /// that Accessibility permissions changed; where the system reports no such change, never.
  virtual void observe_accessibility_changes(std::function<void()> handler) = 0;
  /// Calls handler on the main thread whenever the user opens Tarnwick again while it runs (macOS:
  /// a second open from Finder, which reaches the running copy instead of starting another);
  /// where the system tells no such thing, never.
  virtual void observe_reopen(std::function<void()> handler) { (void)handler; }
};

}  // namespace tarnwick
