#pragma once
// Packaging as the update service sees it: packaged or run from the source
// tree, where the resources lie and which executable runs.

#include <filesystem>
#include <string>

namespace tarnwick {

/// Whether and how Tarnwick runs packaged.
class PackagingFacility {
 public:
  virtual ~PackagingFacility() = default;
  /// True when running from the installed application (bundle or install prefix).
  virtual bool is_packaged() = 0;
  /// Where assets/menu and docs/version.txt are found.
  virtual std::filesystem::path resource_dir() = 0;
  /// Path of the running executable (may still hold symbolic links).
  virtual std::string executable_path() = 0;
};

}  // namespace tarnwick
