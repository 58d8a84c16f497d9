#pragma once
// How to get a system tray on the user's desktop, in Tarnwick's words, for
// the one notice that no tray shows its icon.

#include <string>
#include <string_view>

namespace tarnwick {

/// Advice for the desktop named by XDG_CURRENT_DESKTOP (a colon-separated list, any case):
/// GNOME, KDE and the wlroots compositors get their own. Other desktops get, in an X11 session,
/// advice that names both kinds of tray that show the icon there (an XEmbed tray or a
/// StatusNotifierItem host), and elsewhere the empty text (the core's general advice, a
/// StatusNotifierItem tray, then stands).
std::string tray_advice_for(std::string_view current_desktop, bool x11_session);

}  // namespace tarnwick
