// Wayland as a kind of session input, on a private headless sway: chosen
// before X11 where a compositor answers, unless TARNWICK_SESSION says x11;
// its parts all on that compositor, with no key tap (the compositor's idle
// notification counts keys too) and trust read from what the compositor offers.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/common/session_input.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

using tarnwick::testing::ScopedEnv;

TEST(WaylandSessionInput, ChosenBeforeX11WhereACompositorAnswersUnlessTheOverrideSaysX11) {
  const std::array<SessionInputCandidate, 2> candidates = {wayland_session_input(), x11_session_input()};
  // An X display that answers beside the compositor, as under XWayland (with_xvfb.sh gives it).
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run me through with_xvfb.sh and with_sway.sh";
  struct Row {
    const char* session;       // TARNWICK_SESSION (nullptr: unset)
    const char* wayland;       // WAYLAND_DISPLAY (nullptr: the live sway's)
    const char* chosen;        // nullptr: none
  };
  for (const Row& row : {Row{nullptr, nullptr, "wayland"}, Row{"x11", nullptr, "x11"},
                         Row{"wayland", nullptr, "wayland"}, Row{"garbage", nullptr, "wayland"},
                         Row{nullptr, "tarnwick-nobody-listens", "x11"},
                         Row{"wayland", "tarnwick-nobody-listens", nullptr}}) {
    ScopedEnv session("TARNWICK_SESSION", row.session);
    std::optional<ScopedEnv> wayland;
    if (row.wayland != nullptr) wayland.emplace("WAYLAND_DISPLAY", row.wayland);
    const std::string where = std::string("TARNWICK_SESSION=") + (row.session ? row.session : "(unset)") +
                              " WAYLAND_DISPLAY=" + (row.wayland ? row.wayland : "(sway)");
    if (row.chosen == nullptr) {
      // Wayland asked for, and no compositor to run on: neither kind, so the program ends in words.
      EXPECT_THROW(choose_session_input(candidates), std::runtime_error) << where;
    } else {
      EXPECT_STREQ(choose_session_input(candidates).name, row.chosen) << where;
    }
  }
}

TEST(WaylandSessionInput, EveryPartIsOnTheCompositorAndThereIsNoKeyTap) {
  ScopedEnv session("TARNWICK_SESSION", nullptr);
  const SessionInputCandidate wayland = wayland_session_input();
  EXPECT_STREQ(wayland.name, "wayland");
  ASSERT_EQ(wayland.probe(), "");
  const std::unique_ptr<SessionInput> input = wayland.connect();
  ASSERT_TRUE(input);
  EXPECT_EQ(input->key_tap(), nullptr);
  ASSERT_TRUE(input->pointer());
  ASSERT_TRUE(input->input_idle());
  EXPECT_EQ(static_cast<void*>(input->pointer().get()), dynamic_cast<void*>(input->input_idle().get()))
      << "one link to the compositor is both the pointer and the idle time";
  EXPECT_TRUE(input->input_idle()->support().available) << input->input_idle()->support().reason;
  EXPECT_TRUE(input->trust().trusted()) << "sway offers the wlr virtual pointer";
  EXPECT_FALSE(input->trust().has_permission_records());
  EXPECT_EQ(input->event_fd(), -1);
  const std::string line = input->startup_line();
  EXPECT_EQ(line.rfind("Session: wayland (a compositor answers on WAYLAND_DISPLAY=", 0), 0u) << line;
  EXPECT_NE(line.find("; nudge: zwlr_virtual_pointer_v1; activity: org_kde_kwin_idle"), std::string::npos) << line;
  EXPECT_NE(input->input_control_allowed_text(), input->input_control_missing_text());
}

}  // namespace
}  // namespace tarnwick
