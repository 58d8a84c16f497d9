#pragma once
// User notifications on Linux desktops: org.freedesktop.Notifications.Notify
// on the session bus, sent without waiting. When no notification service
// answers (no session bus, or nobody owns the name), the notice goes to a
// fallback instead, such as the tray icon's own balloon message.

#include <QDBusConnection>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "platform/notification_center.h"

class QObject;

namespace tarnwick::x11 {

/// Application name that notification servers show and group by.
inline constexpr char NOTIFY_APP_NAME[] = "Tarnwick";

/// The notification body: the subtitle on the first line and the message on the second
/// (the message alone when the subtitle is empty).
QString notification_body(const QString& subtitle, const QString& message);

/// Posts notifications to the desktop's notification service. As a notification centre it is
/// always available and always allowed: the desktop asks the user nothing.
class DesktopNotifier final : public NotificationCenter {
 public:
  /// Called with the summary and the body when the service cannot take a notification.
  using Fallback = std::function<void(const QString& summary, const QString& body)>;

  /// A notifier on the given bus (the session bus unless told), with a fallback for when nobody answers.
  explicit DesktopNotifier(Fallback fallback, QDBusConnection bus = QDBusConnection::sessionBus());
  ~DesktopNotifier() override;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  /// Sends the notification (summary = title) and returns at once; the fallback runs from the
  /// event loop when the call fails, or at once when there is no bus.
  void post(const QString& title, const QString& subtitle, const QString& message);

  /// True: a desktop without a notification service still gets the fallback.
  bool available() override { return true; }
  /// Always AUTHORIZED.
  void read_permission(std::function<void(NotificationPermission)> done) override;
  /// Granted at once; nothing is shown.
  void request_permission(std::function<void(bool granted, const std::string& error)> done) override;
  /// Posts as above; done gets "" at once (a failure is the fallback's to show).
  void post(const std::string& title, const std::string& subtitle, const std::string& message,
            std::function<void(const std::string& error)> done) override;

 private:
  Fallback _fallback;
  QDBusConnection _bus;
  std::unique_ptr<QObject> _replies;  // parent of the pending calls' watchers
};

}  // namespace tarnwick::x11
