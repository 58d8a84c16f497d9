// The paths no compositor here offers, against a compositor of the test's own
// (libwayland-server, on a thread of its own): KWin's fake input as the nudge,
// and ext-idle-notify as the activity source (Debian 12's sway has only KWin's
// older idle protocol). It implements just enough of both to answer as a real
// compositor does, and records what it is asked.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "activity_simulator.h"
#include "ext-idle-notify-v1-server-protocol.h"
#include "fake-input-client-protocol.h"
#include "fake-input-server-protocol.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/wayland_connection.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_trust.h"

namespace tarnwick::wayland {
namespace {

constexpr double WAIT_LIMIT_SECONDS = 30.0;

// A compositor with a seat, KWin's fake input (every motion is input) and,
// when asked, ext-idle-notify (each notification says "idled" after its
// timeout without input and "resumed" at the next input).
class OwnCompositor {
 public:
  OwnCompositor(const char* socket, bool idle_notify) : _display(wl_display_create()) {
    if (wl_display_add_socket(_display, socket) != 0) throw std::runtime_error("cannot listen on the test socket");
    wl_global_create(_display, &wl_seat_interface, 1, this, &OwnCompositor::bind_seat);
    wl_global_create(_display, &org_kde_kwin_fake_input_interface, 4, this, &OwnCompositor::bind_fake_input);
    if (idle_notify) wl_global_create(_display, &ext_idle_notifier_v1_interface, 1, this, &OwnCompositor::bind_notifier);
    _loop = std::thread([this] { wl_display_run(_display); });
  }
  ~OwnCompositor() {
    wl_display_terminate(_display);
    _loop.join();
    // As a compositor that ends: its clients see their connections close.
    wl_display_destroy_clients(_display);
    wl_display_destroy(_display);
  }
  OwnCompositor(const OwnCompositor&) = delete;
  OwnCompositor& operator=(const OwnCompositor&) = delete;

  /// What it was asked and what it said, in order: "authenticate <app>", "motion <dx> <dy>", "idled", "resumed".
  std::vector<std::string> log() {
    std::lock_guard guard(_lock);
    return _log;
  }
  /// Waits until it has said "idled" `count` times in all.
  void wait_for_idled(int count) {
    std::unique_lock guard(_lock);
    const bool said = _changed.wait_for(guard, std::chrono::duration<double>(WAIT_LIMIT_SECONDS),
                                        [&] { return _idled >= count; });
    ASSERT_TRUE(said) << "the compositor never went idle";
  }

 private:
  struct Notification {
    OwnCompositor* compositor;
    wl_resource* resource;
    wl_event_source* timer;
    int timeout_ms;
    bool idle = false;
  };

  static OwnCompositor& of(wl_resource* resource) {
    return *static_cast<OwnCompositor*>(wl_resource_get_user_data(resource));
  }
  void note(std::string entry) {
    std::lock_guard guard(_lock);
    if (entry == "idled") ++_idled;
    _log.push_back(std::move(entry));
    _changed.notify_all();
  }
  // Input came: every idle notification resumes and counts afresh.
  void input() {
    for (Notification* watch : _notifications) {
      if (watch->idle) {
        watch->idle = false;
        ext_idle_notification_v1_send_resumed(watch->resource);
        note("resumed");
      }
      wl_event_source_timer_update(watch->timer, watch->timeout_ms);
    }
  }

  static void bind_seat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    static const struct wl_seat_interface handlers = {nullptr, nullptr, nullptr, nullptr};
    wl_resource_set_implementation(wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id),
                                   &handlers, data, nullptr);
  }
  static void bind_fake_input(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    // The struct of handlers shares its name with the interface description.
    static const struct org_kde_kwin_fake_input_interface handlers = {
        [](wl_client*, wl_resource* self, const char* application, const char*) {
          of(self).note(std::string("authenticate ") + application);
        },
        [](wl_client*, wl_resource* self, wl_fixed_t dx, wl_fixed_t dy) {
          of(self).note("motion " + std::to_string(wl_fixed_to_int(dx)) + " " + std::to_string(wl_fixed_to_int(dy)));
          of(self).input();
        },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    wl_resource_set_implementation(
        wl_resource_create(client, &org_kde_kwin_fake_input_interface, static_cast<int>(version), id), &handlers, data,
        nullptr);
  }
  static void bind_notifier(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    static const struct ext_idle_notifier_v1_interface handlers = {
        [](wl_client*, wl_resource* self) { wl_resource_destroy(self); },
        [](wl_client* owner, wl_resource* self, std::uint32_t new_id, std::uint32_t timeout, wl_resource*) {
          of(self).watch(owner, new_id, static_cast<int>(timeout));
        }};
    wl_resource_set_implementation(
        wl_resource_create(client, &ext_idle_notifier_v1_interface, static_cast<int>(version), id), &handlers, data,
        nullptr);
  }
  void watch(wl_client* client, std::uint32_t id, int timeout_ms) {
    static const struct ext_idle_notification_v1_interface handlers = {
        [](wl_client*, wl_resource* self) { wl_resource_destroy(self); }};
    auto* watch = new Notification{this, wl_resource_create(client, &ext_idle_notification_v1_interface, 1, id),
                                   nullptr, timeout_ms};
    watch->timer = wl_event_loop_add_timer(
        wl_display_get_event_loop(_display),
        [](void* data) {
          auto* fired = static_cast<Notification*>(data);
          fired->idle = true;
          ext_idle_notification_v1_send_idled(fired->resource);
          fired->compositor->note("idled");
          return 0;
        },
        watch);
    wl_event_source_timer_update(watch->timer, timeout_ms);
    _notifications.push_back(watch);
    wl_resource_set_implementation(watch->resource, &handlers, watch, [](wl_resource* gone) {
      auto* ended = static_cast<Notification*>(wl_resource_get_user_data(gone));
      std::erase(ended->compositor->_notifications, ended);
      wl_event_source_remove(ended->timer);
      delete ended;
    });
  }

  wl_display* _display;
  std::vector<Notification*> _notifications;  // the loop thread's alone
  std::thread _loop;
  std::mutex _lock;
  std::condition_variable _changed;
  std::vector<std::string> _log;
  int _idled = 0;
};

TEST(OwnCompositor, KWinsFakeInputIsTheNudgeWhereNoVirtualPointerIsOfferedAndAsksLeaveFirst) {
  OwnCompositor compositor("tarnwick-kwin-like", false);
  EXPECT_EQ(choose_mechanisms(probe_offers("tarnwick-kwin-like")).nudge, Nudge::kde_fake_input);

  std::shared_ptr<CompositorInput> input = make_wayland_input("tarnwick-kwin-like");
  const PointerPosition at = input->position();
  input->move_to({at.x - 1, at.y - 1});
  input->move_to(at);
  EXPECT_EQ(compositor.log(), (std::vector<std::string>{"authenticate Tarnwick", "motion -1 -1", "motion 1 1"}));
  EXPECT_FALSE(input->support().available);  // it offers no idle notification
}

TEST(OwnCompositor, WithExtIdleNotifyTheNudgeCountsIsNotTheUsersAndAnotherClientsInputIs) {
  OwnCompositor compositor("tarnwick-ext-idle", true);
  EXPECT_EQ(choose_mechanisms(probe_offers("tarnwick-ext-idle")).activity, ActivitySource::ext_idle_notify);

  std::shared_ptr<CompositorInput> input = make_wayland_input("tarnwick-ext-idle");
  ASSERT_TRUE(input->support().available) << input->support().reason;
  const PointerPosition quiet = input->position();
  compositor.wait_for_idled(1);
  EXPECT_GE(input->seconds_since_input(), IDLE_NOTIFICATION_SECONDS);

  ActivitySimulator simulator(input, sleep_seconds, input, monotonic_seconds);
  const NudgeResult nudge = simulator.simulate_micro_movement(quiet);
  EXPECT_EQ(nudge.verdict, NudgeVerdict::COUNTED) << nudge.cause;
  compositor.wait_for_idled(2);
  EXPECT_EQ(input->position(), quiet);

  // Another client's input, the user's as far as Tarnwick can tell.
  WaylandConnection user("tarnwick-ext-idle");
  auto* hand = static_cast<org_kde_kwin_fake_input*>(user.bind(&org_kde_kwin_fake_input_interface, 1));
  ASSERT_NE(hand, nullptr);
  org_kde_kwin_fake_input_pointer_motion(hand, wl_fixed_from_int(5), wl_fixed_from_int(0));
  user.roundtrip();
  EXPECT_EQ(input->seconds_since_input(), 0.0);
  EXPECT_NE(input->position(), quiet);
  org_kde_kwin_fake_input_destroy(hand);
}

TEST(OwnCompositor, TrustFollowsTheCompositorThatIsThereNow) {
  // KWin's fake input counts as a virtual pointer; a compositor that ends
  // leaves Tarnwick untrusted (and the question does not hang); a new one on
  // the same socket is asked afresh.
  WaylandTrust trust("tarnwick-trust");
  EXPECT_FALSE(trust.trusted()) << "no compositor yet";
  auto compositor = std::make_unique<OwnCompositor>("tarnwick-trust", false);
  EXPECT_TRUE(trust.trusted());
  EXPECT_TRUE(trust.trusted_with_options(false));
  compositor.reset();
  EXPECT_FALSE(trust.trusted());
  compositor = std::make_unique<OwnCompositor>("tarnwick-trust", false);
  EXPECT_TRUE(trust.trusted());
}

}  // namespace
}  // namespace tarnwick::wayland
