#include "platform/x11/x11_key_tap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <utility>

namespace tarnwick::x11 {
namespace {

// The XInput version whose raw events reach the root window whatever grabs are active.
constexpr int XI_MAJOR = 2;
constexpr int XI_MINOR = 2;

}  // namespace

X11KeyTap::X11KeyTap(std::string display_name) : _connection(std::move(display_name)) { _connection.open(); }

bool X11KeyTap::create(KeyTapHandler handler) {
  if (!handler) return false;
  if (!_connection.open()) return false;
  Display* display = _connection.display();
  // Xlib answers garbage on a connection that broke during a call, so the
  // connection is checked after each one.
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  const bool xinput = XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base);
  int major = XI_MAJOR;
  int minor = XI_MINOR;
  const bool usable = !_connection.lost() && xinput && XIQueryVersion(display, &major, &minor) == Success &&
                      !_connection.lost() && (major > XI_MAJOR || (major == XI_MAJOR && minor >= XI_MINOR));
  if (_connection.lost()) _connection.close();
  if (!usable) return false;
  _xi_opcode = opcode;
  _handler = std::move(handler);
  // Events are selected from the start, so none is missed between creating and
  // enabling; they are only delivered once enabled and attached.
  if (!select_key_presses(true)) return false;
  _created = true;
  return true;
}

void X11KeyTap::enable(bool on) {
  if (!_created) return;
  _enabled = on;
  select_key_presses(on);
}

void X11KeyTap::attach() {
  if (!_created) return;
  _attached = true;
  if (_on_attach) _on_attach(fd());
}

int X11KeyTap::fd() const {
  Display* display = _connection.display();
  return display != nullptr && !_connection.lost() ? ConnectionNumber(display) : -1;
}

void X11KeyTap::dispatch_pending() {
  Display* display = _connection.display();
  if (display == nullptr || _connection.lost()) return;
  while (!_connection.lost() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    // The type alone tells a key press; its data (which key) is never fetched.
    const XGenericEventCookie& cookie = event.xcookie;
    const bool key_press =
        cookie.type == GenericEvent && cookie.extension == _xi_opcode && cookie.evtype == XI_RawKeyPress;
    if (key_press && _enabled && _attached) _handler(KeyTapEvent::key_down);
  }
  if (_connection.lost()) _connection.close();
}

bool X11KeyTap::select_key_presses(bool on) {
  Display* display = _connection.display();
  if (display == nullptr || _connection.lost()) return false;
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  if (on) XISetMask(bits.data(), XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  // Flush only: a round trip here would read events into Xlib's queue, where
  // the event loop's watch on fd() would not see them.
  XFlush(display);
  if (_connection.lost()) {
    _connection.close();
    return false;
  }
  return true;
}

}  // namespace tarnwick::x11
