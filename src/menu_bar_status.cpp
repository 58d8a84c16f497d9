#include "menu_bar_status.h"

#include <filesystem>

#include "resources.h"

namespace tarnwick {
namespace {

/// The folder of the status icons: assets/menu under the resource directory.
const std::filesystem::path& assets_dir() {
  static const std::filesystem::path dir = resource_dir() / "assets" / "menu";
  return dir;
}

std::string icon_path(const char* file_name) { return (assets_dir() / file_name).string(); }

}  // namespace

const std::string OUTLINE_ICON = icon_path("shield-outline.png");
const std::string FILLED_ICON = icon_path("shield-filled.png");
const std::string SLASH_ICON = icon_path("shield-slash.png");

StatusPair status_for(const Session& session, bool trusted) {
  if (!trusted) return {SLASH_ICON, ""};
  switch (session.state()) {
    case SessionState::UNTIL_TURNED_OFF:
      return {FILLED_ICON, ""};
    case SessionState::TIMED:
      return timed_status(session);
    case SessionState::INACTIVE:
      break;
  }
  return {OUTLINE_ICON, ""};
}

StatusPair timed_status(const Session& session) {
  const auto remaining = session.remaining_seconds();
  // Between the end time passing and the countdown tick ending the session.
  if (!remaining || *remaining <= 0) return {OUTLINE_ICON, ""};
  return {FILLED_ICON, remaining_title(*remaining)};
}

std::string remaining_title(long long seconds) {
  if (seconds >= 60) return std::to_string((seconds + 59) / 60) + "m";
  return std::to_string(seconds) + "s";
}

}  // namespace tarnwick
