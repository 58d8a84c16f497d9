#pragma once
// What the menu-bar status item shows: one of three shield icons and a title
// beside it (empty, or a countdown such as 30m or 59s).

#include <filesystem>
#include <string>
#include <string_view>

#include "session.h"

namespace tarnwick {

/// File name of the outline shield: permission granted, no session running.
inline constexpr std::string_view OUTLINE_ICON = "shield-outline.png";
/// File name of the filled shield: permission granted, a session running.
inline constexpr std::string_view FILLED_ICON = "shield-filled.png";
/// File name of the slashed shield: the Accessibility permission is missing.
inline constexpr std::string_view SLASH_ICON = "shield-slash.png";

/// The full paths of the three status icons.
struct StatusIcons {
  std::string outline;  ///< the outline shield
  std::string filled;   ///< the filled shield
  std::string slash;    ///< the slashed shield
};

/// The three icons in assets/menu under a resource directory; touches no file.
StatusIcons status_icons(const std::filesystem::path& resource_dir);

/// The status item's icon path and title, applied icon first.
struct StatusPair {
  std::string icon;   ///< one of the three icon paths
  std::string title;  ///< empty, or the countdown of a timed session
  /// Pairs are equal when icon and title are.
  friend bool operator==(const StatusPair&, const StatusPair&) = default;
};

/// The status for a session and the permission: slashed without permission, else by session state.
StatusPair status_for(const Session& session, bool trusted, const StatusIcons& icons);

/// As above; while the system does not count the nudges of a running session, the slashed
/// shield instead of the filled one (a countdown stays).
StatusPair status_for(const Session& session, bool trusted, const StatusIcons& icons, bool nudges_lost);

/// The status of a timed session: filled with its countdown, or outline once no time is left.
StatusPair timed_status(const Session& session, const StatusIcons& icons);

/// The countdown title: minutes rounded up with "m" from 60 seconds up, else seconds with "s".
std::string remaining_title(long long seconds);

}  // namespace tarnwick
