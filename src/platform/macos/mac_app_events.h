#pragma once
// Activation policy, did-become-active and Darwin notifications on AppKit.

#include "platform/app_event_source.h"

namespace tarnwick::macos {

/// Application events from NSNotificationCenter and the Darwin notify centre.
class MacAppEvents final : public AppEventSource {
 public:
  void set_accessory_policy() override;
  void observe_did_become_active(std::function<void()> handler) override;
  bool has_system_notifications() const override { return true; }
  void observe_system_notification(const std::string& name, SystemNotificationCallback callback,
                                   int suspension_behavior) override;
};

}  // namespace tarnwick::macos
