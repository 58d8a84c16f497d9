#pragma once
// The user notification centre (UserNotifications) behind the notifier's seam.

#include <memory>

#include "platform/notification_center.h"

namespace tarnwick::macos {

/// UNUserNotificationCenter, touched only when the process has a bundle
/// identifier (outside a bundle asking for it raises); completions reach the
/// notifier on the main queue. Banners show also while Tarnwick is active.
class MacNotificationCenter final : public NotificationCenter {
 public:
  MacNotificationCenter();
  ~MacNotificationCenter() override;
  bool available() override;
  void read_permission(std::function<void(NotificationPermission)> done) override;
  void request_permission(std::function<void(bool granted, const std::string& error)> done) override;
  void post(const std::string& title, const std::string& subtitle, const std::string& message,
            std::function<void(const std::string& error)> done) override;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace tarnwick::macos
