// An error that reaches the shell is logged and shown to the user: a failed
// save must not leave the user wondering why the check mark did not move.

#include <gtest/gtest.h>

#include <stdexcept>

#include "app_scenario_fixture.h"
#include "log_capture.h"
#include "platform/shell_errors.h"
#include "sandbox.h"

namespace tarnwick::testing {
namespace {

using fake::NotificationRecord;

// The log keeps the error's own text; the user is told what was not saved and
// why, in words, with the folder named from the home folder.
TEST_F(AppScenario, AFailedSaveIsLoggedAndShownToTheUser) {
  ScopedEnv home("HOME", backend->home().string());
  start();
  const auto before = notifications().size();
  LogCapture log;
  backend->block_settings_folder();
  choose({"Jiggle Interval", "Every 30 seconds"});

  // Handled and worded by the core: logged as what it is, never as an error nothing foresaw.
  ASSERT_EQ(shell().errors().size(), 1u);
  const std::string what = shell().errors()[0];
  EXPECT_EQ(what.rfind("Could not save the settings: cannot create directories: ", 0), 0u) << what;
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR " + what});
  ASSERT_EQ(notifications().size(), before + 1);
  EXPECT_EQ(notifications().back(),
            (NotificationRecord{"Tarnwick", "",
                                "Your choice was not saved: ~/Library/Application Support/Tarnwick is a file, not a "
                                "folder."}));
}

TEST_F(AppScenario, AnErrorEscapingAnyCallbackIsLoggedAndNotifiedAndTheLoopGoesOn) {
  start();
  const auto before = notifications().size();
  LogCapture log;
  bool later_ran = false;
  shell().queue_loop_action([] { throw std::runtime_error("disk full"); });
  shell().queue_loop_action([&] { later_ran = true; });
  app->run();
  EXPECT_TRUE(later_ran);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"ERROR Unhandled error: disk full"});
  ASSERT_EQ(notifications().size(), before + 1);
  EXPECT_EQ(notifications().back(), (NotificationRecord{"Tarnwick", "", "disk full"}));
}

TEST(ShellErrors, AShellThatCannotNotifyStillLogsAndReportsNothingFurther) {
  LogCapture log;
  report_shell_error([](const std::string&) { throw 42; }, "disk full");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Unhandled error: disk full",
                                                   "ERROR Could not show the error: unknown exception"}));
}

}  // namespace
}  // namespace tarnwick::testing
