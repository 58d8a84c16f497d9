#pragma once
// The system's notification centre as the notifier sees it: whether it can
// deliver for this process at all, the user's permission, and posting. Every
// completion is called on the main thread.

#include <functional>
#include <string>

namespace tarnwick {

/// The user's answer on Tarnwick's notifications, as the system keeps it.
enum class NotificationPermission {
  NOT_DETERMINED,  ///< never asked (or the question failed): asking shows the system's prompt
  DENIED,          ///< the user refused, or turned them off in the system's settings
  AUTHORIZED,      ///< notifications may be shown
};

/// A notification centre that answers asynchronously.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  /// Whether the system delivers notifications for this process (not without a bundle identifier).
  virtual bool available() = 0;
  /// Reads the permission as the system keeps it; never prompts.
  virtual void read_permission(std::function<void(NotificationPermission)> done) = 0;
  /// Asks for the permission (the system prompts only while it is undetermined);
  /// done gets whether it was granted and the cause of a failure ("" when none).
  virtual void request_permission(std::function<void(bool granted, const std::string& error)> done) = 0;
  /// Hands one notification to the system; done gets the cause of a failure ("" when none).
  virtual void post(const std::string& title, const std::string& subtitle, const std::string& message,
                    std::function<void(const std::string& error)> done) = 0;
};

}  // namespace tarnwick
