#pragma once
// The Sparkle update framework, loaded from the application bundle at run time.

#include "platform/update_framework.h"

namespace tarnwick::macos {

/// Loads Sparkle.framework with NSBundle and creates its standard updater controller.
class MacUpdateFramework final : public UpdateFramework {
 public:
  bool load_bundle(const std::filesystem::path& framework_path) override;
  /// An SPUStandardUpdaterController, looked up by name among the loaded classes.
  std::unique_ptr<UpdaterController> make_controller() override;
};

}  // namespace tarnwick::macos
