#include "about.h"

namespace tarnwick {

std::string about_version_line(std::string_view version) { return "Version " + display_version(version); }

AboutCopy about_copy(const std::filesystem::path& version_file, const BundleInfo& info) {
  return {std::string(APP_NAME), about_version_line(local_version(info, version_file)), std::string(ABOUT_DESCRIPTION),
          std::string(ABOUT_COPYRIGHT)};
}

}  // namespace tarnwick
