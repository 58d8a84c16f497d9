#include "platform/x11/x11_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <utility>

namespace tarnwick::x11 {
namespace {

// How a display is named in an error text.
std::string shown(const X11Connection& connection) {
  const std::string name = connection.name();
  return name.empty() ? "(DISPLAY is not set)" : name;
}

}  // namespace

X11Pointer::X11Pointer(std::string display_name) : _connection(std::move(display_name)) {}

PointerPosition X11Pointer::position() {
  std::lock_guard guard(_lock);
  PointerPosition seen;
  run([&](Display* display) {
    Window root = 0;
    Window child = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int buttons = 0;
    // False only says the pointer is on another screen; its root coordinates
    // are still those that a move on "the pointer's screen" uses.
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &seen.x, &seen.y, &window_x, &window_y,
                  &buttons);
  });
  return seen;
}

void X11Pointer::move_to(PointerPosition target) {
  std::lock_guard guard(_lock);
  run([&](Display* display) {
    if (!_has_xtest) throw std::runtime_error("XTEST extension missing on display " + shown(_connection));
    // Screen -1: the screen the pointer is on; no delay.
    if (XTestFakeMotionEvent(display, -1, target.x, target.y, CurrentTime) == 0) {
      throw std::runtime_error("XTEST refused the move on display " + shown(_connection));
    }
    // A round trip, so that a server that has gone away shows now rather than
    // on some later call, and the move has happened when this returns.
    XSync(display, False);
  });
}

void X11Pointer::run(const std::function<void(Display*)>& request) {
  // A kept connection whose server went away (or was replaced) is found lost
  // only when used; then one fresh connection is tried before giving up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    connect();
    if (!_connection.lost()) request(_connection.display());
    if (!_connection.lost()) return;
    _connection.close();
  }
  throw std::runtime_error("Lost the connection to X display " + shown(_connection));
}

void X11Pointer::connect() {
  if (_connection.display() != nullptr && !_connection.lost()) {
    _connection.open();  // keeps Tarnwick's I/O error handling in place
    return;
  }
  if (!_connection.open()) throw std::runtime_error("Cannot open X display " + shown(_connection));
  // Asked through core Xlib: XTest's own library remembers a missing extension
  // per connection address, which a later connection could inherit. It is
  // therefore never called on a display without XTEST.
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  _has_xtest = XQueryExtension(_connection.display(), "XTEST", &opcode, &event_base, &error_base) != False;
  // On a connection that broke during the call the answer is garbage.
  if (_connection.lost()) _has_xtest = false;
  if (!_has_xtest) return;
  // XTest's library looks the extension up once per connection; done here, on
  // a connection just seen alive, rather than inside the first move.
  int major = 0;
  int minor = 0;
  XTestQueryExtension(_connection.display(), &event_base, &error_base, &major, &minor);
}

}  // namespace tarnwick::x11
