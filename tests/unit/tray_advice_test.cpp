// The advice on getting a tray follows the desktop named in XDG_CURRENT_DESKTOP,
// and on X11 names both kinds of tray that show the icon there.

#include "platform/common/tray_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(TrayAdvice, FollowsTheFirstDesktopItKnowsInTheList) {
  struct Row {
    const char* desktop;
    bool x11_session;
    const char* expected_start;  // "" : no advice of its own (the core's general advice stands)
  };
  const char* x11_general =
      "Add a panel with a system tray, either an XEmbed tray (such as trayer or stalonetray) or a StatusNotifierItem "
      "tray, and the icon appears there.";
  const Row rows[] = {
      {"GNOME", false, "GNOME shows tray icons only with the AppIndicator extension: install gnome-shell-extension-appindicator"},
      {"GNOME", true, "GNOME shows tray icons only with the AppIndicator extension"},
      {"ubuntu:GNOME", false, "GNOME shows tray icons only"},
      {"KDE", false, "Add the System Tray widget"},
      {"KDE", true, "Add the System Tray widget"},
      {"sway", false, "Turn on swaybar's tray"},
      {"Hyprland", false, "Add a bar with a tray"},
      {"X-Generic:wayfire", false, "Add a panel with a tray"},
      {"XFCE", false, ""},
      {"", false, ""},
      {"GNOMEISH", false, ""},
      {"::", false, ""},
      // An X11 desktop of no advice of its own: an XEmbed tray works as well as a StatusNotifierItem one.
      {"XFCE", true, x11_general},
      {"", true, x11_general},
      {"i3", true, x11_general},
  };
  for (const Row& row : rows) {
    const std::string advice = tray_advice_for(row.desktop, row.x11_session);
    if (std::string(row.expected_start).empty()) {
      EXPECT_EQ(advice, "") << row.desktop;
    } else {
      EXPECT_EQ(advice.rfind(row.expected_start, 0), 0u) << row.desktop << ": " << advice;
      EXPECT_NE(advice.find("Tarnwick keeps running; meanwhile tarnwick --start, --stop and --status work from a terminal."),
                std::string::npos)
          << row.desktop;
    }
  }
}

}  // namespace
}  // namespace tarnwick
