#include "sparkle_update_service.h"

#include <exception>
#include <system_error>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

}  // namespace

bool is_installed_bundle(PackagingFacility& packaging, ProcessImage& image, std::optional<bool> packaged,
                         const std::string& bundle_path) {
  if (!packaged.value_or(packaging.is_packaged())) return false;
  const std::string path = bundle_path.empty() ? installed_bundle_path(packaging, image) : bundle_path;
  return path.ends_with(".app");
}

std::string installed_bundle_path(PackagingFacility& packaging, ProcessImage& image) {
  if (!packaging.is_packaged()) return {};
  const std::filesystem::path executable = image.executable_path();
  if (executable.empty()) return {};
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(executable, error);
  if (error) resolved = std::filesystem::absolute(executable, error).lexically_normal();
  // <bundle>/Contents/MacOS/<executable>: drop the last three components.
  return resolved.parent_path().parent_path().parent_path().string();
}

std::filesystem::path sparkle_framework_path(PackagingFacility& packaging, ProcessImage& image,
                                             const std::string& bundle_path) {
  const std::filesystem::path bundle = bundle_path.empty() ? installed_bundle_path(packaging, image) : bundle_path;
  return bundle / "Contents" / "Frameworks" / "Sparkle.framework";
}

std::unique_ptr<UpdaterController> load_sparkle_controller(UpdateFramework& framework,
                                                           const std::filesystem::path& framework_path) {
  if (!framework.load_bundle(framework_path)) return nullptr;
  return make_updater_controller(framework);
}

std::unique_ptr<UpdaterController> make_updater_controller(UpdateFramework& framework) {
  return framework.make_controller();
}

SparkleUpdateService::SparkleUpdateService(UpdateFramework* framework, PackagingFacility& packaging,
                                           ProcessImage& image, StatusBarShell& shell)
    : _framework(framework), _packaging(packaging), _image(image), _shell(shell) {}

void SparkleUpdateService::start() {
  if (!_framework) return;
  if (!is_installed_bundle(_packaging, _image)) return;
  const std::filesystem::path framework_path = sparkle_framework_path(_packaging, _image);
  std::error_code error;
  if (!std::filesystem::is_directory(framework_path, error)) return;
  // A framework that loads but then fails is not worth a failed start-up:
  // Tarnwick runs on without updates and the menu command explains that.
  try {
    _controller = load_sparkle_controller(*_framework, framework_path);
  } catch (const std::exception& failure) {
    log.error(std::string("Update framework failed to start: ") + failure.what());
    _controller.reset();
  }
}

void SparkleUpdateService::check_for_updates() {
  if (_controller) {
    _controller->check_for_updates();
    return;
  }
  _shell.alert(std::string(UNAVAILABLE_TITLE), std::string(UNAVAILABLE_MESSAGE));
}

}  // namespace tarnwick
