#include "platform/common/tray_advice.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarnwick {

namespace {

constexpr std::string_view MEANWHILE =
    " Tarnwick keeps running; meanwhile tarnwick --start, --stop and --status work from a terminal.";

/// Each desktop's advice, by the names it puts in XDG_CURRENT_DESKTOP (lower case).
struct DesktopAdvice {
  std::string_view name;
  std::string_view advice;
};
constexpr std::array<DesktopAdvice, 7> ADVICE = {{
    {"gnome",
     "GNOME shows tray icons only with the AppIndicator extension: install "
     "gnome-shell-extension-appindicator, log out and back in, and turn it on in Extensions."},
    {"kde", "Add the System Tray widget to a panel and the icon appears there."},
    {"sway", "Turn on swaybar's tray, or add a bar with a tray such as waybar's tray module, and the icon appears there."},
    {"hyprland", "Add a bar with a tray, such as waybar's tray module, and the icon appears there."},
    {"river", "Add a bar with a tray, such as waybar's tray module, and the icon appears there."},
    {"labwc", "Add a panel with a tray, such as waybar's tray module, and the icon appears there."},
    {"wayfire", "Add a panel with a tray, such as waybar's tray module, and the icon appears there."},
}};

/// An X11 desktop of no advice of its own: Qt shows the icon in either kind of tray there.
constexpr std::string_view X11_ADVICE =
    "Add a panel with a system tray, either an XEmbed tray (such as trayer or stalonetray) or a "
    "StatusNotifierItem tray, and the icon appears there.";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::string tray_advice_for(std::string_view current_desktop, bool x11_session) {
  const std::string desktops = lower(current_desktop);
  std::string_view rest = desktops;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    for (const DesktopAdvice& row : ADVICE)
      if (name == row.name) return std::string(row.advice) + std::string(MEANWHILE);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return x11_session ? std::string(X11_ADVICE) + std::string(MEANWHILE) : "";
}

}  // namespace tarnwick
