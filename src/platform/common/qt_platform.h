#pragma once
// Which of Qt's platform plugins the Linux shell runs on: the one for the
// session Tarnwick chose, so that Qt never connects to another display than
// the one that was asked and answered (left to itself, Qt may pick Wayland
// after Tarnwick found the compositor silent and wait for it for ever). A
// plugin the user names in QT_QPA_PLATFORM is theirs and is kept.

#include <string>
#include <string_view>

namespace tarnwick {

/// What to hand Qt, and the log line that says so.
struct QtPlatformChoice {
  std::string value;  ///< what QT_QPA_PLATFORM is to hold while Qt starts; "" keeps the user's own
  std::string line;   ///< "Qt platform: …"
};

/// The plugin for the session chosen ("x11" or "wayland"), given the user's QT_QPA_PLATFORM
/// ("" when unset or empty). On Wayland Qt falls back to XWayland where its Wayland plugin is
/// not installed.
QtPlatformChoice qt_platform_for(std::string_view session, std::string_view user_value);

}  // namespace tarnwick
