#include "platform/qt/tray_host_watch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QObject>
#include <QTimer>

namespace tarnwick::x11 {

namespace {

constexpr char WATCHER_PATH[] = "/StatusNotifierWatcher";
constexpr char HOST_PROPERTY[] = "IsStatusNotifierHostRegistered";
/// How long a question to the watcher may go unanswered (a hung watcher is no host).
constexpr int ASK_TIMEOUT_MS = 5000;

}  // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QDBusConnection bus, Changed changed)
    : _bus(std::move(bus)),
      _changed(std::move(changed)),
      _replies(std::make_unique<QObject>()),
      _owner(std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(STATUS_NOTIFIER_WATCHER), _bus,
                                                   QDBusServiceWatcher::WatchForOwnerChange)),
      _ask_soon(std::make_unique<QTimer>()) {
  if (!_bus.isConnected()) return;
  _ask_soon->setSingleShot(true);
  _ask_soon->setInterval(0);
  QObject::connect(_ask_soon.get(), &QTimer::timeout, _ask_soon.get(), [this] { ask(); });
  // A new owner is a new watcher: ask it. A name without owner is no host.
  QObject::connect(_owner.get(), &QDBusServiceWatcher::serviceOwnerChanged, _owner.get(),
                   [this](const QString&, const QString&, const QString& owner) {
                     if (owner.isEmpty()) {
                       ++_asked;  // an answer still on its way is from the watcher that left
                       learnt(false);
                     } else {
                       ask();
                     }
                   });
  // Hosts registering and leaving: the watcher's signals start the timer through its start()
  // slot (Tarnwick's Qt code has no meta-objects of its own), and the timer asks again.
  const QString watcher = QString::fromLatin1(STATUS_NOTIFIER_WATCHER);
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    _bus.connect(watcher, QString::fromLatin1(WATCHER_PATH), watcher, QString::fromLatin1(signal), _ask_soon.get(),
                 SLOT(start()));
  ask();
}

StatusNotifierHostWatch::~StatusNotifierHostWatch() {
  if (!_bus.isConnected()) return;
  const QString watcher = QString::fromLatin1(STATUS_NOTIFIER_WATCHER);
  for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
    _bus.disconnect(watcher, QString::fromLatin1(WATCHER_PATH), watcher, QString::fromLatin1(signal),
                    _ask_soon.get(), SLOT(start()));
}

void StatusNotifierHostWatch::ask() {
  QDBusMessage question = QDBusMessage::createMethodCall(
      QString::fromLatin1(STATUS_NOTIFIER_WATCHER), QString::fromLatin1(WATCHER_PATH),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  question << QString::fromLatin1(STATUS_NOTIFIER_WATCHER) << QString::fromLatin1(HOST_PROPERTY);
  const unsigned long number = ++_asked;
  auto* pending = new QDBusPendingCallWatcher(_bus.asyncCall(question, ASK_TIMEOUT_MS), _replies.get());
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, pending,
                   [this, number](QDBusPendingCallWatcher* call) {
                     call->deleteLater();
                     if (number != _asked) return;
                     const QDBusPendingReply<QDBusVariant> reply = *call;
                     // No watcher, an error or a strange answer: no host.
                     learnt(!reply.isError() && reply.value().variant().toBool());
                   });
}

void StatusNotifierHostWatch::learnt(bool hosted) {
  if (hosted == _hosted) return;
  _hosted = hosted;
  if (_changed) _changed(hosted);
}

}  // namespace tarnwick::x11
