#include "platform/common/xdg_folders.h"

#include <cstdlib>

#include "platform/user_files.h"

namespace tarnwick {

std::optional<std::filesystem::path> xdg_config_home() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
    const std::filesystem::path path(config);
    if (path.is_absolute()) return path;
  }
  const std::optional<std::filesystem::path> home = home_directory();
  if (!home) return std::nullopt;
  return *home / ".config";
}

std::filesystem::path xdg_settings_path() {
  const auto config = xdg_config_home();
  return config ? *config / "tarnwick" / "settings.json" : std::filesystem::path();
}

std::filesystem::path xdg_autostart_path() {
  const auto config = xdg_config_home();
  return config ? *config / "autostart" / "tarnwick.desktop" : std::filesystem::path();
}

}  // namespace tarnwick
