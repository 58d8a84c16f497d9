// The desktop backend tests' main: one QApplication for the whole program,
// made only where DISPLAY is set (and never for --gtest_list_tests).

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <cstdlib>
#include <memory>

#include "qt_test_support.h"

namespace tarnwick::testing {

namespace {

// Kept at namespace scope because QApplication holds on to argc and argv, so they must outlive it.
int qt_argc = 1;
char qt_arg0[] = "tarnwick_x11_tests";
char* qt_argv[] = {qt_arg0, nullptr};
std::unique_ptr<QApplication> application;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset, which leaves application null so display tests skip.
    if (display == nullptr || *display == '\0') return;
    application = std::make_unique<QApplication>(qt_argc, qt_argv);
    // Keeps the event loop running when a test's windows close.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  // Destroys the QApplication after the last test rather than during static destruction.
  void TearDown() override { application.reset(); }
};

}  // namespace

bool have_display() { return application != nullptr; }

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    // The timeout is checked only after done() fails, so a condition that already holds returns
    // true even with timeout 0.
    if (clock.elapsed() > timeout_ms) return false;
    // Each poll handles events for up to 20 ms, then sleeps 5 ms.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

std::filesystem::path artefact_dir() {
  std::filesystem::path dir = TARNWICK_TEST_ARTEFACTS;
  std::filesystem::create_directories(dir);
  return dir;
}

void save_artefact(const QImage& image, const QString& name, int zoom) {
  // Nearest-pixel scaling keeps pixels sharp: a 22 px icon at zoom 8 becomes 176 px.
  const QImage scaled = zoom > 1 ? image.scaled(image.size() * zoom, Qt::KeepAspectRatio, Qt::FastTransformation) : image;
  scaled.save(QString::fromStdString((artefact_dir() / (name.toStdString() + ".png")).string()));
}

QString menu_icon(const char* file_name) {
  return QString::fromStdString((std::filesystem::path(TARNWICK_PROJECT_ROOT) / "assets" / "menu" / file_name).string());
}

}  // namespace tarnwick::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new tarnwick::testing::QtEnvironment);
  return RUN_ALL_TESTS();
}
