#include "platform/x11/x11_trust.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <utility>

namespace tarnwick::x11 {
namespace {

// What the server offers of XTEST and XInput 2.2: three round trips. The
// presence questions go through core Xlib, which remembers nothing: the
// extension libraries remember a missing extension per connection address, and
// a later connection at the same address would inherit that answer. Xlib
// answers garbage on a connection that broke during the call, so the
// connection is checked after each one and nothing more is asked once it broke.
X11Offers ask_server(const X11Connection& connection) {
  Display* display = connection.display();
  X11Offers offers;
  offers.reached = true;
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  offers.xtest = XQueryExtension(display, "XTEST", &opcode, &event_base, &error_base);
  if (connection.lost()) return {};
  const bool xinput = XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base);
  if (connection.lost()) return {};
  if (!xinput) return offers;
  int major = 2;
  int minor = 2;
  const bool answered = XIQueryVersion(display, &major, &minor) == Success;
  if (connection.lost()) return {};
  offers.xinput22 = answered && (major > 2 || (major == 2 && minor >= 2));
  return offers;
}

bool allows_input_control(const X11Offers& offers) { return offers.reached && offers.xtest && offers.xinput22; }

// Notices a server that went away without waiting for it: what the server
// has sent is read without blocking, and a closed connection shows as lost.
// Nothing is asked, so this costs no request and no round trip. The events the
// server sends every client unasked (a changed keyboard mapping) are dropped.
void notice_loss(Display* display) {
  while (XEventsQueued(display, QueuedAfterReading) > 0) {
    XEvent event;
    XNextEvent(display, &event);
  }
}

}  // namespace

bool X11DisplayProbe::offers_input_control() {
  // What a server offers cannot change while it runs, so that is learned once
  // per connection; later questions only look, without blocking, whether the
  // server is still there. A server that went away (or was replaced) shows as
  // a lost connection; then one fresh connection is tried, and asked in full,
  // before answering.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool fresh = _connection.display() == nullptr || _connection.lost();
    if (!_connection.open()) return false;
    if (fresh) {
      _offers = allows_input_control(ask_server(_connection));
    } else {
      notice_loss(_connection.display());
    }
    if (!_connection.lost()) return _offers;
    _connection.close();
  }
  return false;
}

X11Offers ask_display(const std::string& display_name) {
  X11Connection connection(display_name);
  if (!connection.open()) return {};
  return ask_server(connection);
}

X11Trust::X11Trust(std::string display_name)
    : _probe(std::make_shared<X11DisplayProbe>(std::move(display_name))) {}

X11Trust::~X11Trust() = default;

// Both trust questions get the same answer: the display's, asked now.
bool X11Trust::trusted_with_options(bool /*prompt*/) { return _probe->offers_input_control(); }

bool X11Trust::trusted() { return _probe->offers_input_control(); }

}  // namespace tarnwick::x11
