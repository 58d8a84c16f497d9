#pragma once
// How Tarnwick keeps a Wayland session awake, picked from what the
// compositor and the session bus offer, in this order of preference:
//   nudges:   wlr virtual pointer, KWin fake input, the RemoteDesktop portal
//             (which asks the user's consent; beside Mutter's idle monitor
//             only, the one activity source it is wired with), else an idle
//             inhibit, which keeps the screen on but not the user's presence
//             in chat apps;
//   activity: ext-idle-notify, KWin idle, Mutter's IdleMonitor.
// Pure decisions on what was probed.

#include <string>

namespace tarnwick::wayland {

/// What the session offers; each member is one probe's answer.
struct Offers {
  bool wlr_virtual_pointer = false;    ///< global zwlr_virtual_pointer_manager_v1
  bool kde_fake_input = false;         ///< global org_kde_kwin_fake_input (KWin lists it only for entries that name it)
  bool remote_desktop_portal = false;  ///< org.freedesktop.portal.RemoteDesktop on the session bus
  bool inhibit_portal = false;         ///< org.freedesktop.portal.Inhibit on the session bus
  bool screensaver_inhibit = false;    ///< org.freedesktop.ScreenSaver on the session bus
  bool ext_idle_notify = false;        ///< global ext_idle_notifier_v1
  bool kde_idle = false;               ///< global org_kde_kwin_idle
  bool mutter_idle_monitor = false;    ///< org.gnome.Mutter.IdleMonitor on the session bus
};

/// How nudges reach the compositor.
enum class Nudge { wlr_virtual_pointer, kde_fake_input, remote_desktop_portal, inhibit, none };
/// Where the user's activity is read.
enum class ActivitySource { ext_idle_notify, kde_idle, mutter_idle_monitor, none };
/// How a chosen idle inhibit is asked for (Inhibit::none unless the nudge is Nudge::inhibit).
enum class Inhibit { portal, screensaver, none };

/// The mechanisms chosen for one session.
struct Mechanisms {
  Nudge nudge = Nudge::none;
  Inhibit inhibit = Inhibit::none;
  ActivitySource activity = ActivitySource::none;
};

/// The first nudge, activity source and (when no nudge injects) inhibit the session offers.
Mechanisms choose_mechanisms(const Offers& offers);

/// Whether the nudge needs the user's consent before it works (the portal's dialog).
bool needs_consent(Nudge nudge);
/// Whether the nudge is input the compositor counts, so that it keeps the user present.
bool keeps_presence(Nudge nudge);

/// The protocol or service behind each choice, as logged ("zwlr_virtual_pointer_v1", "none").
const char* describe(Nudge nudge);
const char* describe(ActivitySource source);
const char* describe(Inhibit inhibit);
/// One line for the start-up log: "nudge: <nudge> [(<inhibit>)]; activity: <source>".
std::string describe(const Mechanisms& mechanisms);

/// The Input Control alert's words where the compositor's own virtual pointer nudges (Nudge::
/// wlr_virtual_pointer or Nudge::kde_fake_input), while it is offered and while it is not; and
/// where it does not, what keeps the session awake instead (the idle inhibit chosen, or nothing).
std::string input_control_allowed_text(const Mechanisms& mechanisms);
std::string input_control_missing_text(const Mechanisms& mechanisms);

}  // namespace tarnwick::wayland
