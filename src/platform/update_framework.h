#pragma once
// The update framework loaded at run time from the application bundle.

#include <filesystem>
#include <memory>
#include <string>

namespace tarnwick {

/// The framework's standard updater controller.
class UpdaterController {
 public:
  virtual ~UpdaterController() = default;
  /// Sends the controller its check-for-updates action with no sender.
  virtual void check_for_updates() = 0;
};

/// Loads the framework bundle and creates its controller.
class UpdateFramework {
 public:
  virtual ~UpdateFramework() = default;
  /// Makes a bundle for the framework path and loads it, which makes its classes known by
  /// name; false when there is none or it does not load.
  virtual bool load_bundle(const std::filesystem::path& framework_path) = 0;
  /// Creates the framework's standard updater controller, started at once and
  /// without delegates; nullptr when its class is not loaded.
  virtual std::unique_ptr<UpdaterController> make_controller() = 0;
};

}  // namespace tarnwick
