#pragma once
// The Wayland input parts on libwayland: a link to the compositor with a
// virtual pointer (zwlr_virtual_pointer_v1, else KWin's org_kde_kwin_fake_input,
// which KWin offers to programs whose desktop entry names it) and an idle notification
// (ext_idle_notify_v1, else org_kde_kwin_idle), and what a client can see
// the compositor offer.

#include <memory>
#include <string>

#include "platform/time_source.h"
#include "platform/wayland/compositor_input.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/session_choice.h"

namespace tarnwick::wayland {

class WaylandConnection;

/// Opens a link to the named compositor ("" means $WAYLAND_DISPLAY); throws
/// std::runtime_error when none answers.
std::unique_ptr<CompositorLink> open_wayland_link(const std::string& display_name);

/// The input parts on the named compositor; nothing is opened before the first call.
std::shared_ptr<CompositorInput> make_wayland_input(std::string display_name = {}, Clock clock = monotonic_seconds);

/// What the compositor announces, as far as a Wayland client sees (the session bus is not asked).
Offers wayland_offers(const WaylandConnection& connection);

/// What the environment says about the session: TARNWICK_SESSION, WAYLAND_DISPLAY and whether
/// a compositor answers there (asked only when WAYLAND_DISPLAY is set). Never throws.
SessionProbe probe_session();

/// The compositor's offers on the named socket ("" means $WAYLAND_DISPLAY), with what the session
/// bus offers; none when no compositor answers. Never throws.
Offers probe_offers(const std::string& display_name = {});

}  // namespace tarnwick::wayland
