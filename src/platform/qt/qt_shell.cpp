#include "platform/qt/qt_shell.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/shell_errors.h"
#include "platform/qt/qt_guard.h"

namespace tarnwick::x11 {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

/// A title as menu text: a literal ampersand must not become a keyboard mnemonic.
QString menu_text(const std::string& title) { return qs(title).replace("&", "&&"); }

/// The check mark shows exactly while the item's state is on, as in a menu-bar menu: an item
/// that is off draws no empty box.
void mirror_item(QAction& action, const MenuItem& item) {
  const QString text = menu_text(item.title());
  if (action.text() != text) action.setText(text);
  if (action.isCheckable() != item.state()) action.setCheckable(item.state());
  if (action.isChecked() != item.state()) action.setChecked(item.state());
}

/// A key equivalent as a shortcut: the letter with the desktop's command modifier (Ctrl+Q for "q").
QKeySequence shortcut_for(const std::string& key) {
  if (key.empty()) return {};
  return QKeySequence(QStringLiteral("Ctrl+") + qs(key).toUpper());
}

/// The Qt repeating timer behind RepeatingTimer.
class QtTimer final : public RepeatingTimer {
 public:
  QtTimer(double interval_seconds, std::function<void()> callback, ErrorSink errors) {
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(std::max(1, static_cast<int>(std::lround(interval_seconds * 1000.0))));
    QObject::connect(&_timer, &QTimer::timeout, &_timer, [callback = std::move(callback), errors = std::move(errors)] {
      if (callback) call_guarded(callback, errors);
    });
  }
  void start() override { _timer.start(); }

 private:
  QTimer _timer;
};

/// Calls back when the application's palette changes (a switch between light and dark).
class PaletteWatch final : public QObject {
 public:
  explicit PaletteWatch(std::function<void()> changed) : _changed(std::move(changed)) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) _changed();
    return false;
  }

 private:
  std::function<void()> _changed;
};

}  // namespace

QString tray_tooltip(const std::string& title) {
  const QString name = NOTIFY_APP_NAME;
  if (title.empty()) return name;
  return name + QString::fromUtf8(" \u2014 ") + qs(title);
}

QtShell::QtShell()
    : _menu(std::make_unique<QMenu>()),
      _notifier([this](const QString& summary, const QString& body) {
        if (_tray) _tray->showMessage(summary, body);
      }) {
  _palette_watch = std::make_unique<PaletteWatch>([this] { refresh_tray(); });
}

QtShell::~QtShell() {
  // The tray refers to the menu; it goes first.
  _host_watch.reset();
  _tray.reset();
}

void QtShell::init_app(const ShellAppOptions& options) {
  _template_icon = options.template_icon;
  _quit_item = options.quit_item;
  _error_notice = options.error_notice;
  if (!options.name.empty()) QGuiApplication::setApplicationDisplayName(qs(options.name));
  _icon_path = options.icon;
  _title.clear();
  _host_watch.reset();
  _tray.reset();
  // Qt settles how it shows tray icons once, when the first one is made: as a StatusNotifierItem
  // if a host runs then, else as an XEmbed icon, which only an X11 session can show (and shows
  // once an XEmbed tray starts). Elsewhere the icon is made once a host runs, so that a tray
  // started after Tarnwick shows it too.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    make_tray();
    return;
  }
  _host_watch = std::make_unique<StatusNotifierHostWatch>(QDBusConnection::sessionBus(), [this](bool hosted) {
    if (hosted && !_tray) make_tray();
  });
}

void QtShell::make_tray() {
  _shown.reset();
  _tray = std::make_unique<QSystemTrayIcon>();
  _tray->setContextMenu(_menu.get());
  // A plain click opens the menu too, as a click on a menu-bar status item does.
  QObject::connect(_tray.get(), &QSystemTrayIcon::activated, _menu.get(),
                   [menu = _menu.get()](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger) menu->popup(QCursor::pos());
                   });
  refresh_tray();
  _tray->show();
}

bool QtShell::status_item_shown() {
  if (_host_watch) return _tray && _host_watch->hosted();
  return _tray && QSystemTrayIcon::isSystemTrayAvailable();
}

void QtShell::set_icon(const std::string& path) {
  _icon_path = path;
  refresh_tray();
}

void QtShell::set_title(const std::string& title) {
  _title = title;
  refresh_tray();
}

const IconImages& QtShell::icon_image(const std::string& path) {
  auto [entry, added] = _icons.try_emplace(path);
  if (added) entry->second = load_icon_image(qs(path));
  return entry->second;
}

// The core refreshes the status every second and sets the icon and the title
// each time; the tray is handed a new icon only when what it shows changes.
// The icon draws itself lazily at the size the tray host paints it, so a
// change of icon and title in one refresh is drawn once.
void QtShell::refresh_tray() {
  if (!_tray) return;
  const TrayInk ink = palette_ink();
  if (_shown && _shown->icon_path == _icon_path && _shown->title == _title && _shown->ink == ink) return;
  _tray->setIcon(make_tray_icon({icon_image(_icon_path), _template_icon, qs(_title), ink}, _renders));
  const QString tooltip = tray_tooltip(_title);
  if (_tray->toolTip() != tooltip) _tray->setToolTip(tooltip);
  _shown = Shown{_icon_path, _title, ink};
  ++_tray_updates;
}

QImage QtShell::tray_image(int size) const {
  const auto found = _icons.find(_icon_path);
  const IconImages icon = found != _icons.end() ? found->second : load_icon_image(qs(_icon_path));
  return render_tray_image(icon, _template_icon, qs(_title), size, palette_ink());
}

void QtShell::set_menu(const std::vector<MenuRow>& rows) {
  _rows = rows;
  _menu->clear();
  fill_menu(*_menu, rows);
  if (_quit_item) {
    if (!rows.empty()) _menu->addSeparator();
    QAction* quit_action = _menu->addAction(QStringLiteral("Quit"));
    quit_action->setShortcut(shortcut_for("q"));
    quit_action->setShortcutVisibleInContextMenu(true);
    QObject::connect(quit_action, &QAction::triggered, quit_action, [this] { quit(); });
  }
}

void QtShell::fill_menu(QMenu& menu, const std::vector<MenuRow>& rows) {
  for (const MenuRow& row : rows) {
    if (!row) {
      menu.addSeparator();
      continue;
    }
    if (!row->submenu().empty()) {
      QMenu* submenu = menu.addMenu(menu_text(row->title()));
      fill_menu(*submenu, row->submenu());
      row->set_observer([action = QPointer<QAction>(submenu->menuAction())](const MenuItem& item) {
        if (action) action->setText(menu_text(item.title()));
      });
      continue;
    }
    QAction* action = menu.addAction(QString());
    mirror_item(*action, *row);
    if (!row->key_equivalent().empty()) {
      action->setShortcut(shortcut_for(row->key_equivalent()));
      action->setShortcutVisibleInContextMenu(true);
    }
    row->set_observer([mirrored = QPointer<QAction>(action)](const MenuItem& item) {
      if (mirrored) mirror_item(*mirrored, item);
    });
    QObject::connect(action, &QAction::triggered, action, [this, item = row, mirrored = QPointer<QAction>(action)] {
      call_guarded([&] { item->choose(); }, error_sink());
      // Qt flips a checkable action by itself; the item's own state is what shows.
      if (mirrored) mirror_item(*mirrored, *item);
    });
  }
}

std::unique_ptr<RepeatingTimer> QtShell::create_timer(double interval_seconds, std::function<void()> callback) {
  return std::make_unique<QtTimer>(interval_seconds, std::move(callback), error_sink());
}

ErrorSink QtShell::error_sink() {
  return [this](const std::string& what) { report_shell_error(_error_notice, what); };
}

namespace {

/// The result code abort_modal ends a message box with: no button's code.
constexpr int ABORTED_CODE = -1001;

/// A message box with the alert's title in bold above the message, floating above other windows.
void prepare_box(QMessageBox& box, const std::string& title, const std::string& message) {
  box.setWindowTitle(NOTIFY_APP_NAME);
  box.setIcon(QMessageBox::Information);
  box.setTextFormat(Qt::PlainText);
  box.setText(qs(title));
  box.setInformativeText(qs(message));
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  if (auto* info = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
    info->setTextFormat(Qt::PlainText);
  }
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
}

}  // namespace

AlertChoice QtShell::alert(const std::string& title, const std::string& message, const std::string& ok,
                           const std::string& cancel) {
  QMessageBox box;
  prepare_box(box, title, message);
  QPushButton* ok_button = box.addButton(qs(ok), QMessageBox::AcceptRole);
  QPushButton* cancel_button = box.addButton(qs(cancel), QMessageBox::RejectRole);
  box.setDefaultButton(ok_button);
  box.setEscapeButton(cancel_button);
  return run_alert(box, ok_button);
}

void QtShell::alert(const std::string& title, const std::string& message) {
  QMessageBox box;
  prepare_box(box, title, message);
  QPushButton* ok_button = box.addButton(QMessageBox::Ok);
  box.setDefaultButton(ok_button);
  run_alert(box, ok_button);
}

AlertChoice QtShell::run_alert(QMessageBox& box, const QAbstractButton* ok) {
  _alerts.push_back(&box);
  box.show();
  box.raise();
  box.activateWindow();
  const int code = box.exec();
  _alerts.erase(std::find(_alerts.begin(), _alerts.end(), &box));
  if (box.clickedButton() == ok && ok != nullptr) return AlertChoice::open_settings;
  if (box.clickedButton() == nullptr && code == ABORTED_CODE) return AlertChoice::aborted;
  return AlertChoice::cancel;
}

void QtShell::abort_modal() {
  if (!_alerts.empty()) _alerts.back()->done(ABORTED_CODE);
}

void QtShell::call_after(double seconds, std::function<void()> task) {
  QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000.0)), Qt::PreciseTimer, qApp,
                     [task = std::move(task), errors = error_sink()] { call_guarded(task, errors); });
}

void QtShell::post_to_main(std::function<void()> task) {
  QMetaObject::invokeMethod(
      qApp, [task = std::move(task), errors = error_sink()] { call_guarded(task, errors); }, Qt::QueuedConnection);
}

void QtShell::run() { QApplication::exec(); }

void QtShell::quit() { QCoreApplication::exit(0); }

}  // namespace tarnwick::x11
