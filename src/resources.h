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
  std::filesystem::path executable;      ///< the executable, with symbolic links resolved (empty if unknown)
};

/// Decides packaging from an executable path (links resolved first) and the project root; touches nothing.
Packaging detect_packaging(const std::filesystem::path& executable, const std::filesystem::path& project_root);

/// The process's packaging, computed once from the running executable and the build's project root.
const Packaging& packaging();

/// Whether this process runs packaged.
bool is_packaged();

/// This process's resource directory.
std::filesystem::path resource_dir();

/// The packaging facility of a real backend: this process's own packaging.
class SystemPackaging final : public PackagingFacility {
 public:
  bool is_packaged() override { return packaging().packaged; }
  std::filesystem::path resource_dir() override { return packaging().resource_dir; }
  std::string executable_path() override { return packaging().executable.string(); }
};

}  // namespace tarnwick
