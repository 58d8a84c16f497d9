#include "app_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "command_line.h"
#include "platform/fake/fake_backend.h"
#include "program/launch.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

struct CountingApp : ActiveApp {
  int became_active = 0;
  int accessibility_changed = 0;
  void on_became_active() override { ++became_active; }
  void on_accessibility_api_changed() override { ++accessibility_changed; }
};

/// Each test starts as a fresh process does: no active app, no bridge. The
/// system's events come from the fake backend.
class AppEvents : public ::testing::Test {
 protected:
  void SetUp() override { reset_app_events_for_testing(); }
  void TearDown() override { reset_app_events_for_testing(); }

  fake::FakeBackend backend;
  fake::FakeAppEvents& source = backend.app_events;
};

TEST_F(AppEvents, EventsBeforeAnAppIsAttachedReachNobodyLater) {
  // The system may report both events before the controller is up: they are dropped, not kept for it.
  notify_app_became_active();
  notify_accessibility_api_changed();
  accessibility_api_callback();
  AppEventBridge().appDidBecomeActive_(nullptr);
  EXPECT_EQ(_ACTIVE_APP, nullptr);
  EXPECT_EQ(_ACTIVE_BRIDGE, nullptr);

  CountingApp app;
  attach_bridge(source, app);
  EXPECT_EQ(app.became_active, 0);
  EXPECT_EQ(app.accessibility_changed, 0);
  notify_app_became_active();
  accessibility_api_callback();
  EXPECT_EQ(app.became_active, 1);
  EXPECT_EQ(app.accessibility_changed, 1);
}

TEST_F(AppEvents, AttachedAppReceivesEachEventExactlyOnce) {
  CountingApp app;
  auto bridge = attach_bridge(source, app);

  EXPECT_EQ(_ACTIVE_APP, &app);
  EXPECT_EQ(_ACTIVE_BRIDGE, bridge);
  ASSERT_EQ(source.activation_observers(), 1u);
  ASSERT_EQ(source.accessibility_observers(), 1u);

  source.fire_did_become_active();
  EXPECT_EQ(app.became_active, 1);
  EXPECT_EQ(app.accessibility_changed, 0);

  source.report_accessibility_change();
  EXPECT_EQ(app.became_active, 1);
  EXPECT_EQ(app.accessibility_changed, 1);

  bridge->appDidBecomeActive_(nullptr);
  EXPECT_EQ(app.became_active, 2);
}

TEST_F(AppEvents, LaterAttachReplacesTheActiveApp) {
  CountingApp first;
  CountingApp second;
  attach_bridge(source, first);
  attach_bridge(source, second);
  notify_accessibility_api_changed();
  EXPECT_EQ(first.accessibility_changed, 0);
  EXPECT_EQ(second.accessibility_changed, 1);
  // Also what the system delivers through the first app's observation reaches the second.
  source.fire_did_become_active();
  EXPECT_EQ(first.became_active, 0);
  EXPECT_GE(second.became_active, 1);
}

TEST_F(AppEvents, HideDockIconMakesTheApplicationAnAccessory) {
  hide_dock_icon(source);
  EXPECT_EQ(source.accessory_calls(), 1);
  EXPECT_EQ(source.activation_observers(), 0u);
}

TEST(Relaunch, ArgumentsAreTheExecutableInPlaceOfArgumentZeroThenTheRest) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"p"}, {"e"}},
      {{"p", "x"}, {"e", "x"}},
      {{}, {"e"}},
      {{"p", "two words", ""}, {"e", "two words", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(relaunch_arguments("e", c.argv), c.expected);
}

/// A backend whose process runs this executable with this argument vector.
fake::FakeBackendOptions running(std::string executable, std::vector<std::string> argv) {
  fake::FakeBackendOptions options;
  options.executable = std::move(executable);
  options.argv = std::move(argv);
  return options;
}

const std::string EXECUTABLE = "/Applications/Tarnwick.app/Contents/MacOS/tarnwick";

TEST(Relaunch, ReplacesTheImageWithTheRunningExecutable) {
  fake::FakeBackend backend(running(EXECUTABLE, {"tarnwick", "x"}));
  EXPECT_THROW(relaunch_current_process(backend.process_image), fake::ProcessImageReplaced);
  ASSERT_EQ(backend.process_image.replacements().size(), 1u);
  EXPECT_EQ(backend.process_image.replacements()[0].program, EXECUTABLE);
  EXPECT_EQ(backend.process_image.replacements()[0].argv, (std::vector<std::string>{EXECUTABLE, "x"}));
  EXPECT_TRUE(backend.events->texts("log").empty());
}

TEST(Relaunch, FailureIsLoggedAndTheProcessCarriesOn) {
  fake::FakeBackend backend(running(EXECUTABLE, {"tarnwick"}));
  backend.process_image.fail_replace = true;
  EXPECT_NO_THROW(relaunch_current_process(backend.process_image));
  EXPECT_EQ(backend.events->texts("log"),
            std::vector<std::string>{"ERROR Relaunch failed: Cannot replace the process image: Permission denied"});

  fake::FakeBackend unknown;
  unknown.process_image.set_executable("");
  relaunch_current_process(unknown.process_image);
  EXPECT_TRUE(unknown.process_image.replacements().empty());
  EXPECT_EQ(unknown.events->texts("log"),
            std::vector<std::string>{"ERROR Relaunch failed: the running executable cannot be found"});
}

// The contract from both ends: the argument list the restart after the
// Accessibility grant builds is handed to the program's real launch step,
// which must run Tarnwick again, not stop with a usage error. Each system's
// usual start, and a Finder launch that carried a process serial number.
using testing::AppScenario;
using testing::ScopedEnv;
using testing::TempDir;

TEST_F(AppScenario, TheRestartAfterTheGrantStartsTarnwickAgain) {
  struct Case {
    fake::FakeSystem system;
    std::vector<std::string> argv;  // as the process was started
  };
  const Case cases[] = {
      {fake::FakeSystem::MAC, {"/Applications/Tarnwick.app/Contents/MacOS/Tarnwick"}},
      {fake::FakeSystem::MAC, {"Tarnwick", "-psn_0_4242"}},
      {fake::FakeSystem::LINUX, {"tarnwick"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.argv));
    fake::FakeBackendOptions options;
    options.system = c.system;
    options.trusted = false;
    options.argv = c.argv;
    restart_backend(options);
    backend->app_events.accessibility_changes = true;  // reported, as on a Mac
    start();
    shell().script_alert({AlertChoice::open_settings, {}});
    choose({"Until Turned Off"});  // the alert, then System Settings: the user is granting
    // The switch is on, yet this process still reads itself untrusted: the restart.
    std::vector<std::string> relaunch;
    try {
      backend->app_events.report_accessibility_change();
      shell().tick();
    } catch (const fake::ProcessImageReplaced& replaced) {
      relaunch = replaced.argv;
    }
    ASSERT_FALSE(relaunch.empty()) << "no restart";
    EXPECT_EQ(relaunch.front(), backend->process_image.executable_path());

    // The new image's launch, in a control folder of its own.
    TempDir runtime("tarnwick-relaunch");
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.path().string());
    std::vector<const char*> argv;
    for (const auto& arg : relaunch) argv.push_back(arg.c_str());
    const Launch launch = begin_launch(static_cast<int>(argv.size()), argv.data());
    EXPECT_FALSE(launch.exit_status.has_value()) << "the launch ended with status " << launch.exit_status.value_or(-1);
    EXPECT_TRUE(launch.claim.has_value()) << "the new image did not become the user's instance";
  }
}

}  // namespace
}  // namespace tarnwick
