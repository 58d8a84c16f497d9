#pragma once
// The four texts of the About window: name, version line, description and
// copyright notice. Needs no platform.

#include <string>
#include <string_view>

#include "app_version.h"

namespace tarnwick {

/// The application's name, the About window's first line.
inline constexpr std::string_view APP_NAME = "Tarnwick";

/// The one-line description under the version line.
inline constexpr std::string_view ABOUT_DESCRIPTION =
    "A discreet macOS menu bar utility that keeps your login session awake.";

/// The copyright notice on the bottom line.
inline constexpr std::string_view ABOUT_COPYRIGHT = "\u00A9 2026 Tarnwick";

/// The About window's texts, in the order the window shows them.
struct AboutCopy {
  std::string name;         ///< the application's name
  std::string version;      ///< "Version <version>"
  std::string description;  ///< the one-line description
  std::string copyright;    ///< the copyright notice
};

/// "Version " followed by the trimmed version ("0.0.0" when it is blank).
std::string about_version_line(std::string_view version);

/// The About texts; the version comes from the bundle information if given, else the version file.
/// Throws VersionFileError when the version file exists but cannot be read or is not UTF-8.
AboutCopy about_copy(const std::filesystem::path& version_file, const BundleInfo& info = std::nullopt);

}  // namespace tarnwick
