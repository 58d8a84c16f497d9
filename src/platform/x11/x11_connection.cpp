#include "platform/x11/x11_connection.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tarnwick::x11 {
namespace {

// Xlib's I/O error handler is process-wide, and the toolkit installs its own
// that ends the process. Tarnwick installs one that lets its own connections
// live on (their per-connection exit handler marks them lost) and hands every
// other connection to the handler that was in place before. The registry
// below is that process-wide handler's state.
std::mutex registry_lock;
std::vector<Display*> own_displays;
XIOErrorHandler earlier_handler = nullptr;

int on_io_error(Display* display) {
  XIOErrorHandler earlier = nullptr;
  {
    std::lock_guard guard(registry_lock);
    if (std::find(own_displays.begin(), own_displays.end(), display) != own_displays.end()) return 0;
    earlier = earlier_handler;
  }
  // Not ours: whatever the earlier handler does (usually ending the process).
  return earlier != nullptr ? earlier(display) : 0;
}

// Puts Tarnwick's handler in front again; another library may have replaced
// it since, and the one it replaced becomes the one to hand over to.
void assert_io_handler() {
  const XIOErrorHandler before = XSetIOErrorHandler(on_io_error);
  if (before != on_io_error) earlier_handler = before;
}

void register_display(Display* display) {
  std::lock_guard guard(registry_lock);
  own_displays.push_back(display);
  assert_io_handler();
}

void unregister_display(Display* display) {
  std::lock_guard guard(registry_lock);
  // One entry only: a connection opened meanwhile may have the same address.
  const auto found = std::find(own_displays.begin(), own_displays.end(), display);
  if (found != own_displays.end()) own_displays.erase(found);
}

void mark_lost(Display* /*display*/, void* connection_lost) { *static_cast<bool*>(connection_lost) = true; }

}  // namespace

void prepare_xlib_threads() {
  static std::once_flag once;
  std::call_once(once, [] { XInitThreads(); });
}

X11Connection::X11Connection(std::string display_name) : _display_name(std::move(display_name)) {}

X11Connection::~X11Connection() { close(); }

bool X11Connection::open() {
  if (_display != nullptr && !_lost) {
    std::lock_guard guard(registry_lock);
    assert_io_handler();
    return true;
  }
  close();
  prepare_xlib_threads();
  _display = XOpenDisplay(_display_name.empty() ? nullptr : _display_name.c_str());
  if (_display == nullptr) return false;
  _lost = false;
  XSetIOErrorExitHandler(_display, mark_lost, &_lost);
  register_display(_display);
  return true;
}

void X11Connection::close() {
  if (_display == nullptr) return;
  // A lost connection is closed on the thread that found it lost: Xlib keeps
  // it locked for that thread after the failure.
  XCloseDisplay(_display);
  unregister_display(_display);
  _display = nullptr;
  _lost = false;
}

std::string X11Connection::name() const {
  const char* shown = XDisplayName(_display_name.empty() ? nullptr : _display_name.c_str());
  return shown != nullptr ? shown : "";
}

}  // namespace tarnwick::x11
