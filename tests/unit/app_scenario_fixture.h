#pragma once
// Test fixture: the whole application on the fake desktop. A test prepares
// the backend (trust, settings file, scripted tools), starts the application
// and then uses it as a user would, through the shell's menu, ticks and events.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app.h"
#include "app_events.h"
#include "idle_monitor.h"
#include "platform/fake/fake_backend.h"

namespace tarnwick::testing {

class AppScenario : public ::testing::Test {
 protected:
  void TearDown() override { stop(); }

  /// Starts the application on the backend as prepared, and waits until the
  /// guard thread has run its first cycle and sleeps on the fake clock.
  void start() {
    app = std::make_unique<TarnwickApp>(backend->platform());
    ASSERT_TRUE(backend->clock.wait_for_sleepers(1)) << "the guard thread never went to sleep";
  }

  /// Ends this application and begins again on a fresh backend. The old guard
  /// thread stays asleep on the old backend's clock, which it keeps alive.
  void restart_backend(fake::FakeBackendOptions options = {}) {
    stop();
    backend = std::make_unique<fake::FakeBackend>(options);
  }

  /// Chooses a menu item by its title path.
  void choose(const std::vector<std::string>& path) { backend->shell.choose(path); }

  /// The log messages (without level), in order.
  std::vector<std::string> log_messages() const {
    std::vector<std::string> out;
    for (const auto& line : backend->events->texts("log")) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }

  /// The log messages that start with one of the prefixes, in order.
  std::vector<std::string> log_lines_starting(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> out;
    for (const auto& message : log_messages())
      if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return message.rfind(p, 0) == 0; }))
        out.push_back(message);
    return out;
  }

  /// The notification messages, in order.
  std::vector<std::string> notices() const {
    std::vector<std::string> out;
    for (const auto& n : backend->shell.notifications()) out.push_back(n.message);
    return out;
  }

  fake::FakeShell& shell() { return backend->shell; }

  std::unique_ptr<fake::FakeBackend> backend = std::make_unique<fake::FakeBackend>();
  std::unique_ptr<TarnwickApp> app;

 private:
  void stop() {
    app.reset();
    // The process-wide slots point into this backend; the next application
    // binds its own, and until then nothing may reach the old ones.
    reset_app_events_for_testing();
    reset_key_tap_slots_for_testing();
  }
};

}  // namespace tarnwick::testing
