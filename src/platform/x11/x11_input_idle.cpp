#include "platform/x11/x11_input_idle.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <X11/extensions/sync.h>

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tarnwick::x11 {
namespace {

constexpr char NO_SOURCE[] = "offers neither the MIT-SCREEN-SAVER extension nor the SYNC IDLETIME counter";

// Whether the server offers the extension, asked through core Xlib: an
// extension's own library remembers a missing extension per connection
// address, which a later connection could inherit.
bool has_extension(Display* display, const char* name) {
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  return XQueryExtension(display, name, &opcode, &event_base, &error_base) != False;
}

// The IDLETIME system counter's id, or 0 when the server has none.
XSyncCounter find_idle_counter(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XSyncQueryExtension(display, &event_base, &error_base) || !XSyncInitialize(display, &major, &minor)) return 0;
  int count = 0;
  XSyncSystemCounter* counters = XSyncListSystemCounters(display, &count);
  XSyncCounter found = 0;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(counters[i].name, "IDLETIME") == 0) found = counters[i].counter;
  }
  if (counters != nullptr) XSyncFreeSystemCounterList(counters);
  return found;
}

}  // namespace

X11InputIdle::X11InputIdle(std::string display_name) : _connection(std::move(display_name)) {}

X11InputIdle::~X11InputIdle() = default;

std::string X11InputIdle::shown() const {
  const std::string name = _connection.name();
  return name.empty() ? "(DISPLAY is not set)" : name;
}

InputIdleSupport X11InputIdle::support() {
  std::lock_guard guard(_lock);
  if (!connect()) return {false, "cannot open X display " + shown()};
  if (_source == Source::NONE) return {false, "X display " + shown() + " " + NO_SOURCE};
  return {true, {}};
}

double X11InputIdle::seconds_since_input() {
  std::lock_guard guard(_lock);
  // A kept connection whose server went away is found lost only when used;
  // then one fresh connection is tried before giving up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connect()) throw std::runtime_error("Cannot open X display " + shown());
    if (_source == Source::NONE) throw std::runtime_error("X display " + shown() + " " + NO_SOURCE);
    const double idle_ms = read_idle_ms();
    if (!_connection.lost()) return idle_ms / 1000.0;
    _connection.close();
  }
  throw std::runtime_error("Lost the connection to X display " + shown());
}

std::string X11InputIdle::idle_time_not_reset() const { return "the display server's idle time did not reset"; }

bool X11InputIdle::connect() {
  if (_connection.display() != nullptr && !_connection.lost()) {
    _connection.open();  // keeps Tarnwick's I/O error handling in place
    return true;
  }
  _connection.close();
  if (!_connection.open()) return false;
  Display* display = _connection.display();
  _source = Source::NONE;
  if (has_extension(display, "MIT-SCREEN-SAVER")) {
    _source = Source::SCREEN_SAVER;
  } else if (has_extension(display, "SYNC")) {
    _idle_counter = find_idle_counter(display);
    if (_idle_counter != 0) _source = Source::SYNC_COUNTER;
  }
  // On a connection that broke during the questions the answers are garbage.
  if (_connection.lost()) _source = Source::NONE;
  return true;
}

double X11InputIdle::read_idle_ms() {
  Display* display = _connection.display();
  if (_source == Source::SCREEN_SAVER) {
    XScreenSaverInfo info{};
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), &info) == 0) {
      if (_connection.lost()) return 0.0;
      throw std::runtime_error("X display " + shown() + " did not tell its idle time");
    }
    return static_cast<double>(info.idle);
  }
  XSyncValue value{};
  if (!XSyncQueryCounter(display, _idle_counter, &value)) {
    if (_connection.lost()) return 0.0;
    throw std::runtime_error("X display " + shown() + " did not tell its idle time");
  }
  return static_cast<double>(XSyncValueHigh32(value)) * 4294967296.0 + static_cast<double>(XSyncValueLow32(value));
}

}  // namespace tarnwick::x11
