#pragma once
// Where Tarnwick keeps the user's files on Linux desktops: under the XDG config
// folder, found by one rule for the settings and the autostart entry alike.

#include <filesystem>
#include <optional>

namespace tarnwick {

/// $XDG_CONFIG_HOME when it is an absolute path, otherwise ~/.config (an unset, empty or
/// relative XDG_CONFIG_HOME counts as unset); nothing when that needs a home folder and none is known.
std::optional<std::filesystem::path> xdg_config_home();

/// <config>/tarnwick/settings.json; empty when no config folder is known (loading then gives
/// the defaults, saving fails with its reason).
std::filesystem::path xdg_settings_path();

/// <config>/autostart/tarnwick.desktop; empty when no config folder is known (nothing is found,
/// and enabling fails with its reason).
std::filesystem::path xdg_autostart_path();

}  // namespace tarnwick
