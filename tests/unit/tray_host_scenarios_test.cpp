// A desktop where no tray shows Tarnwick's icon: the user is told once, after
// the grace a tray gets to start beside Tarnwick at login, in the desktop's
// words where it has some; Tarnwick keeps working; a tray that starts later is
// logged, and from then on the shell is no longer asked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "tray_host.h"

namespace tarnwick::testing {
namespace {

class TrayHost : public AppScenario {
 protected:
  /// The notifications about the missing tray, as "subtitle: message".
  std::vector<std::string> tray_notices() const {
    std::vector<std::string> out;
    for (const auto& n : notifications())
      if (n.subtitle == TRAY_MISSING_SUBTITLE) out.push_back(n.subtitle + ": " + n.message);
    return out;
  }
  std::size_t logged(std::string_view message) const {
    return backend->events->count("log", "INFO " + std::string(message));
  }
};

TEST_F(TrayHost, NoTrayIsToldOnceAfterTheGraceInTheDesktopsWordsAndTarnwickKeepsWorking) {
  struct Row {
    std::string advice;    // the backend's own words; empty: Tarnwick's
    std::string expected;  // the message told
  };
  const std::vector<Row> rows = {
      {"", std::string(TRAY_MISSING_ADVICE)},
      {"Turn on the AppIndicator extension.", "Turn on the AppIndicator extension."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("advice: \"" + row.advice + "\"");
    restart_backend();
    backend->platform().wording.tray_missing_advice = row.advice;
    shell().tray_shown = false;
    start();
    shell().tick(static_cast<int>(TrayHostWatch::GRACE_SECONDS) - 1);
    EXPECT_TRUE(tray_notices().empty()) << "told within the grace";
    EXPECT_EQ(logged(TRAY_MISSING_LOG), 0u);

    shell().tick();
    EXPECT_EQ(tray_notices(), std::vector<std::string>{std::string(TRAY_MISSING_SUBTITLE) + ": " + row.expected});
    EXPECT_EQ(logged(TRAY_MISSING_LOG), 1u);

    // Still no tray an hour later: nothing more is said, and sessions run as anywhere.
    shell().tick(3600);
    choose({"Until Turned Off"});
    EXPECT_TRUE(guard_enabled());
    EXPECT_EQ(notices().back(), "Active - Prevention enabled");
    EXPECT_EQ(tray_notices().size(), 1u);
    EXPECT_EQ(logged(TRAY_MISSING_LOG), 1u);
  }
}

TEST_F(TrayHost, ATrayThatStartsWithinTheGraceIsNeverMentioned) {
  shell().tray_shown = false;
  start();
  shell().tick(static_cast<int>(TrayHostWatch::GRACE_SECONDS) - 2);
  shell().tray_shown = true;  // the panel came up a little after Tarnwick, as at login
  shell().tick(60);
  EXPECT_TRUE(tray_notices().empty());
  EXPECT_EQ(logged(TRAY_MISSING_LOG), 0u);
  EXPECT_EQ(logged(TRAY_FOUND_LOG), 0u);
}

TEST_F(TrayHost, ATrayThatStartsAfterTheNoticeIsLoggedOnceAndThenNoLongerAskedFor) {
  shell().tray_shown = false;
  start();
  shell().tick(static_cast<int>(TrayHostWatch::GRACE_SECONDS) + 5);
  ASSERT_EQ(tray_notices().size(), 1u);

  shell().tray_shown = true;
  shell().tick();
  EXPECT_EQ(logged(TRAY_FOUND_LOG), 1u);
  const int asked = shell().tray_questions;
  // The tray goes and comes back (a panel restarts): the user was told once, and that stays so.
  shell().tray_shown = false;
  shell().tick(120);
  shell().tray_shown = true;
  shell().tick(5);
  EXPECT_EQ(shell().tray_questions, asked) << "the shell is asked on after a tray was seen";
  EXPECT_EQ(tray_notices().size(), 1u);
  EXPECT_EQ(logged(TRAY_FOUND_LOG), 1u);
}

TEST_F(TrayHost, ADesktopWhoseTrayShowsFromTheStartIsAskedOnceAndToldNothing) {
  start();
  shell().tick(60);
  EXPECT_EQ(shell().tray_questions, 1);
  EXPECT_TRUE(tray_notices().empty());
  EXPECT_EQ(logged(TRAY_FOUND_LOG), 0u);
}

}  // namespace
}  // namespace tarnwick::testing
