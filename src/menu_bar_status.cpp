#include "menu_bar_status.h"

namespace tarnwick {

StatusIcons status_icons(const std::filesystem::path& resource_dir) {
  const std::filesystem::path folder = resource_dir / "assets" / "menu";
  return {(folder / OUTLINE_ICON).string(), (folder / FILLED_ICON).string(), (folder / SLASH_ICON).string()};
}

StatusPair status_for(const Session& session, bool trusted, const StatusIcons& icons, bool nudges_lost) {
  StatusPair status = status_for(session, trusted, icons);
  // A running session whose nudges the system does not count protects nothing:
  // the slashed shield says so, and a countdown stays beside it.
  if (nudges_lost && status.icon == icons.filled) status.icon = icons.slash;
  return status;
}

StatusPair status_for(const Session& session, bool trusted, const StatusIcons& icons) {
  if (!trusted) return {icons.slash, ""};
  switch (session.state()) {
    case SessionState::UNTIL_TURNED_OFF:
      return {icons.filled, ""};
    case SessionState::TIMED:
      return timed_status(session, icons);
    case SessionState::INACTIVE:
      break;
  }
  return {icons.outline, ""};
}

StatusPair timed_status(const Session& session, const StatusIcons& icons) {
  const auto remaining = session.remaining_seconds();
  // Between the end time passing and the countdown tick ending the session.
  if (!remaining || *remaining <= 0) return {icons.outline, ""};
  return {icons.filled, remaining_title(*remaining)};
}

std::string remaining_title(long long seconds) {
  if (seconds >= 60) return std::to_string((seconds + 59) / 60) + "m";
  return std::to_string(seconds) + "s";
}

}  // namespace tarnwick
