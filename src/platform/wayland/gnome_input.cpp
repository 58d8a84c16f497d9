#include "platform/wayland/gnome_input.h"

#include <utility>

#include "platform/wayland/mutter_idle.h"

namespace tarnwick::wayland {

bool serves(const Mechanisms& mechanisms) {
  return mechanisms.nudge == Nudge::remote_desktop_portal && mechanisms.activity == ActivitySource::mutter_idle_monitor;
}

GnomeInput make_gnome_input(std::filesystem::path token_path) {
  GnomeInput parts;
  parts.portal = std::make_shared<RemoteDesktopPortal>(std::string(), std::move(token_path));
  auto monitor = std::make_shared<MutterIdleMonitor>();
  parts.input = std::make_shared<IdleTimeInput>([monitor] { return monitor->idle_seconds(); }, parts.portal,
                                                monotonic_seconds, "Mutter's idle monitor");
  return parts;
}

std::string gnome_input_allowed_text() {
  return "GNOME lets Tarnwick nudge the pointer through its remote desktop portal, as you allowed, and tells it "
         "when you are active.";
}

std::string gnome_input_missing_text() {
  return "GNOME does not let Tarnwick nudge the pointer: remote control through the remote desktop portal was "
         "refused or ended. Start a session again, or choose Input Control in Tarnwick's menu, to be asked again.";
}

std::string gnome_input_asking_text() {
  return "GNOME asks in a dialog of its own whether Tarnwick may control the pointer (remote desktop). Allow it "
         "there.";
}

std::string gnome_input_ended_text() {
  return "Remote control was ended, so Tarnwick cannot nudge the pointer and the session may go idle. To allow "
         "it again, start a session again or choose Input Control in Tarnwick's menu.";
}

}  // namespace tarnwick::wayland
