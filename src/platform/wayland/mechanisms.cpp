#include "platform/wayland/mechanisms.h"

namespace tarnwick::wayland {

Mechanisms choose_mechanisms(const Offers& offers) {
  Mechanisms chosen;
  if (offers.wlr_virtual_pointer) {
    chosen.nudge = Nudge::wlr_virtual_pointer;
  } else if (offers.kde_fake_input) {
    chosen.nudge = Nudge::kde_fake_input;
  } else if (offers.remote_desktop_portal && offers.mutter_idle_monitor) {
    // The portal's nudges are wired with Mutter's idle monitor alone (GNOME).
    // Elsewhere (KDE's portal, where KWin lists no fake input for Tarnwick)
    // nothing would read the user's activity beside them: the idle inhibit serves.
    chosen.nudge = Nudge::remote_desktop_portal;
  } else if (offers.inhibit_portal || offers.screensaver_inhibit) {
    chosen.nudge = Nudge::inhibit;
    chosen.inhibit = offers.inhibit_portal ? Inhibit::portal : Inhibit::screensaver;
  }
  if (offers.ext_idle_notify) {
    chosen.activity = ActivitySource::ext_idle_notify;
  } else if (offers.kde_idle) {
    chosen.activity = ActivitySource::kde_idle;
  } else if (offers.mutter_idle_monitor) {
    chosen.activity = ActivitySource::mutter_idle_monitor;
  }
  return chosen;
}

bool needs_consent(Nudge nudge) { return nudge == Nudge::remote_desktop_portal; }

bool keeps_presence(Nudge nudge) {
  return nudge == Nudge::wlr_virtual_pointer || nudge == Nudge::kde_fake_input || nudge == Nudge::remote_desktop_portal;
}

const char* describe(Nudge nudge) {
  switch (nudge) {
    case Nudge::wlr_virtual_pointer: return "zwlr_virtual_pointer_v1";
    case Nudge::kde_fake_input: return "org_kde_kwin_fake_input";
    case Nudge::remote_desktop_portal: return "RemoteDesktop portal";
    case Nudge::inhibit: return "idle inhibit";
    case Nudge::none: break;
  }
  return "none";
}

const char* describe(ActivitySource source) {
  switch (source) {
    case ActivitySource::ext_idle_notify: return "ext_idle_notify_v1";
    case ActivitySource::kde_idle: return "org_kde_kwin_idle";
    case ActivitySource::mutter_idle_monitor: return "org.gnome.Mutter.IdleMonitor";
    case ActivitySource::none: break;
  }
  return "none";
}

const char* describe(Inhibit inhibit) {
  switch (inhibit) {
    case Inhibit::portal: return "org.freedesktop.portal.Inhibit";
    case Inhibit::screensaver: return "org.freedesktop.ScreenSaver";
    case Inhibit::none: break;
  }
  return "none";
}

std::string describe(const Mechanisms& mechanisms) {
  std::string line = std::string("nudge: ") + describe(mechanisms.nudge);
  if (mechanisms.nudge == Nudge::inhibit) line += std::string(" (") + describe(mechanisms.inhibit) + ")";
  return line + "; activity: " + describe(mechanisms.activity);
}

std::string input_control_allowed_text(const Mechanisms& mechanisms) {
  const char* how = mechanisms.nudge == Nudge::kde_fake_input
                        ? "KWin's fake input, which KWin offers Tarnwick because its desktop entry names it"
                        : "its virtual pointer";
  return std::string("This Wayland compositor lets Tarnwick nudge the pointer (through ") + how +
         ") and tells it when you are active. No permission is needed.";
}

std::string input_control_missing_text(const Mechanisms& mechanisms) {
  // KWin lists its fake input only to a program that an installed desktop entry
  // names: a build tree, scripts/run.sh, or a user's own entry that hides the
  // package's all go without it.
  static constexpr char KDE_HINT[] =
      " On KDE Plasma, KWin offers its fake input only to a program that an installed desktop entry names: run "
      "the program the package installed, and remove any tarnwick.desktop of your own in "
      "~/.local/share/applications, which hides the package's.";
  if (keeps_presence(mechanisms.nudge)) {
    return "This Wayland compositor does not let Tarnwick nudge the pointer now: it no longer offers its virtual "
           "pointer. Protection cannot work until it does.";
  }
  std::string text =
      "This Wayland compositor does not let Tarnwick nudge the pointer: it offers neither a wlroots virtual "
      "pointer nor KDE's fake input.";
  if (mechanisms.nudge == Nudge::inhibit) {
    text += std::string(" Tarnwick keeps the screen awake through the desktop's idle inhibit (") +
            describe(mechanisms.inhibit) + ") instead, but chat apps may still show you as away.";
  } else {
    text += " The desktop offers no idle inhibit either, so Tarnwick cannot keep this session awake.";
  }
  return text + KDE_HINT;
}

}  // namespace tarnwick::wayland
