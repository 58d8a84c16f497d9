// The Wayland input parts on a compositor that offers nothing they work
// through: a private headless Weston per test (tests/wayland/with_weston.sh),
// which has no virtual pointer, no idle notification and, headless, no seat.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/wayland/mechanisms.h"
#include "platform/wayland/session_choice.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_trust.h"

namespace tarnwick::wayland {
namespace {

TEST(WestonInput, IsAWaylandSessionWhereNothingInjectsAndNothingTellsIdleTime) {
  const SessionChoice choice = choose_session(probe_session());
  EXPECT_EQ(choice.kind, SessionKind::wayland) << choice.why;
  const Mechanisms chosen = choose_mechanisms(probe_offers());
  EXPECT_EQ(chosen.nudge, Nudge::none);
  EXPECT_EQ(chosen.activity, ActivitySource::none);
  WaylandTrust trust;
  EXPECT_FALSE(trust.trusted()) << "nothing here lets Tarnwick move the pointer";
  EXPECT_FALSE(trust.trusted_with_options(true));
}

TEST(WestonInput, TheInputPartsSayWhyTheyCannotNudgeOrCheck) {
  std::shared_ptr<CompositorInput> input = make_wayland_input();
  const InputIdleSupport support = input->support();
  EXPECT_FALSE(support.available);
  EXPECT_EQ(support.reason, "the compositor offers neither ext_idle_notify_v1 nor org_kde_kwin_idle");
  try {
    input->move_to({-1, -1});
    ADD_FAILURE() << "a move without a virtual pointer did not fail";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "the compositor offers no virtual pointer (neither zwlr_virtual_pointer_v1 nor org_kde_kwin_fake_input)");
  }
  // Still connected, and the position stays where it was: no activity is ever seen.
  EXPECT_EQ(input->position(), (PointerPosition{0, 0}));
}

}  // namespace
}  // namespace tarnwick::wayland
