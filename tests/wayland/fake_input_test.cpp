// The nudge through KWin's fake input, against a compositor of the test's
// own (libwayland-server) that offers org_kde_kwin_fake_input and nothing
// else, and records what it is asked: KWin is not run here.
#include <gtest/gtest.h>
#include <wayland-server.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fake-input-server-protocol.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/wayland_input.h"

namespace tarnwick::wayland {
namespace {

// A compositor that runs its loop on a thread of its own and records the
// fake-input requests it handles.
class FakeInputCompositor {
 public:
  explicit FakeInputCompositor(const char* socket) : _display(wl_display_create()) {
    if (wl_display_add_socket(_display, socket) != 0) throw std::runtime_error("cannot listen on the test socket");
    wl_global_create(_display, &org_kde_kwin_fake_input_interface, 4, this, &FakeInputCompositor::bind);
    _loop = std::thread([this] { wl_display_run(_display); });
  }
  ~FakeInputCompositor() {
    wl_display_terminate(_display);
    _loop.join();
    wl_display_destroy(_display);
  }
  FakeInputCompositor(const FakeInputCompositor&) = delete;
  FakeInputCompositor& operator=(const FakeInputCompositor&) = delete;

  /// "authenticate <application>" and "motion <dx> <dy>", in the order handled.
  std::vector<std::string> requests() {
    std::lock_guard guard(_lock);
    return _requests;
  }

 private:
  static FakeInputCompositor& of(wl_resource* resource) {
    return *static_cast<FakeInputCompositor*>(wl_resource_get_user_data(resource));
  }
  void note(std::string request) {
    std::lock_guard guard(_lock);
    _requests.push_back(std::move(request));
  }
  static void bind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    // The struct of handlers shares its name with the interface description.
    static const struct org_kde_kwin_fake_input_interface handlers = {
        [](wl_client*, wl_resource* self, const char* application, const char*) {
          of(self).note(std::string("authenticate ") + application);
        },
        [](wl_client*, wl_resource* self, wl_fixed_t dx, wl_fixed_t dy) {
          of(self).note("motion " + std::to_string(wl_fixed_to_int(dx)) + " " + std::to_string(wl_fixed_to_int(dy)));
        },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_fake_input_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &handlers, data, nullptr);
  }

  wl_display* _display;
  std::thread _loop;
  std::mutex _lock;
  std::vector<std::string> _requests;
};

TEST(KWinFakeInput, IsTheNudgeWhereNoVirtualPointerIsOfferedAndAsksLeaveFirst) {
  FakeInputCompositor compositor("tarnwick-kwin-like");
  EXPECT_EQ(choose_mechanisms(probe_offers("tarnwick-kwin-like")).nudge, Nudge::kde_fake_input);

  std::shared_ptr<CompositorInput> input = make_wayland_input("tarnwick-kwin-like");
  const PointerPosition at = input->position();
  input->move_to({at.x - 1, at.y - 1});
  input->move_to(at);
  EXPECT_EQ(compositor.requests(),
            (std::vector<std::string>{"authenticate Tarnwick", "motion -1 -1", "motion 1 1"}));
  EXPECT_FALSE(input->support().available);  // it offers no idle notification
}

}  // namespace
}  // namespace tarnwick::wayland
