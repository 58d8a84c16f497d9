#include "app_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "log_capture.h"

namespace tarnwick {
namespace {

struct FakeEventSource : AppEventSource {
  int accessory_calls = 0;
  std::vector<std::function<void()>> activation_handlers;
  std::vector<std::function<void()>> accessibility_handlers;

  void set_accessory_policy() override { ++accessory_calls; }
  void observe_did_become_active(std::function<void()> handler) override {
    activation_handlers.push_back(std::move(handler));
  }
  void observe_accessibility_changes(std::function<void()> handler) override {
    accessibility_handlers.push_back(std::move(handler));
  }

  void become_active() {
    for (auto& handler : activation_handlers) handler();
  }
  void report_accessibility_change() {
    for (auto& handler : accessibility_handlers) handler();
  }
};

struct CountingApp : ActiveApp {
  int became_active = 0;
  int accessibility_changed = 0;
  void on_became_active() override { ++became_active; }
  void on_accessibility_api_changed() override { ++accessibility_changed; }
};

/// Each test starts as a fresh process does: no active app, no bridge.
class AppEvents : public ::testing::Test {
 protected:
  void SetUp() override { reset_app_events_for_testing(); }
  void TearDown() override { reset_app_events_for_testing(); }
};

TEST_F(AppEvents, ForwardersWithoutAnActiveAppDoNothing) {
  EXPECT_EQ(_ACTIVE_APP, nullptr);
  notify_app_became_active();
  notify_accessibility_api_changed();
  accessibility_api_callback();
  AppEventBridge().appDidBecomeActive_(nullptr);
}

TEST_F(AppEvents, AttachedAppReceivesEachEventExactlyOnce) {
  FakeEventSource source;
  CountingApp app;
  auto bridge = attach_bridge(source, app);

  EXPECT_EQ(_ACTIVE_APP, &app);
  EXPECT_EQ(_ACTIVE_BRIDGE, bridge);
  ASSERT_EQ(source.activation_handlers.size(), 1u);
  ASSERT_EQ(source.accessibility_handlers.size(), 1u);

  source.become_active();
  EXPECT_EQ(app.became_active, 1);
  EXPECT_EQ(app.accessibility_changed, 0);

  source.report_accessibility_change();
  EXPECT_EQ(app.became_active, 1);
  EXPECT_EQ(app.accessibility_changed, 1);

  bridge->appDidBecomeActive_(nullptr);
  EXPECT_EQ(app.became_active, 2);
}

TEST_F(AppEvents, LaterAttachReplacesTheActiveApp) {
  FakeEventSource source;
  CountingApp first;
  CountingApp second;
  attach_bridge(source, first);
  auto bridge = attach_bridge(source, second);
  EXPECT_EQ(_ACTIVE_BRIDGE, bridge);
  notify_accessibility_api_changed();
  EXPECT_EQ(first.accessibility_changed, 0);
  EXPECT_EQ(second.accessibility_changed, 1);
}

TEST_F(AppEvents, HideDockIconMakesTheApplicationAnAccessory) {
  FakeEventSource source;
  hide_dock_icon(source);
  EXPECT_EQ(source.accessory_calls, 1);
  EXPECT_TRUE(source.activation_handlers.empty());
}

TEST(Relaunch, ArgumentsAreTheExecutableThenTheWholeArgumentVector) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"p"}, {"e", "p"}},
      {{"p", "x"}, {"e", "p", "x"}},
      {{}, {"e"}},
      {{"p", "two words", ""}, {"e", "p", "two words", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(relaunch_arguments("e", c.argv), c.expected);
}

struct FakeImage : ProcessImage {
  std::string executable = "/Applications/Tarnwick.app/Contents/MacOS/tarnwick";
  std::vector<std::string> argv = {"tarnwick", "x"};
  bool fails = false;
  std::vector<std::pair<std::string, std::vector<std::string>>> replaced;

  std::string executable_path() override { return executable; }
  std::vector<std::string> arguments() override { return argv; }
  void replace(const std::string& program, const std::vector<std::string>& args) override {
    replaced.emplace_back(program, args);
    if (fails) throw std::runtime_error("Cannot start " + program + ": Permission denied");
  }
};

TEST(Relaunch, ReplacesTheImageWithTheRunningExecutable) {
  testing::LogCapture log;
  FakeImage image;
  relaunch_current_process(image);
  ASSERT_EQ(image.replaced.size(), 1u);
  EXPECT_EQ(image.replaced[0].first, image.executable);
  EXPECT_EQ(image.replaced[0].second, (std::vector<std::string>{image.executable, "tarnwick", "x"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST(Relaunch, FailureIsLoggedAndTheProcessCarriesOn) {
  testing::LogCapture log;
  FakeImage image;
  image.fails = true;
  EXPECT_NO_THROW(relaunch_current_process(image));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Relaunch failed: Cannot start "
                                                  "/Applications/Tarnwick.app/Contents/MacOS/tarnwick: "
                                                  "Permission denied"});

  log.clear();
  FakeImage unknown;
  unknown.executable = "";
  relaunch_current_process(unknown);
  EXPECT_TRUE(unknown.replaced.empty());
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Relaunch failed: the running executable cannot be found"});
}

}  // namespace
}  // namespace tarnwick
