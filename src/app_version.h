#pragma once
// Which version Tarnwick shows: the bundle's short version string when bundle
// information is handed in, otherwise the version file, and "0.0.0" when
// neither gives anything.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwick {

/// The version shown when none can be found.
inline constexpr std::string_view FALLBACK_VERSION = "0.0.0";

/// The bundle key whose value is the short version string.
inline constexpr std::string_view SHORT_VERSION_KEY = "CFBundleShortVersionString";

/// A bundle's information entries, as its property list gives them; absent when none is handed in.
using BundleInfo = std::optional<std::map<std::string, std::string>>;

/// Raised when a version file exists but cannot be read or is not valid UTF-8.
class VersionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The text with Unicode white space trimmed at both ends (as UTF-8); "0.0.0" when nothing is left.
std::string display_version(std::string_view text);

/// docs/version.txt under a resource directory; touches no file.
std::filesystem::path version_file_path(const std::filesystem::path& resource_dir);

/// The trimmed content of a version file; "0.0.0" when the path is not a regular file.
/// Throws VersionFileError when the file cannot be read or is not valid UTF-8.
std::string read_version_file(const std::filesystem::path& path);

/// The bundle's trimmed short version string; empty when there is no bundle information or entry.
std::string bundle_short_version(const BundleInfo& info);

/// The version to show: the bundle's short version if any, else the version file at this path.
std::string local_version(const BundleInfo& info, const std::filesystem::path& version_file);

}  // namespace tarnwick
