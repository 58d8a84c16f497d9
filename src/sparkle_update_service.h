#pragma once
// "Check for Updates…": the update framework inside the installed application
// bundle, or the "Updates unavailable" alert where there is none.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/packaging_facility.h"
#include "platform/process.h"
#include "platform/status_bar_shell.h"
#include "platform/update_framework.h"

namespace tarnwick {

/// Title of the alert shown when updates cannot be checked.
inline constexpr std::string_view UNAVAILABLE_TITLE = "Updates unavailable";

/// Message of that alert.
inline constexpr std::string_view UNAVAILABLE_MESSAGE = "Check for Updates is available in the installed Tarnwick app.";

/// True exactly when running packaged (given, or asked) and the bundle path (given, or derived) ends with ".app".
bool is_installed_bundle(PackagingFacility& packaging, ProcessImage& image, std::optional<bool> packaged = std::nullopt,
                         const std::string& bundle_path = "");

/// The bundle directory three levels above the resolved running executable; "" when not packaged.
std::string installed_bundle_path(PackagingFacility& packaging, ProcessImage& image);

/// <bundle>/Contents/Frameworks/Sparkle.framework, the bundle being the installed one when none is given.
std::filesystem::path sparkle_framework_path(PackagingFacility& packaging, ProcessImage& image,
                                             const std::string& bundle_path = "");

/// Loads the framework bundle (and with it its classes), then makes the controller; nullptr when any step finds nothing.
std::unique_ptr<UpdaterController> load_sparkle_controller(UpdateFramework& framework,
                                                           const std::filesystem::path& framework_path);

/// The standard updater controller, started at once and without delegates; nullptr when its class is missing.
std::unique_ptr<UpdaterController> make_updater_controller(UpdateFramework& framework);

/// Hands update checks to the framework's controller, or explains why there is none.
class SparkleUpdateService {
 public:
  /// A service without a controller; framework is null where the platform has no update framework.
  SparkleUpdateService(UpdateFramework* framework, PackagingFacility& packaging, ProcessImage& image,
                       StatusBarShell& shell);

  /// Creates the controller when running as the installed bundle with the framework present; silent otherwise.
  void start();
  /// Sends the controller its check; without one shows the "Updates unavailable" alert.
  void check_for_updates();
  /// Whether start created a controller.
  bool has_controller() const { return static_cast<bool>(_controller); }

 private:
  UpdateFramework* _framework;
  PackagingFacility& _packaging;
  ProcessImage& _image;
  StatusBarShell& _shell;
  std::unique_ptr<UpdaterController> _controller;
};

}  // namespace tarnwick
