#pragma once
// Posting user notifications through a notification centre that needs the
// user's permission: read at start-up, asked with the first notice and
// remembered, asked again only while it is undetermined and never after a failed request in the same run,
// every refusal and failure logged with its cause, and nothing at all (one log
// line) where the system cannot deliver for us.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/notification_center.h"

namespace tarnwick {

/// Logged once at start-up when the system cannot deliver notifications for Tarnwick.
inline constexpr char NOTIFICATIONS_UNAVAILABLE[] =
    "Notifications skipped: Tarnwick is not running from its application bundle (no bundle identifier)";

/// Posts notifications once the user's permission is known; main thread only.
class UserNotifier {
 public:
  /// How many notifications wait for the permission's answer at most; older ones are dropped.
  static constexpr std::size_t MAX_WAITING = 8;

  /// A notifier on the given centre, which must outlive it; nothing is asked yet.
  explicit UserNotifier(NotificationCenter& center);

  /// At start-up: reads the permission; never asks (the first notice does).
  void start();
  /// Posts now when permitted, holds it while the answer is pending, drops it when refused.
  void notify(const std::string& title, const std::string& subtitle, const std::string& message);
  /// The permission as last learnt (NOT_DETERMINED before any answer).
  NotificationPermission permission() const { return _permission; }

 private:
  struct Notice {
    std::string title, subtitle, message;
  };
  void read();
  void request();
  void learnt(NotificationPermission permission);
  void post(const Notice& notice);
  void post_waiting();

  NotificationCenter& _center;
  bool _started = false;
  bool _available = false;
  bool _waiting_for_answer = false;
  bool _refusal_logged = false;
  bool _request_failed = false;
  NotificationPermission _permission = NotificationPermission::NOT_DETERMINED;
  std::vector<Notice> _waiting;
};

}  // namespace tarnwick
