#include "permission.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "log_capture.h"
#include "platform/fake/fake_shell.h"
#include "platform/fake/fake_system.h"

namespace tarnwick {
namespace {

/// The system's two trust questions, with the answers the test chooses.
struct FakeAccessibility : AccessibilityFacility {
  bool present = true;  // false: neither question can be asked (the library is missing)
  bool options_answer = false;
  bool plain_answer = false;
  bool plain_throws = false;
  int with_options = 0;
  int plain = 0;
  std::vector<bool> prompts;  // the prompt flag of each options call

  bool trusted_with_options(bool prompt) override {
    if (!present) throw std::runtime_error("ApplicationServices missing");
    ++with_options;
    prompts.push_back(prompt);
    return options_answer;
  }
  bool trusted() override {
    if (!present) throw std::runtime_error("ApplicationServices missing");
    ++plain;
    if (plain_throws) throw std::runtime_error("AXIsProcessTrusted missing");
    return plain_answer;
  }
  bool has_permission_records() const override { return true; }
};

/// The fake backend's process runner, on an event log of its own.
struct Runner : fake::FakeProcessRunner {
  Runner() : FakeProcessRunner(std::make_shared<fake::FakeEventLog>()) {}
};

TEST(PermissionTrust, AnswersFromTheTwoQuestions) {
  struct Case {
    const char* name;
    bool present;
    bool options_answer;
    bool plain_answer;
    bool plain_throws;
    bool trusted;
    int options_calls;
    int plain_calls;
  };
  const Case cases[] = {
      {"library missing", false, true, true, false, false, 0, 0},
      {"both answer no", true, false, false, false, false, 1, 1},
      {"options no, plain yes", true, false, true, false, true, 1, 1},
      {"options yes", true, true, false, false, true, 1, 0},
      {"plain function missing", true, false, true, true, false, 1, 1},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    FakeAccessibility api;
    api.present = c.present;
    api.options_answer = c.options_answer;
    api.plain_answer = c.plain_answer;
    api.plain_throws = c.plain_throws;

    EXPECT_EQ(is_trusted(api), c.trusted) << c.name;
    EXPECT_EQ(api.with_options, c.options_calls) << c.name;
    EXPECT_EQ(api.plain, c.plain_calls) << c.name;
    for (bool prompt : api.prompts) EXPECT_FALSE(prompt) << c.name << ": the query must stay silent";
    EXPECT_TRUE(log.lines().empty()) << c.name << ": the trust query never logs";
  }
}

TEST(PermissionTrust, AsksAfreshOnEveryQuery) {
  FakeAccessibility api;
  api.plain_answer = true;
  EXPECT_TRUE(is_trusted(api));
  api.plain_answer = false;
  EXPECT_FALSE(is_trusted(api)) << "no answer is remembered";
  EXPECT_EQ(api.with_options, 2);
  EXPECT_EQ(api.plain, 2);
}

TEST(PermissionPrompt, AsksWithThePromptFlagOnceAndIgnoresTheAnswer) {
  testing::LogCapture log;
  FakeAccessibility api;
  request_trust_prompt(api);
  EXPECT_EQ(api.with_options, 1);
  EXPECT_EQ(api.prompts, std::vector<bool>{true});
  EXPECT_EQ(api.plain, 0);

  FakeAccessibility missing;
  missing.present = false;
  EXPECT_NO_THROW(request_trust_prompt(missing));
  EXPECT_TRUE(log.lines().empty());
}

TEST(PermissionReset, OnlyAnUntrustedProcessClearsItsRecords) {
  for (const bool trusted : {true, false}) {
    Runner runner;
    EXPECT_EQ(should_clear_stale_grant(trusted), !trusted);
    EXPECT_EQ(clear_stale_accessibility_grants(runner, trusted), !trusted) << trusted;
    EXPECT_EQ(runner.runs().size(), trusted ? 0u : 2u) << trusted;
  }
}

// The identifier reaches the tool as one argument, the last, whatever it holds.
TEST(PermissionReset, TheToolGetsTheIdentifierAsItsLastArgument) {
  for (const std::string identifier : {"com.example.App", "Tarnwick", "", "with space", "a;b $(c)"}) {
    Runner runner;
    run_tccutil_reset(runner, identifier);
    ASSERT_EQ(runner.runs().size(), 1u) << identifier;
    EXPECT_EQ(runner.runs()[0].program, "/usr/bin/tccutil");
    EXPECT_EQ(runner.runs()[0].args, (std::vector<std::string>{"reset", "Accessibility", identifier}));
    EXPECT_EQ(tccutil_reset_args(identifier), runner.runs()[0].args);
  }
}

TEST(PermissionReset, UntrustedResetsOwnIdentifierThenLegacyOneWhateverTheyExitWith) {
  ASSERT_FALSE(BUNDLE_ID.empty());
  EXPECT_NE(BUNDLE_ID.find('.'), std::string_view::npos) << "a reverse-DNS identifier";
  for (int exit_status : {0, 1}) {
    Runner runner;
    runner.script("/usr/bin/tccutil", {exit_status, "", ""});
    EXPECT_TRUE(clear_stale_accessibility_grants(runner, false));
    ASSERT_EQ(runner.runs().size(), 2u);
    EXPECT_EQ(runner.runs()[0].program, "/usr/bin/tccutil");
    EXPECT_EQ(runner.runs()[0].args, (std::vector<std::string>{"reset", "Accessibility", std::string(BUNDLE_ID)}));
    EXPECT_EQ(runner.runs()[1].program, "/usr/bin/tccutil");
    EXPECT_EQ(runner.runs()[1].args, (std::vector<std::string>{"reset", "Accessibility", "Tarnwick"}));
    for (const auto& run : runner.runs()) EXPECT_FALSE(run.capture);
  }
}

TEST(PermissionReset, ToolThatCannotStartIsLoggedAndTheResetGoesOn) {
  testing::LogCapture log;
  Runner runner;
  runner.fail_to_start("/usr/bin/tccutil");
  EXPECT_TRUE(clear_stale_accessibility_grants(runner, false));
  EXPECT_EQ(runner.runs().size(), 2u);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "ERROR Failed to run /usr/bin/tccutil: Cannot start /usr/bin/tccutil: No such file or directory",
                             "ERROR Failed to run /usr/bin/tccutil: Cannot start /usr/bin/tccutil: No such file or directory",
                         }));
}

TEST(PermissionSettings, OpensExactlyTheSettingsLink) {
  testing::LogCapture log;
  Runner runner;
  runner.script("/usr/bin/open", {1, "", ""});
  open_accessibility_settings(runner);
  ASSERT_EQ(runner.runs().size(), 1u);
  EXPECT_EQ(runner.runs()[0].program, "/usr/bin/open");
  EXPECT_EQ(runner.runs()[0].args, (std::vector<std::string>{
                                     "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
                                     "Privacy_Accessibility"}));
  EXPECT_FALSE(runner.runs()[0].capture);
  EXPECT_TRUE(log.lines().empty()) << "the exit status is not examined";

  Runner broken;
  broken.fail_to_start("/usr/bin/open");
  EXPECT_NO_THROW(open_accessibility_settings(broken));
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"ERROR Failed to run /usr/bin/open: Cannot start /usr/bin/open: No such file or directory"});
}

TEST(PermissionAlert, AbortEndsTheAlertOnScreenWhichAnswersAborted) {
  fake::FakeClock clock;
  fake::FakeShell shell(clock, std::make_shared<fake::FakeEventLog>());
  // The user has not answered yet when trust arrives and the alert is ended.
  shell.script_alert({AlertChoice::open_settings, {[&] { abort_open_alert(shell); }}});
  EXPECT_EQ(shell.alert("Accessibility", "Grant access", "Open System Settings", "Later"),
            AlertChoice::aborted);
  EXPECT_FALSE(shell.in_alert());
  EXPECT_EQ(shell.abort_calls(), 1);
}

}  // namespace
}  // namespace tarnwick
