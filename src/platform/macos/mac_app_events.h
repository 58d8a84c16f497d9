#pragma once
// Activation policy, did-become-active and Darwin notifications on AppKit.

#include "platform/app_event_source.h"

namespace tarnwick::macos {

/// Application events from NSNotificationCenter and the Darwin notify centre.
class MacAppEvents final : public AppEventSource {
 public:
  void set_accessory_policy() override;
  void observe_did_become_active(std::function<void()> handler) override;
  /// The Darwin notification "com.apple.accessibility.api", delivered immediately.
  void observe_accessibility_changes(std::function<void()> handler) override;
};

}  // namespace tarnwick::macos
