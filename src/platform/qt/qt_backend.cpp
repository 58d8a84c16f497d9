// The Linux desktop backend: Qt Widgets for everything the user sees, POSIX
// for child processes and the relaunch, an XDG autostart entry for Start at
// Login, and X11 (XTest, XInput 2, the screen saver's idle time) for the
// pointer, the keyboard and whether the server counted each nudge.

#include <QApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/common/packaging.h"
#include "platform/common/posix_process.h"
#include "platform/common/xdg_autostart.h"
#include "platform/common/xdg_folders.h"
#include "platform/platform.h"
#include "platform/qt/qt_about_window.h"
#include "platform/qt/qt_app_events.h"
#include "platform/qt/qt_guard.h"
#include "platform/qt/qt_shell.h"
#include "platform/x11/x11_input_idle.h"
#include "platform/x11/x11_key_tap.h"
#include "platform/x11/x11_pointer.h"
#include "platform/x11/x11_trust.h"

namespace tarnwick {

namespace x11 {

namespace {

/// Qt's application object, named for the desktop before it is created.
std::unique_ptr<QApplication> make_application(int& argc, char** argv) {
  // Without a display Qt would abort; say why instead.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') throw std::runtime_error("no X display to run on (DISPLAY is not set)");
  QCoreApplication::setApplicationName(QStringLiteral("Tarnwick"));
  QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
  auto app = std::make_unique<QApplication>(argc, argv);
  // Tarnwick lives in the tray: closing the About window or an alert never ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

/// What Tarnwick says of itself on a Linux desktop: a tray utility, updated by the package
/// manager, whose pointer control depends on the X11 session rather than on a permission.
PlatformWording linux_wording() {
  PlatformWording words;
  words.about_description = "A discreet tray utility that keeps your login session awake.";
  words.updates_title = "Updates";
  words.updates_message = "Tarnwick is updated by your package manager.";
  words.permission_granted = "Input Control: Available";
  words.permission_missing = "Input Control: Unavailable";
  words.permission_info_title = "Input Control";
  words.permission_info_granted =
      "This X11 session lets Tarnwick nudge the pointer and notice key presses (through the XTEST and "
      "XInput 2 extensions). No permission is needed.";
  words.permission_info_missing =
      "This session does not let Tarnwick nudge the pointer: its display lacks the XTEST or XInput 2 "
      "extension, or it is not an X11 session. Protection cannot work here.";
  return words;
}

/// The backend: owns the Qt application and every facility for the life of the process.
class X11Backend final : public Backend {
 public:
  X11Backend(int argc, char** argv)
      : _argc(argc),
        _app(make_application(_argc, argv)),
        _image(argc, argv),
        _autostart(xdg_autostart_path(), _image.executable_path()),
        _packaging(_image.executable_path()) {
    _platform.shell = &_shell;
    _platform.about = &_about;
    _platform.app_events = &_events;
    _platform.processes = &_processes;
    _platform.process_image = &_image;
    _platform.login_items = &_autostart;
    _platform.packaging = &_packaging;
    _platform.settings_path = xdg_settings_path();
    _platform.updates = nullptr;
    _platform.pointer = std::make_shared<X11Pointer>();
    _platform.input_idle = std::make_shared<X11InputIdle>();
    _platform.key_tap = &_key_tap;
    _platform.accessibility = &_trust;
    _platform.wording = linux_wording();
    _events.set_error_sink(_shell.error_sink());
    watch_key_tap(_key_tap.fd());
    _key_tap.set_attach_listener([this](int fd) { watch_key_tap(fd); });
  }

  Platform& platform() override { return _platform; }

 private:
  /// Key presses arrive on the key tap's own X connection; the main loop reads them as soon as
  /// its descriptor turns readable (and once at once, for events Xlib has already buffered).
  void watch_key_tap(int fd) {
    if (fd < 0) return;
    if (!_key_events || _key_events->socket() != fd) {
      _key_events = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
      QObject::connect(_key_events.get(), &QSocketNotifier::activated, _key_events.get(),
                       [this] { call_guarded([this] { _key_tap.dispatch_pending(); }, _shell.error_sink()); });
    }
    _key_tap.dispatch_pending();
  }

  int _argc;  // QApplication keeps a reference to it
  std::unique_ptr<QApplication> _app;
  QtShell _shell;
  QtAboutWindowFactory _about;
  QtAppEvents _events;
  PosixProcessRunner _processes;
  PosixProcessImage _image;
  XdgAutostartManager _autostart;
  SystemPackaging _packaging;
  X11KeyTap _key_tap;
  X11Trust _trust;
  std::unique_ptr<QSocketNotifier> _key_events;
  Platform _platform;
};

}  // namespace

}  // namespace x11

std::unique_ptr<Backend> make_backend(int argc, char** argv) { return std::make_unique<x11::X11Backend>(argc, argv); }

}  // namespace tarnwick
