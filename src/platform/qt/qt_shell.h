#pragma once
// The status-bar shell on Linux desktops, with Qt Widgets: a tray icon
// (StatusNotifierItem where the desktop offers it, an XEmbed tray icon
// otherwise; Qt chooses) whose menu mirrors the core's menu items, the
// countdown title drawn into the tray image and shown in the tooltip, the
// one-second timer, modal alerts and quitting; it also owns the desktop
// notifications, whose fallback is the tray's balloon message.
// Everything runs on the main thread; a QApplication must exist.

#include <QImage>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status_bar_shell.h"
#include "platform/qt/desktop_notifier.h"
#include "platform/qt/qt_guard.h"
#include "platform/qt/tray_host_watch.h"
#include "platform/qt/tray_image.h"

class QAbstractButton;
class QAction;
class QMenu;
class QObject;
class QMessageBox;
class QSystemTrayIcon;

namespace tarnwick::x11 {

/// The tooltip for a title: "Tarnwick", or "Tarnwick — <title>" while a title is shown.
QString tray_tooltip(const std::string& title);

/// The status-bar shell on a Qt tray icon.
class QtShell : public StatusBarShell {
 public:
  /// A shell with no tray icon yet (init_app makes it); a QApplication must exist.
  QtShell();
  ~QtShell() override;
  QtShell(const QtShell&) = delete;
  QtShell& operator=(const QtShell&) = delete;

  /// Makes the tray icon with the first icon, no title and an empty menu, and shows it. Outside
  /// X11 it is made once a StatusNotifierItem host runs (at once when one does).
  void init_app(const ShellAppOptions& layout) override;
  /// Shows the image at this path (or its @2x sibling) as the tray icon; each file is decoded once.
  void set_icon(const std::string& path) override;
  /// Draws the title into the tray image and the tooltip; the empty text shows none.
  void set_title(const std::string& title) override;
  /// Mirrors the rows into the tray menu and follows their title and check changes.
  void set_menu(const std::vector<MenuRow>& rows) override;
  /// A precise Qt timer on the main thread, firing also inside open alerts.
  std::unique_ptr<RepeatingTimer> create_timer(double interval_seconds, std::function<void()> callback) override;
  /// A message box with OK and Cancel buttons, run in its own event loop; open_settings for OK,
  /// cancel for Cancel or a closed box, aborted when abort_modal ended it.
  AlertChoice alert(const std::string& title, const std::string& message, const std::string& ok,
                    const std::string& cancel) override;
  /// A message box with one default OK button; returns once it is closed.
  void alert(const std::string& title, const std::string& message) override;
  /// Ends the innermost running alert, which then answers aborted.
  void abort_modal() override;
  /// A single-shot Qt timer on the main thread; the task runs guarded like a menu callback.
  void call_after(double seconds, std::function<void()> task) override;
  /// Queues the task on the Qt event loop (thread-safe); it runs guarded like a menu callback.
  void post_to_main(std::function<void()> task) override;
  /// Whether a tray shows the icon: on X11 an XEmbed tray or a StatusNotifierItem host, as Qt
  /// sees them; elsewhere a StatusNotifierItem host that the icon was made for.
  bool status_item_shown() override;
  /// Runs the Qt event loop until quit.
  void run() override;
  /// Leaves every running event loop, so run() returns and the program ends.
  void quit() override;

  /// The tray menu (for tests and the desktop integration).
  QMenu* menu() const { return _menu.get(); }
  /// The tray icon, null before init_app (and outside X11 until a tray host runs).
  QSystemTrayIcon* tray() const { return _tray.get(); }
  /// The innermost alert on screen, null when none is.
  QMessageBox* open_alert() const { return _alerts.empty() ? nullptr : _alerts.back(); }
  /// Desktop notifications; the tray's balloon message when no notification service answers.
  NotificationCenter& notifications() { return _notifier; }
  /// Where the errors of the core's callbacks go: logged, and shown through the error notice.
  ErrorSink error_sink();
  /// The current tray image at a size, as the tray draws it.
  QImage tray_image(int size) const;
  /// How often the tray was handed a new icon (once per visible change).
  int tray_updates() const { return _tray_updates; }
  /// How many tray images have been drawn, at whatever size the tray host painted them.
  int tray_renders() const { return _renders->renders; }

 private:
  AlertChoice run_alert(QMessageBox& box, const QAbstractButton* ok);
  void make_tray();
  void refresh_tray();
  const IconImages& icon_image(const std::string& path);
  void fill_menu(QMenu& menu, const std::vector<MenuRow>& rows);

  std::unique_ptr<QObject> _palette_watch;  // redraws the tray when the desktop's colours change
  std::unique_ptr<QMenu> _menu;
  std::unique_ptr<QSystemTrayIcon> _tray;
  std::unique_ptr<StatusNotifierHostWatch> _host_watch;  // outside X11: when to make the tray icon
  std::vector<MenuRow> _rows;            // the mirrored items, kept alive with the menu
  std::vector<QMessageBox*> _alerts;     // running alerts, innermost last
  DesktopNotifier _notifier;
  std::map<std::string, IconImages> _icons;  // every icon file shown so far, decoded once
  std::string _icon_path;
  std::string _title;
  /// What the tray shows now, to tell a real change from a repeat.
  struct Shown {
    std::string icon_path;
    std::string title;
    TrayInk ink;
  };
  std::optional<Shown> _shown;
  std::shared_ptr<TrayRenderCount> _renders = std::make_shared<TrayRenderCount>();
  int _tray_updates = 0;
  bool _template_icon = true;
  bool _quit_item = false;
  ErrorNotice _error_notice;  // how errors of the core's callbacks are shown
};

}  // namespace tarnwick::x11
