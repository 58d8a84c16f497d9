// tarnwick_pointer_watch: prints where the pointer goes, as another client of
// the display sees it. Every pointer motion the server reports (XInput 2 raw
// motion, from real devices and from XTest alike) is followed by a reading of
// the pointer; the pointer is also read every 20 ms, which catches warps
// (XWarpPointer, as xdotool's mousemove does), for which the server reports no
// device motion. Each new position is printed as one line:
//   <wall-clock seconds, millisecond precision> <x> <y>
// The first line is "ready" once the watch is in place. Runs until the display
// goes away or the process is ended.

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool query(Display* display, int& x, int& y) {
  Window root = 0;
  Window child = 0;
  int window_x = 0;
  int window_y = 0;
  unsigned int buttons = 0;
  return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x, &window_y, &buttons) !=
         False;
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tarnwick_pointer_watch: cannot open the display\n");
    return 2;
  }
  int opcode = 0;
  int event_base = 0;
  int error_base = 0;
  int major = 2;
  int minor = 2;
  if (!XQueryExtension(display, "XInputExtension", &opcode, &event_base, &error_base) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    std::fprintf(stderr, "tarnwick_pointer_watch: the display has no XInput 2\n");
    return 2;
  }
  std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
  XISetMask(bits.data(), XI_RawMotion);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  int last_x = 0;
  int last_y = 0;
  query(display, last_x, last_y);
  std::printf("ready\n%.3f %d %d\n", now_seconds(), last_x, last_y);
  std::fflush(stdout);
  pollfd watch{ConnectionNumber(display), POLLIN, 0};
  for (;;) {
    poll(&watch, 1, 20);
    // Raw motion only says that the pointer moved; the reading says where.
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
    int x = 0;
    int y = 0;
    if (!query(display, x, y) || (x == last_x && y == last_y)) continue;
    last_x = x;
    last_y = y;
    std::printf("%.3f %d %d\n", now_seconds(), x, y);
    std::fflush(stdout);
  }
}
