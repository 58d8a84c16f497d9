#pragma once
// Activation policy, did-become-active, the distributed Accessibility-change
// notification and the reopen event on AppKit.

#include "platform/app_event_source.h"

namespace tarnwick::macos {

/// Application events from NSNotificationCenter, NSDistributedNotificationCenter and the application delegate.
class MacAppEvents final : public AppEventSource {
 public:
  void set_accessory_policy() override;
  void observe_did_become_active(std::function<void()> handler) override;
  /// The distributed notification "com.apple.accessibility.api", delivered immediately.
  void observe_accessibility_changes(std::function<void()> handler) override;
  /// applicationShouldHandleReopen:hasVisibleWindows: of the application delegate (set here).
  void observe_reopen(std::function<void()> handler) override;
};

}  // namespace tarnwick::macos
