#include "platform/qt/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include "platform/qt/qt_guard.h"

namespace tarnwick::x11 {

namespace {

constexpr char SERVICE[] = "org.freedesktop.Notifications";
constexpr char PATH[] = "/org/freedesktop/Notifications";
constexpr char INTERFACE[] = "org.freedesktop.Notifications";

/// Expiry chosen by the server.
constexpr int DEFAULT_TIMEOUT = -1;

}  // namespace

QString notification_body(const QString& subtitle, const QString& message) {
  if (subtitle.isEmpty()) return message;
  if (message.isEmpty()) return subtitle;
  return subtitle + "\n" + message;
}

DesktopNotifier::DesktopNotifier(Fallback fallback, QDBusConnection bus)
    : _fallback(std::move(fallback)), _bus(std::move(bus)), _replies(std::make_unique<QObject>()) {}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::post(const QString& title, const QString& subtitle, const QString& message) {
  const QString body = notification_body(subtitle, message);
  if (!_bus.isConnected()) {
    if (_fallback) _fallback(title, body);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, "Notify");
  QVariantMap hints;
  hints.insert("desktop-entry", QStringLiteral("tarnwick"));
  call << QString(NOTIFY_APP_NAME) << 0u << QString() << title << body << QStringList() << hints
       << DEFAULT_TIMEOUT;
  auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call), _replies.get());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fallback = _fallback, title, body](QDBusPendingCallWatcher* done) {
                     done->deleteLater();
                     if (!done->isError() || !fallback) return;
                     call_guarded([&] { fallback(title, body); });
                   });
}

void DesktopNotifier::read_permission(std::function<void(NotificationPermission)> done) {
  done(NotificationPermission::AUTHORIZED);
}

void DesktopNotifier::request_permission(std::function<void(bool granted, const std::string& error)> done) {
  done(true, "");
}

void DesktopNotifier::post(const std::string& title, const std::string& subtitle, const std::string& message,
                           std::function<void(const std::string& error)> done) {
  post(QString::fromStdString(title), QString::fromStdString(subtitle), QString::fromStdString(message));
  done("");
}

}  // namespace tarnwick::x11
