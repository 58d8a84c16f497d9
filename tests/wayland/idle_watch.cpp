// The e2e tests' eyes and hand on a Wayland compositor: one idle notification
// per timeout given on the command line, each event printed as it comes
// ("<seconds since the epoch> idle <ms>", "... resumed <ms>"), and a virtual
// pointer (wlroots', else KWin's fake input, which KWin lists only to a program
// a desktop entry names) that moves one step each time a line "move" is read on standard
// input ("<seconds> moved" once the compositor has handled it). "ready" is
// printed once everything is made. Ends when standard input closes or the
// compositor goes away.
//   tarnwick_idle_watch TIMEOUT_MS...
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ext-idle-notify-v1-client-protocol.h"
#include "fake-input-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/wayland/wayland_connection.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

double now() {
  timespec at{};
  clock_gettime(CLOCK_REALTIME, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

struct Watch {
  unsigned timeout_ms;
};

void say(const Watch* watch, const char* what) {
  std::printf("%.3f %s %u\n", now(), what, watch->timeout_ms);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using tarnwick::wayland::WaylandConnection;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TIMEOUT_MS...\n", argv[0]);
    return 2;
  }
  try {
    WaylandConnection connection;
    auto* seat = static_cast<wl_seat*>(connection.bind(&wl_seat_interface, 1));
    auto* notifier = static_cast<ext_idle_notifier_v1*>(connection.bind(&ext_idle_notifier_v1_interface, 1));
    auto* kde = static_cast<org_kde_kwin_idle*>(connection.bind(&org_kde_kwin_idle_interface, 1));
    auto* manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        connection.bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    auto* fake_input = manager != nullptr ? nullptr
                                          : static_cast<org_kde_kwin_fake_input*>(
                                                connection.bind(&org_kde_kwin_fake_input_interface, 1));
    if (seat == nullptr || (notifier == nullptr && kde == nullptr) || (manager == nullptr && fake_input == nullptr)) {
      std::fprintf(stderr,
                   "the compositor lacks a seat, an idle notification, or the wlr virtual pointer and KWin's fake input\n");
      return 1;
    }
    std::vector<Watch> watches;
    for (int i = 1; i < argc; ++i) watches.push_back({static_cast<unsigned>(std::strtoul(argv[i], nullptr, 10))});
    for (Watch& watch : watches) {
      if (notifier != nullptr) {
        static const ext_idle_notification_v1_listener listener = {
            [](void* data, ext_idle_notification_v1*) { say(static_cast<Watch*>(data), "idle"); },
            [](void* data, ext_idle_notification_v1*) { say(static_cast<Watch*>(data), "resumed"); }};
        ext_idle_notification_v1_add_listener(
            ext_idle_notifier_v1_get_idle_notification(notifier, watch.timeout_ms, seat), &listener, &watch);
      } else {
        static const org_kde_kwin_idle_timeout_listener listener = {
            [](void* data, org_kde_kwin_idle_timeout*) { say(static_cast<Watch*>(data), "idle"); },
            [](void* data, org_kde_kwin_idle_timeout*) { say(static_cast<Watch*>(data), "resumed"); }};
        org_kde_kwin_idle_timeout_add_listener(org_kde_kwin_idle_get_idle_timeout(kde, seat, watch.timeout_ms),
                                               &listener, &watch);
      }
    }
    zwlr_virtual_pointer_v1* hand =
        manager != nullptr ? zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat) : nullptr;
    if (fake_input != nullptr) org_kde_kwin_fake_input_authenticate(fake_input, "tarnwick_idle_watch", "the tests' hand");
    connection.roundtrip();
    std::printf("ready\n");
    std::fflush(stdout);

    wl_display* display = connection.display();
    std::string pending;
    int step = 3;
    for (;;) {
      wl_display_flush(display);
      pollfd ready[2] = {{wl_display_get_fd(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
      if (poll(ready, 2, -1) < 0) continue;
      if ((ready[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && wl_display_dispatch(display) < 0) {
        std::fprintf(stderr, "the compositor went away\n");
        return 1;
      }
      if ((ready[1].revents & (POLLIN | POLLHUP)) != 0) {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) return 0;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
          if (pending.compare(0, end, "move") != 0) continue;
          // Back and forth, so the pointer stays on the output.
          const auto ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now() * 1000.0) & 0xffffffffu);
          if (hand != nullptr) {
            zwlr_virtual_pointer_v1_motion(hand, ms, wl_fixed_from_int(step), 0);
            zwlr_virtual_pointer_v1_frame(hand);
          } else {
            org_kde_kwin_fake_input_pointer_motion(fake_input, wl_fixed_from_int(step), 0);
          }
          step = -step;
          connection.roundtrip();
          std::printf("%.3f moved\n", now());
          std::fflush(stdout);
        }
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
