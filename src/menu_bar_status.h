#pragma once
// What the menu-bar status item shows: one of three shield icons and a title
// beside it (empty, or a countdown such as 30m or 59s).

#include <string>

#include "session.h"

namespace tarnwick {

/// Full path of the outline shield: permission granted, no session running.
extern const std::string OUTLINE_ICON;
/// Full path of the filled shield: permission granted, a session running.
extern const std::string FILLED_ICON;
/// Full path of the slashed shield: the Accessibility permission is missing.
extern const std::string SLASH_ICON;

/// The status item's icon path and title, applied icon first.
struct StatusPair {
  std::string icon;   ///< one of the three icon paths
  std::string title;  ///< empty, or the countdown of a timed session
  /// Pairs are equal when icon and title are.
  friend bool operator==(const StatusPair&, const StatusPair&) = default;
};

/// The status for a session and the permission: slashed without permission, else by session state.
StatusPair status_for(const Session& session, bool trusted = true);

/// The status of a timed session: filled with its countdown, or outline once no time is left.
StatusPair timed_status(const Session& session);

/// The countdown title: minutes rounded up with "m" from 60 seconds up, else seconds with "s".
std::string remaining_title(long long seconds);

}  // namespace tarnwick
