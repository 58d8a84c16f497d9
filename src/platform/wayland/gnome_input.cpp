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
  return "GNOME does not let Tarnwick nudge the pointer yet: Tarnwick asks through the remote desktop portal, and "
         "the request was refused, is still waiting for your answer, or was ended. Start a session or choose "
         "this row to be asked again.";
}

}  // namespace tarnwick::wayland
