#include "platform/wayland/mechanisms.h"

namespace tarnwick::wayland {

Mechanisms choose_mechanisms(const Offers& offers) {
  Mechanisms chosen;
  if (offers.wlr_virtual_pointer) {
    chosen.nudge = Nudge::wlr_virtual_pointer;
  } else if (offers.kde_fake_input) {
    chosen.nudge = Nudge::kde_fake_input;
  } else if (offers.remote_desktop_portal) {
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

}  // namespace tarnwick::wayland
