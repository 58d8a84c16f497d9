// The Linux backend's choice of session and the Wayland mechanisms' order of preference.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/wayland/mechanisms.h"
#include "platform/wayland/session_choice.h"

namespace tarnwick::wayland {
namespace {

struct SessionRow {
  const char* name;
  std::optional<std::string> override_value;
  std::string wayland_display;
  bool compositor_answers;
  SessionKind kind;
  const char* why;
};

class SessionChoiceTable : public ::testing::TestWithParam<SessionRow> {};

TEST_P(SessionChoiceTable, PicksTheSessionAndSaysWhy) {
  const SessionRow& row = GetParam();
  const SessionChoice choice = choose_session({row.override_value, row.wayland_display, row.compositor_answers});
  EXPECT_EQ(session_name(choice.kind), std::string(session_name(row.kind)));
  EXPECT_EQ(choice.why, row.why);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionChoiceTable,
    ::testing::Values(
        SessionRow{"live_compositor", std::nullopt, "wayland-1", true, SessionKind::wayland,
                   "a compositor answers on WAYLAND_DISPLAY=wayland-1"},
        SessionRow{"stale_socket", std::nullopt, "wayland-1", false, SessionKind::x11,
                   "no compositor answers on WAYLAND_DISPLAY=wayland-1"},
        SessionRow{"no_wayland_display", std::nullopt, "", false, SessionKind::x11, "WAYLAND_DISPLAY is not set"},
        SessionRow{"forced_x11_on_wayland", "x11", "wayland-1", true, SessionKind::x11, "TARNWICK_SESSION=x11"},
        SessionRow{"forced_wayland", "wayland", "wayland-1", true, SessionKind::wayland, "TARNWICK_SESSION=wayland"},
        SessionRow{"forced_wayland_without_compositor", "wayland", "wayland-9", false, SessionKind::wayland,
                   "TARNWICK_SESSION=wayland, but no compositor answers on wayland-9"},
        SessionRow{"forced_wayland_without_display", "wayland", "", false, SessionKind::wayland,
                   "TARNWICK_SESSION=wayland, but WAYLAND_DISPLAY is not set"},
        SessionRow{"unknown_override_is_ignored", "Wayland", "wayland-1", true, SessionKind::wayland,
                   "a compositor answers on WAYLAND_DISPLAY=wayland-1; TARNWICK_SESSION=\"Wayland\" is neither x11 "
                   "nor wayland and is ignored"},
        SessionRow{"empty_override_is_ignored", "", "", false, SessionKind::x11,
                   "WAYLAND_DISPLAY is not set; TARNWICK_SESSION=\"\" is neither x11 nor wayland and is ignored"}),
    [](const ::testing::TestParamInfo<SessionRow>& row) { return std::string(row.param.name); });

TEST(SessionChoice, TheStartUpLineNamesTheSessionWhyAndOnWaylandTheMechanisms) {
  const SessionChoice wayland = choose_session({std::nullopt, "wayland-1", true});
  EXPECT_EQ(session_line(wayland, "nudge: zwlr_virtual_pointer_v1; activity: org_kde_kwin_idle"),
            "Session: wayland (a compositor answers on WAYLAND_DISPLAY=wayland-1); "
            "nudge: zwlr_virtual_pointer_v1; activity: org_kde_kwin_idle");
  const SessionChoice x11 = choose_session({std::nullopt, "", false});
  EXPECT_EQ(session_line(x11, "nudge: none; activity: none"), "Session: x11 (WAYLAND_DISPLAY is not set)");
}

struct MechanismRow {
  const char* name;
  Offers offers;
  const char* line;
};

class MechanismTable : public ::testing::TestWithParam<MechanismRow> {};

TEST_P(MechanismTable, TakesTheFirstOfferInOrderOfPreference) {
  EXPECT_EQ(describe(choose_mechanisms(GetParam().offers)), GetParam().line);
}

Offers with(void (*set)(Offers&)) {
  Offers offers;
  set(offers);
  return offers;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MechanismTable,
    ::testing::Values(
        // Debian 12's sway: the virtual pointer and KWin's idle protocol.
        MechanismRow{"sway", with([](Offers& o) { o.wlr_virtual_pointer = o.kde_idle = true; }),
                     "nudge: zwlr_virtual_pointer_v1; activity: org_kde_kwin_idle"},
        MechanismRow{"everything", with([](Offers& o) { o = {true, true, true, true, true, true, true, true}; }),
                     "nudge: zwlr_virtual_pointer_v1; activity: ext_idle_notify_v1"},
        MechanismRow{"kwin", with([](Offers& o) { o.kde_fake_input = o.remote_desktop_portal = o.ext_idle_notify = o.kde_idle = true; }),
                     "nudge: org_kde_kwin_fake_input; activity: ext_idle_notify_v1"},
        MechanismRow{"gnome", with([](Offers& o) {
                       o.remote_desktop_portal = o.inhibit_portal = o.screensaver_inhibit = o.mutter_idle_monitor = true;
                     }),
                     "nudge: RemoteDesktop portal; activity: org.gnome.Mutter.IdleMonitor"},
        // KDE where KWin lists no fake input (a program no installed desktop entry names): its
        // portal's RemoteDesktop is there, but only Mutter's idle monitor is wired beside it.
        MechanismRow{"kwin_without_fake_input", with([](Offers& o) {
                       o.remote_desktop_portal = o.inhibit_portal = o.screensaver_inhibit = o.ext_idle_notify = o.kde_idle = true;
                     }),
                     "nudge: idle inhibit (org.freedesktop.portal.Inhibit); activity: ext_idle_notify_v1"},
        MechanismRow{"kwin_without_fake_input_or_inhibit", with([](Offers& o) { o.remote_desktop_portal = o.ext_idle_notify = true; }),
                     "nudge: none; activity: ext_idle_notify_v1"},
        MechanismRow{"inhibit_portal", with([](Offers& o) { o.inhibit_portal = o.screensaver_inhibit = true; }),
                     "nudge: idle inhibit (org.freedesktop.portal.Inhibit); activity: none"},
        MechanismRow{"screensaver_only", with([](Offers& o) { o.screensaver_inhibit = true; }),
                     "nudge: idle inhibit (org.freedesktop.ScreenSaver); activity: none"},
        // Weston: neither injection nor idle protocols nor a bus service.
        MechanismRow{"nothing", Offers{}, "nudge: none; activity: none"}),
    [](const ::testing::TestParamInfo<MechanismRow>& row) { return std::string(row.param.name); });

TEST(Mechanisms, OnlyThePortalAsksConsentAndOnlyInjectedInputKeepsPresence) {
  EXPECT_TRUE(needs_consent(Nudge::remote_desktop_portal));
  EXPECT_TRUE(keeps_presence(Nudge::remote_desktop_portal));
  for (Nudge injected : {Nudge::wlr_virtual_pointer, Nudge::kde_fake_input}) {
    EXPECT_FALSE(needs_consent(injected));
    EXPECT_TRUE(keeps_presence(injected));
  }
  for (Nudge other : {Nudge::inhibit, Nudge::none}) {
    EXPECT_FALSE(needs_consent(other));
    EXPECT_FALSE(keeps_presence(other));
  }
}

// The Input Control alert says what keeps the session awake, as the start-up line does.
TEST(Mechanisms, TheInputControlAlertNamesWhatIsUsed) {
  const auto missing = [](void (*set)(Offers&)) { return input_control_missing_text(choose_mechanisms(with(set))); };
  const std::string kde_inhibit = missing([](Offers& o) { o.remote_desktop_portal = o.inhibit_portal = o.kde_idle = true; });
  EXPECT_NE(kde_inhibit.find("idle inhibit (org.freedesktop.portal.Inhibit) instead"), std::string::npos) << kde_inhibit;
  EXPECT_NE(kde_inhibit.find("~/.local/share/applications, which hides the package's"), std::string::npos) << kde_inhibit;
  const std::string screensaver = missing([](Offers& o) { o.screensaver_inhibit = true; });
  EXPECT_NE(screensaver.find("idle inhibit (org.freedesktop.ScreenSaver) instead"), std::string::npos) << screensaver;
  const std::string nothing = missing([](Offers& o) { o.remote_desktop_portal = o.kde_idle = true; });
  EXPECT_NE(nothing.find("no idle inhibit either, so Tarnwick cannot keep this session awake"), std::string::npos)
      << nothing;
  EXPECT_EQ(nothing.find("instead"), std::string::npos) << nothing;
  // Where the compositor's virtual pointer nudges, the allowed words name which.
  EXPECT_NE(input_control_allowed_text(choose_mechanisms(with([](Offers& o) { o.kde_fake_input = true; })))
                .find("KWin's fake input"),
            std::string::npos);
  EXPECT_NE(input_control_allowed_text(choose_mechanisms(with([](Offers& o) { o.wlr_virtual_pointer = true; })))
                .find("its virtual pointer"),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick::wayland
