#pragma once
// Packaging: whether Tarnwick runs installed or from the source tree, and where
// its resources lie. Which executable runs is the process image's question.

#include <filesystem>

namespace tarnwick {

/// Whether and how Tarnwick runs packaged.
class PackagingFacility {
 public:
  virtual ~PackagingFacility() = default;
  /// True when running from the installed application (bundle or install prefix).
  virtual bool is_packaged() = 0;
  /// Where assets/menu and docs/version.txt are found.
  virtual std::filesystem::path resource_dir() = 0;
};

}  // namespace tarnwick
