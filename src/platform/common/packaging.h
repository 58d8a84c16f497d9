#pragma once
// Whether Tarnwick runs packaged, and where its resources (the status icons
// under assets/menu and docs/version.txt) are found.
//
// Packaged means installed: the executable lies in an application bundle
// (<X>.app/Contents/MacOS, resources in <X>.app/Contents/Resources) or in
// <prefix>/bin next to an existing <prefix>/share/tarnwick. A run from the
// source tree is not packaged and finds its resources under the project root.

#include <filesystem>
#include <string>

#include "platform/packaging_facility.h"

namespace tarnwick {

/// The outcome of the packaging test.
struct Packaging {
  bool packaged = false;                 ///< true when running as an installed program
  std::filesystem::path resource_dir;    ///< where assets/menu and docs/version.txt live
};

/// Decides packaging from an executable path (links resolved first) and the project root; touches nothing.
Packaging detect_packaging(const std::filesystem::path& executable, const std::filesystem::path& project_root);

/// The packaging facility of a real backend: this process's own packaging, decided
/// once when the backend makes it (from the running executable and the build's project root).
class SystemPackaging final : public PackagingFacility {
 public:
  /// Decides the packaging of the process running this executable (as its process image tells).
  explicit SystemPackaging(const std::filesystem::path& executable);
  bool is_packaged() override { return _packaging.packaged; }
  std::filesystem::path resource_dir() override { return _packaging.resource_dir; }

 private:
  Packaging _packaging;
};

}  // namespace tarnwick
