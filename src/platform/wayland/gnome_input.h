#pragma once
// The input parts on GNOME (Mutter), which lets no Wayland client inject input
// or watch idle time: the nudge through the RemoteDesktop portal, whose
// consent is the session's trust, and the user's activity from Mutter's idle
// monitor.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/wayland/idle_time_input.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/remote_desktop_portal.h"

namespace tarnwick::wayland {

/// GNOME's input parts, made together.
struct GnomeInput {
  std::shared_ptr<RemoteDesktopPortal> portal;  ///< the nudge's motion, and the trust facility
  std::shared_ptr<IdleTimeInput> input;         ///< pointer and idle facility over Mutter's idle time
};

/// Whether the session is one these parts serve: no client-side virtual pointer, the
/// RemoteDesktop portal to nudge with, and Mutter's idle monitor to read activity from.
bool serves(const Mechanisms& mechanisms);

/// The parts on the user's session bus, keeping the portal's grant at token_path (empty: not
/// kept). Nothing is opened yet: the first trust question asks the portal.
GnomeInput make_gnome_input(std::filesystem::path token_path);

/// The permission row's alert while the portal's pointer is granted, and while it is not.
std::string gnome_input_allowed_text();
std::string gnome_input_missing_text();
/// The alert while GNOME's own dialog asks the user, and the notice once remote control was ended.
std::string gnome_input_asking_text();
std::string gnome_input_ended_text();

}  // namespace tarnwick::wayland
