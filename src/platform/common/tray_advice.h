#pragma once
// How to get a system tray on the user's desktop, in Tarnwick's words, for
// the one notice that no tray shows its icon.

#include <string>
#include <string_view>

namespace tarnwick {

/// Advice for the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list, any case):
/// GNOME, KDE and the wlroots compositors get their own; others the empty text (the core's
/// general advice then stands).
std::string tray_advice_for(std::string_view current_desktop);

}  // namespace tarnwick
