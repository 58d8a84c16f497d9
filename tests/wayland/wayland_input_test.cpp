// The Wayland input parts against a real compositor: a private headless sway
// per test (tests/wayland/with_sway.sh). What the compositor counts is watched
// by a client of the test's own, with an idle notification and a virtual
// pointer that plays the user. Every wait is for a compositor event.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <cstring>

#include "activity_simulator.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/session_choice.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_input.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace tarnwick::wayland {
namespace {

// How long a wait may last before the test gives up: a guard against a hung
// compositor, far beyond any wait's own length.
constexpr double WAIT_LIMIT_SECONDS = 30.0;

// The test's own client: an idle notification of its own timeout, and a
// virtual pointer that stands for the user's hand.
class Watcher {
 public:
  explicit Watcher(std::uint32_t timeout_ms) {
    _seat = static_cast<wl_seat*>(_connection.bind(&wl_seat_interface, 1));
    _notifier = static_cast<ext_idle_notifier_v1*>(_connection.bind(&ext_idle_notifier_v1_interface, 1));
    _kde = static_cast<org_kde_kwin_idle*>(_connection.bind(&org_kde_kwin_idle_interface, 1));
    if (_notifier != nullptr) {
      static const ext_idle_notification_v1_listener listener = {
          [](void* data, ext_idle_notification_v1*) { static_cast<Watcher*>(data)->idle = true; },
          [](void* data, ext_idle_notification_v1*) { static_cast<Watcher*>(data)->resumed(); }};
      _notification = ext_idle_notifier_v1_get_idle_notification(_notifier, timeout_ms, _seat);
      ext_idle_notification_v1_add_listener(_notification, &listener, this);
    } else if (_kde != nullptr) {
      static const org_kde_kwin_idle_timeout_listener listener = {
          [](void* data, org_kde_kwin_idle_timeout*) { static_cast<Watcher*>(data)->idle = true; },
          [](void* data, org_kde_kwin_idle_timeout*) { static_cast<Watcher*>(data)->resumed(); }};
      _kde_timeout = org_kde_kwin_idle_get_idle_timeout(_kde, _seat, timeout_ms);
      org_kde_kwin_idle_timeout_add_listener(_kde_timeout, &listener, this);
    }
    _manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
        _connection.bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
    if (_manager != nullptr) _hand = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(_manager, _seat);
    _connection.roundtrip();
  }

  ~Watcher() {
    if (_notification != nullptr) ext_idle_notification_v1_destroy(_notification);
    if (_notifier != nullptr) ext_idle_notifier_v1_destroy(_notifier);
    if (_kde_timeout != nullptr) org_kde_kwin_idle_timeout_release(_kde_timeout);
    if (_kde != nullptr) org_kde_kwin_idle_destroy(_kde);
    if (_hand != nullptr) zwlr_virtual_pointer_v1_destroy(_hand);
    if (_manager != nullptr) zwlr_virtual_pointer_manager_v1_destroy(_manager);
    if (_seat != nullptr) wl_seat_destroy(_seat);
  }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  /// Waits until done() holds, handling the compositor's events as they come.
  void wait_until(const std::function<bool()>& done) {
    wl_display* display = _connection.display();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_LIMIT_SECONDS);
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
      ASSERT_GT(left.count(), 0) << "no compositor event within " << WAIT_LIMIT_SECONDS << " s";
      wl_display_flush(display);
      pollfd ready{wl_display_get_fd(display), POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) > 0) {
        ASSERT_GE(wl_display_dispatch(display), 0);
      }
    }
  }
  /// The compositor has gone idle for this watcher's timeout.
  void wait_for_idle() {
    ASSERT_TRUE(_notification != nullptr || _kde_timeout != nullptr) << "the compositor has no idle notification";
    wait_until([this] { return idle; });
  }
  /// The user's hand moves the pointer; the compositor has handled it on return.
  void move_hand() {
    ASSERT_NE(_hand, nullptr) << "the compositor has no virtual pointer";
    zwlr_virtual_pointer_v1_motion(_hand, 0, wl_fixed_from_int(3), wl_fixed_from_int(0));
    zwlr_virtual_pointer_v1_frame(_hand);
    _connection.roundtrip();
  }

  bool idle = false;
  int resumes = 0;

 private:
  void resumed() {
    idle = false;
    ++resumes;
  }
  WaylandConnection _connection;
  wl_seat* _seat = nullptr;
  ext_idle_notifier_v1* _notifier = nullptr;
  ext_idle_notification_v1* _notification = nullptr;
  org_kde_kwin_idle* _kde = nullptr;
  org_kde_kwin_idle_timeout* _kde_timeout = nullptr;
  zwlr_virtual_pointer_manager_v1* _manager = nullptr;
  zwlr_virtual_pointer_v1* _hand = nullptr;
};

// Longer than the input parts' own notification, so that when the watcher
// hears "idle", the compositor has already told the input parts.
constexpr std::uint32_t WATCHER_TIMEOUT_MS = static_cast<std::uint32_t>(IDLE_NOTIFICATION_SECONDS * 1000) + 500;

TEST(WaylandInput, SwayIsChosenAndOffersTheVirtualPointerAndAnIdleNotification) {
  const SessionChoice choice = choose_session(probe_session());
  EXPECT_EQ(choice.kind, SessionKind::wayland) << choice.why;
  const Mechanisms chosen = choose_mechanisms(probe_offers());
  std::cout << session_line(choice, describe(chosen)) << "\n";
  EXPECT_EQ(chosen.nudge, Nudge::wlr_virtual_pointer);
  EXPECT_NE(chosen.activity, ActivitySource::none);

  // The override wins over a live compositor; a socket nobody listens on is no compositor.
  ASSERT_EQ(setenv("TARNWICK_SESSION", "x11", 1), 0);
  EXPECT_EQ(choose_session(probe_session()).kind, SessionKind::x11);
  ASSERT_EQ(unsetenv("TARNWICK_SESSION"), 0);
  ASSERT_EQ(setenv("WAYLAND_DISPLAY", "tarnwick-nobody-listens", 1), 0);
  EXPECT_EQ(choose_session(probe_session()).kind, SessionKind::x11);
  EXPECT_EQ(choose_mechanisms(probe_offers()).nudge, Nudge::none);
}

TEST(WaylandProbe, ASocketWhoseOwnerNeverAnswersIsNoCompositor) {
  // The kernel accepts connections to a listening socket whose owner never
  // reads: a hung compositor, as the start-up probe meets it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(runtime, nullptr);
  const std::string path = std::string(runtime) + "/tarnwick-silent";
  const int silent = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(silent, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(silent, 4), 0);

  EXPECT_FALSE(compositor_answers("tarnwick-silent", 0.5));
  EXPECT_TRUE(compositor_answers());  // the live one does
  close(silent);
  unlink(path.c_str());
}

TEST(WaylandInput, ANudgeBringsTheCompositorBackFromIdleAndIsNotTakenForTheUser) {
  std::shared_ptr<CompositorInput> input = make_wayland_input();
  ASSERT_TRUE(input->support().available) << input->support().reason;
  const PointerPosition before = input->position();
  Watcher watcher(WATCHER_TIMEOUT_MS);
  watcher.wait_for_idle();
  EXPECT_GE(input->seconds_since_input(), IDLE_NOTIFICATION_SECONDS);

  ActivitySimulator simulator(input, sleep_seconds, input, monotonic_seconds);
  const NudgeResult nudge = simulator.simulate_micro_movement(before);

  EXPECT_EQ(nudge.verdict, NudgeVerdict::COUNTED) << nudge.cause;
  EXPECT_EQ(nudge.sent, before);
  watcher.wait_until([&] { return watcher.resumes == 1; });
  // The compositor goes idle again after the nudge, and nothing of it was the user's.
  watcher.wait_for_idle();
  EXPECT_EQ(input->position(), before);
}

TEST(WaylandInput, TheUsersInputOnAnotherDeviceIsSeenAsActivity) {
  std::shared_ptr<CompositorInput> input = make_wayland_input();
  ASSERT_TRUE(input->support().available) << input->support().reason;
  Watcher watcher(WATCHER_TIMEOUT_MS);
  watcher.wait_for_idle();
  const PointerPosition quiet = input->position();
  EXPECT_EQ(input->position(), quiet);

  watcher.move_hand();
  EXPECT_EQ(input->seconds_since_input(), 0.0);
  EXPECT_NE(input->position(), quiet);
}

}  // namespace
}  // namespace tarnwick::wayland
