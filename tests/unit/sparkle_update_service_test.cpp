#include "sparkle_update_service.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_capture.h"
#include "platform/fake/fake_extras.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_system.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using fake::FakePackaging;

/// The fake backend's process image, running no executable until a test names one.
struct FakeImage : fake::FakeProcessImage {
  FakeImage() : FakeProcessImage(std::make_shared<fake::FakeEventLog>(), "", {}) {}
};

struct FakeFramework : UpdateFramework {
  struct Controller : UpdaterController {
    int* checks;
    explicit Controller(int* counter) : checks(counter) {}
    void check_for_updates() override { ++*checks; }
  };

  bool loads = true;
  bool has_class = true;
  bool creation_fails = false;
  int checks = 0;
  std::vector<std::string> calls;

  bool load_bundle(const fs::path& path) override {
    calls.push_back("load " + path.string());
    return loads;
  }
  std::unique_ptr<UpdaterController> make_controller() override {
    calls.push_back("make");
    if (creation_fails) throw std::runtime_error("controller initialiser failed");
    return has_class ? std::make_unique<Controller>(&checks) : nullptr;
  }
};

/// The fake backend's shell, on a clock and an event log of its own.
struct Desktop {
  fake::FakeClock clock;
  fake::FakeShell shell{clock, std::make_shared<fake::FakeEventLog>()};
};

using Alert = std::pair<std::string, std::string>;

/// The alerts shown, as title and message; each must be the one-button kind.
std::vector<Alert> shown(const fake::FakeShell& shell) {
  std::vector<Alert> out;
  for (const auto& alert : shell.alerts()) {
    EXPECT_EQ(alert.ok + alert.cancel, "") << "the unavailable alert has no button texts";
    out.emplace_back(alert.title, alert.message);
  }
  return out;
}

TEST(InstalledBundle, NeedsPackagedAndADotAppPath) {
  struct Case {
    bool packaged;
    std::string path;
    bool installed;
  };
  const Case cases[] = {
      {true, "/Applications/Tarnwick.app", true},
      {false, "/Applications/Tarnwick.app", false},
      {true, "/Applications/Tarnwick.APP", false},
      {true, "/opt/tarnwick", false},
      {true, "/Applications/Tarnwick.app/", false},
  };
  FakePackaging packaging;
  FakeImage image;
  for (const auto& c : cases) EXPECT_EQ(is_installed_bundle(packaging, image, c.packaged, c.path), c.installed) << c.path;
}

TEST(InstalledBundle, SourceTreeRunIsNoBundle) {
  FakePackaging packaging;
  FakeImage image;
  image.set_executable("/work/build/tarnwick");
  EXPECT_FALSE(is_installed_bundle(packaging, image));
  EXPECT_EQ(installed_bundle_path(packaging, image), "");
}

TEST(InstalledBundle, FrameworkPathLiesInsideTheBundle) {
  FakePackaging packaging;
  FakeImage image;
  EXPECT_EQ(sparkle_framework_path(packaging, image, "/Applications/Tarnwick.app"),
            fs::path("/Applications/Tarnwick.app/Contents/Frameworks/Sparkle.framework"));
}

/// A bundle on disk: <root>/Tarnwick.app/Contents/MacOS/tarnwick, reached through a symbolic link.
class BundleOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "MacOS" / "tarnwick") << "";
    fs::create_symlink(bundle / "Contents" / "MacOS" / "tarnwick", root / "link");
    packaging.packaged = true;
    image.set_executable((root / "link").string());
  }
  void add_framework() { fs::create_directories(bundle / "Contents" / "Frameworks" / "Sparkle.framework"); }

  testing::TempDir temp{"tarnwick-bundle"};
  fs::path root = temp.path();
  fs::path bundle = root / "Tarnwick.app";
  FakePackaging packaging;
  FakeImage image;
  FakeFramework framework;
  Desktop desktop;
  fake::FakeShell& shell = desktop.shell;
};

TEST_F(BundleOnDisk, BundlePathComesFromTheResolvedExecutable) {
  EXPECT_EQ(installed_bundle_path(packaging, image), bundle.string());
  EXPECT_TRUE(is_installed_bundle(packaging, image));
  EXPECT_EQ(sparkle_framework_path(packaging, image), bundle / "Contents" / "Frameworks" / "Sparkle.framework");
}

TEST_F(BundleOnDisk, WithTheFrameworkChecksGoToTheController) {
  add_framework();
  SparkleUpdateService service(&framework, packaging, image, shell);
  service.start();
  ASSERT_TRUE(service.has_controller());
  const std::string path = (bundle / "Contents" / "Frameworks" / "Sparkle.framework").string();
  EXPECT_EQ(framework.calls, (std::vector<std::string>{"load " + path, "make"}));
  service.check_for_updates();
  EXPECT_EQ(framework.checks, 1);
  EXPECT_TRUE(shell.alerts().empty());
}

TEST_F(BundleOnDisk, EveryWayOfNotGettingAControllerLeadsToTheAlert) {
  struct Case {
    const char* name;
    bool framework_dir;
    bool loads;
    bool has_class;
    bool creation_fails;
    std::size_t framework_calls;
    std::size_t log_lines;
  };
  const Case cases[] = {
      {"framework folder missing", false, true, true, false, 0, 0},
      {"bundle does not load", true, false, true, false, 1, 0},
      {"controller class missing", true, true, false, false, 2, 0},
      {"controller initialiser fails", true, true, true, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(bundle / "Contents" / "Frameworks");
    if (c.framework_dir) add_framework();
    testing::LogCapture log;
    FakeFramework fake;
    fake.loads = c.loads;
    fake.has_class = c.has_class;
    fake.creation_fails = c.creation_fails;
    Desktop alerts;
    SparkleUpdateService service(&fake, packaging, image, alerts.shell);
    EXPECT_NO_THROW(service.start());
    EXPECT_FALSE(service.has_controller());
    EXPECT_EQ(fake.calls.size(), c.framework_calls);
    EXPECT_EQ(log.lines().size(), c.log_lines);
    service.check_for_updates();
    EXPECT_EQ(shown(alerts.shell).size(), 1u);
  }
}

TEST(SparkleUpdateService, SourceTreeRunShowsUpdatesUnavailable) {
  FakePackaging packaging;
  FakeImage image;
  FakeFramework framework;
  Desktop desktop;
  SparkleUpdateService service(&framework, packaging, image, desktop.shell);
  service.start();
  EXPECT_FALSE(service.has_controller());
  EXPECT_TRUE(framework.calls.empty());
  service.check_for_updates();
  service.check_for_updates();
  const Alert unavailable{"Updates unavailable", "Check for Updates is available in the installed Tarnwick app."};
  EXPECT_EQ(shown(desktop.shell), (std::vector<Alert>{unavailable, unavailable}));
}

TEST(SparkleUpdateService, PlatformWithoutAFrameworkShowsUpdatesUnavailable) {
  FakePackaging packaging;
  packaging.packaged = true;
  FakeImage image;
  image.set_executable("/Applications/Tarnwick.app/Contents/MacOS/tarnwick");
  Desktop desktop;
  SparkleUpdateService service(nullptr, packaging, image, desktop.shell);
  service.start();
  EXPECT_FALSE(service.has_controller());
  service.check_for_updates();
  EXPECT_EQ(shown(desktop.shell).size(), 1u);
}

}  // namespace
}  // namespace tarnwick
