// Start at Login that fails, on each desktop and for each cause: the check
// mark flips first as always, the failure is logged as before, and then the
// mark is set back to what is true and the user is told in plain words.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "sandbox.h"
#include "unprivileged.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using fake::FakeSystem;
using fake::NotificationRecord;
using Strings = std::vector<std::string>;

class AutostartFailure : public AppScenario {
 protected:
  struct Case {
    const char* name;
    FakeSystem system;
    bool no_home;
    bool starts_on;
    std::function<void(fake::FakeBackend&)> break_it;  // after start-up, before the choice
    bool unprivileged;  // a read-only folder stops only an ordinary user
    bool ends_on;
    std::string notice;
    std::string log_prefix;
  };

  void run_case(const Case& c) {
    SCOPED_TRACE(c.name);
    fake::FakeBackendOptions options;
    options.system = c.system;
    options.autostart_without_home = c.no_home;
    // The Mac rows are System Events' failures (the login item service's are in first_run_scenarios_test).
    options.login_items_by_osascript = c.system == FakeSystem::MAC;
    restart_backend(options);
    ScopedEnv home("HOME", backend->home().string());
    if (c.starts_on && c.system == FakeSystem::MAC) {
      backend->processes.script(OSASCRIPT_PATH, ProcessResult{0, "true\n", ""});
    } else if (c.starts_on) {
      fs::create_directories(backend->autostart_entry().parent_path());
      std::ofstream(backend->autostart_entry()) << "[Desktop Entry]\nType=Application\nExec=tarnwick\n";
    }
    start();
    ASSERT_EQ(shell().item({"Start at Login"}).state(), c.starts_on);
    c.break_it(*backend);

    const auto before = mark();
    choose({"Start at Login"});
    const std::string flipped = std::string("item: Start at Login ") + (c.starts_on ? "[off]" : "[on]");
    const Strings items = lines_since(before, {"item"});
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), flipped) << "the mark flips first";
    EXPECT_EQ(shell().item({"Start at Login"}).state(), c.ends_on) << "the mark ends on what is true";
    const Strings logged = log_lines_starting({"Autostart"});
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind(c.log_prefix, 0), 0u) << logged[0];
    ASSERT_FALSE(notifications().empty());
    const auto& told = notifications().back();
    EXPECT_EQ(told.message, c.notice);
    EXPECT_EQ(told.title, "Tarnwick");
    EXPECT_TRUE(shell().errors().empty());
  }
};

void read_only_autostart_folder(fake::FakeBackend& backend) {
  const fs::path folder = backend.autostart_entry().parent_path();
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
}

void config_folder_a_file(fake::FakeBackend& backend) {
  const fs::path config = backend.home() / ".config";
  fs::remove_all(config);
  std::ofstream(config) << "not a folder";
}

void osascript_fails(fake::FakeBackend& backend) {
  backend.processes.script(OSASCRIPT_PATH, ProcessResult{1, "", "execution error: System Events got an error. (-1743)"});
}

void osascript_cannot_start(fake::FakeBackend& backend) { backend.processes.fail_to_start(OSASCRIPT_PATH); }

#if defined(__SANITIZE_THREAD__)
constexpr bool THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool THREAD_SANITIZER = true;
#else
constexpr bool THREAD_SANITIZER = false;
#endif
#else
constexpr bool THREAD_SANITIZER = false;
#endif

TEST_F(AutostartFailure, TheMarkEndsOnWhatIsTrueAndTheUserIsTold) {
  const std::string not_on = "Start at Login was not turned on: ";
  const std::string not_off = "Start at Login was not turned off: ";
  const std::string enable_failed = "Autostart enable failed: ";
  const std::string disable_failed = "Autostart disable failed: ";
  const auto on_linux = FakeSystem::LINUX;
  const auto on_mac = FakeSystem::MAC;
  const Case cases[] = {
      {"Linux, on, read-only autostart folder", on_linux, false, false, read_only_autostart_folder, true, false,
       not_on + "the folder ~/.config/autostart is read-only.", enable_failed},
      {"Linux, off, read-only autostart folder", on_linux, false, true, read_only_autostart_folder, true, true,
       not_off + "the folder ~/.config/autostart is read-only.", disable_failed},
      {"Linux, on, the config folder is a file", on_linux, false, false, config_folder_a_file, false, false,
       not_on + "~/.config is a file, not a folder.", enable_failed},
      // With the config folder a file, no entry can start Tarnwick: turning it off succeeds.
      {"Linux, off, the config folder is a file", on_linux, false, true, config_folder_a_file, false, false, "Disabled.",
       "Autostart disabled."},
      {"Linux, on, no home", on_linux, true, false, [](fake::FakeBackend&) {}, false, false,
       not_on + "no home folder is known for your account.", enable_failed},
      {"Mac, on, System Events fails", on_mac, false, false, osascript_fails, false, false,
       not_on + "System Events did not make the change (osascript ended with status 1).", enable_failed},
      // The ask fails as well: nothing was changed, so the mark goes back to where it was.
      {"Mac, off, System Events fails", on_mac, false, true, osascript_fails, false, true,
       not_off + "System Events did not make the change (osascript ended with status 1).", disable_failed},
      {"Mac, on, osascript cannot start", on_mac, false, false, osascript_cannot_start, false, false,
       not_on + "osascript could not be started.", enable_failed},
      {"Mac, off, osascript cannot start", on_mac, false, true, osascript_cannot_start, false, true,
       not_off + "osascript could not be started.", disable_failed},
  };
  for (const auto& c : cases) {
    if (!c.unprivileged) {
      run_case(c);
      continue;
    }
    // Under root these rows run in a forked child, and the controller made
    // there starts its guard thread; ThreadSanitizer cannot start threads in a
    // child of a process that has some, so these rows run in the other builds.
    if (THREAD_SANITIZER && geteuid() == 0) continue;
    run_unprivileged([&] {
      run_case(c);
      // The child's backend is its own: its home folder goes with it.
      app.reset();
      fs::permissions(backend->autostart_entry().parent_path(), fs::perms::owner_all);
      backend.reset();
    });
  }
}

}  // namespace
}  // namespace tarnwick::testing
