// The advice on getting a tray follows the desktop named in XDG_CURRENT_DESKTOP.

#include "platform/common/tray_advice.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(TrayAdvice, FollowsTheFirstDesktopItKnowsInTheList) {
  struct Row {
    const char* desktop;
    const char* expected_start;  // "" : no advice of its own
  };
  const Row rows[] = {
      {"GNOME", "GNOME shows tray icons only with the AppIndicator extension: install gnome-shell-extension-appindicator"},
      {"ubuntu:GNOME", "GNOME shows tray icons only"},
      {"KDE", "Add the System Tray widget"},
      {"sway", "Turn on swaybar's tray"},
      {"Hyprland", "Add a bar with a tray"},
      {"X-Generic:wayfire", "Add a panel with a tray"},
      {"XFCE", ""},
      {"", ""},
      {"GNOMEISH", ""},
      {"::", ""},
  };
  for (const Row& row : rows) {
    const std::string advice = tray_advice_for(row.desktop);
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
