#pragma once
// Shared set-up of the desktop backend's tests: the one QApplication of the
// test program (made only where an X display is there), waiting on the event
// loop for a condition, and where screenshots go.

#include <QImage>
#include <QString>
#include <filesystem>
#include <functional>

namespace tarnwick::testing {

/// Whether the test program has an X display and a QApplication on it.
bool have_display();

/// Runs the event loop until done() holds or timeout_ms pass; whether done() held.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

/// The folder for screenshots (created on demand) under the build directory.
std::filesystem::path artefact_dir();

/// Saves an image as <artefact_dir>/<name>.png, scaled up by `zoom` without smoothing.
void save_artefact(const QImage& image, const QString& name, int zoom = 1);

/// The icon file of that name under the source tree's assets/menu.
QString menu_icon(const char* file_name);

}  // namespace tarnwick::testing

/// Skips the current test where there is no X display.
#define TARNWICK_REQUIRE_DISPLAY() \
  if (!::tarnwick::testing::have_display()) GTEST_SKIP() << "DISPLAY is not set"
