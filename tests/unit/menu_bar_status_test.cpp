#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_bar_status.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// A session on a clock the test moves by hand.
struct FakeClockSession {
  double now = 0.0;
  Session session{[this] { return now; }};
};

TEST(RemainingTitle, MinutesRoundUpFromSixtySecondsAndSecondsBelow) {
  const struct {
    long long seconds;
    const char* title;
  } table[] = {{28800, "480m"}, {14400, "240m"}, {3600, "60m"}, {1800, "30m"}, {1741, "30m"}, {1740, "29m"},
               {121, "3m"},     {120, "2m"},     {61, "2m"},    {60, "1m"},    {59, "59s"},   {10, "10s"},
               {9, "9s"},       {1, "1s"}};
  for (const auto& row : table) EXPECT_EQ(remaining_title(row.seconds), row.title) << row.seconds;
}

TEST(StatusFor, MissingPermissionShowsTheSlashWhateverTheSession) {
  FakeClockSession s;
  EXPECT_EQ(status_for(s.session, false), (StatusPair{SLASH_ICON, ""}));
  s.session.start_until_turned_off();
  EXPECT_EQ(status_for(s.session, false), (StatusPair{SLASH_ICON, ""}));
  s.session.start_timed(1800);
  EXPECT_EQ(status_for(s.session, false), (StatusPair{SLASH_ICON, ""}));
  s.now = 1800.0;
  EXPECT_EQ(status_for(s.session, false), (StatusPair{SLASH_ICON, ""}));
}

TEST(StatusFor, GrantedPermissionFollowsTheSessionState) {
  FakeClockSession s;
  EXPECT_EQ(status_for(s.session), (StatusPair{OUTLINE_ICON, ""}));
  EXPECT_EQ(status_for(s.session, true), (StatusPair{OUTLINE_ICON, ""}));
  s.session.start_until_turned_off();
  EXPECT_EQ(status_for(s.session), (StatusPair{FILLED_ICON, ""}));
  s.session.start_timed(1800);
  EXPECT_EQ(status_for(s.session), (StatusPair{FILLED_ICON, "30m"}));
  s.session.stop();
  EXPECT_EQ(status_for(s.session), (StatusPair{OUTLINE_ICON, ""}));
}

TEST(StatusFor, TimedSessionShowsItsCountdownUntilNoTimeIsLeft) {
  FakeClockSession s;
  s.session.start_timed(120);
  const struct {
    double at;
    const char* icon;
    const char* title;
  } table[] = {{0.0, "filled", "2m"},  {59.0, "filled", "2m"},   {59.5, "filled", "2m"},  {60.0, "filled", "1m"},
               {60.5, "filled", "1m"},  {61.0, "filled", "59s"}, {119.5, "filled", "1s"}, {120.0, "outline", ""},
               {500.0, "outline", ""}};
  for (const auto& row : table) {
    s.now = row.at;
    const auto [icon, title] = status_for(s.session);
    EXPECT_EQ(icon, std::string(row.icon) == "filled" ? FILLED_ICON : OUTLINE_ICON) << "at " << row.at;
    EXPECT_EQ(title, row.title) << "at " << row.at;
    EXPECT_EQ(timed_status(s.session), (StatusPair{icon, title})) << "at " << row.at;
  }
  // Still timed with nothing left: the countdown tick has not yet ended it.
  EXPECT_EQ(s.session.state(), SessionState::TIMED);
}

TEST(StatusFor, FreshPresetSessionsShowTheirFullLength) {
  const struct {
    const char* label;
    const char* title;
  } table[] = {{"15m", "15m"}, {"30m", "30m"}, {"1h", "60m"}, {"2h", "120m"}, {"4h", "240m"}, {"8h", "480m"}};
  for (const auto& row : table) {
    FakeClockSession s;
    s.now = 42.5;
    s.session.start_timed(seconds_for_preset(row.label));
    EXPECT_EQ(status_for(s.session), (StatusPair{FILLED_ICON, row.title})) << row.label;
  }
}

TEST(TimedStatus, NotTimedMeansOutlineWithoutTitle) {
  FakeClockSession s;
  EXPECT_EQ(timed_status(s.session), (StatusPair{OUTLINE_ICON, ""}));
}

/// Runs the test body in another working directory and restores the old one.
class InOtherWorkingDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    _previous = fs::current_path();
    fs::current_path(fs::temp_directory_path());
  }
  void TearDown() override { fs::current_path(_previous); }

 private:
  fs::path _previous;
};

TEST_F(InOtherWorkingDirectory, IconsLieInAssetsMenuUnderTheProjectRoot) {
  const fs::path root = fs::canonical(TARNWICK_PROJECT_ROOT);
  ASSERT_TRUE(fs::is_directory(root / "src"));
  const struct {
    const std::string& constant;
    const char* file_name;
  } table[] = {{OUTLINE_ICON, "shield-outline.png"},
               {FILLED_ICON, "shield-filled.png"},
               {SLASH_ICON, "shield-slash.png"}};
  for (const auto& row : table) {
    const fs::path icon(row.constant);
    EXPECT_TRUE(icon.is_absolute()) << row.constant;
    EXPECT_EQ(icon, root / "assets" / "menu" / row.file_name);
  }
}

}  // namespace
}  // namespace tarnwick
