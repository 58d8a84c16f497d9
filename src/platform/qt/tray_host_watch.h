#pragma once
// Whether a StatusNotifierItem host runs on the session bus: the watcher
// (org.kde.StatusNotifierWatcher) owns its name and says that a host has
// registered with it. Followed from the bus's own signals (the name's owner
// changing, a host registering or leaving); nothing is asked on a timer.
// Main thread only; a Qt event loop delivers the answers.

#include <QDBusConnection>
#include <functional>
#include <memory>

class QDBusServiceWatcher;
class QObject;
class QTimer;

namespace tarnwick::x11 {

/// The watcher's bus name, which is also the name of its interface.
inline constexpr char STATUS_NOTIFIER_WATCHER[] = "org.kde.StatusNotifierWatcher";

/// Follows whether a StatusNotifierItem host runs.
class StatusNotifierHostWatch {
 public:
  /// Called on the main thread each time the answer changes.
  using Changed = std::function<void(bool hosted)>;

  /// Starts following at once; the first answer comes from the event loop (none without a bus).
  StatusNotifierHostWatch(QDBusConnection bus, Changed changed);
  ~StatusNotifierHostWatch();
  StatusNotifierHostWatch(const StatusNotifierHostWatch&) = delete;
  StatusNotifierHostWatch& operator=(const StatusNotifierHostWatch&) = delete;

  /// Whether a host runs, as last learnt (false until the first answer).
  bool hosted() const { return _hosted; }

 private:
  void ask();
  void learnt(bool hosted);

  QDBusConnection _bus;
  Changed _changed;
  std::unique_ptr<QObject> _replies;               // parent of the pending questions' watchers
  std::unique_ptr<QDBusServiceWatcher> _owner;     // the watcher's name coming and going
  std::unique_ptr<QTimer> _ask_soon;               // the watcher's signals start it (a slot without moc)
  unsigned long _asked = 0;                        // questions sent; an answer to an older one is dropped
  bool _hosted = false;
};

}  // namespace tarnwick::x11
