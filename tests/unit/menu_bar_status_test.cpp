#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_bar_status.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// Icons with distinct paths, so that each pair shows which one was chosen.
const StatusIcons ICONS{"/res/outline.png", "/res/filled.png", "/res/slash.png"};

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
  EXPECT_EQ(status_for(s.session, false, ICONS), (StatusPair{ICONS.slash, ""}));
  s.session.start_until_turned_off();
  EXPECT_EQ(status_for(s.session, false, ICONS), (StatusPair{ICONS.slash, ""}));
  s.session.start_timed(1800);
  EXPECT_EQ(status_for(s.session, false, ICONS), (StatusPair{ICONS.slash, ""}));
  s.now = 1800.0;
  EXPECT_EQ(status_for(s.session, false, ICONS), (StatusPair{ICONS.slash, ""}));
}

TEST(StatusFor, GrantedPermissionFollowsTheSessionState) {
  FakeClockSession s;
  EXPECT_EQ(s.session.state(), SessionState::INACTIVE);
  EXPECT_EQ(status_for(s.session, true, ICONS), (StatusPair{ICONS.outline, ""}));
  s.session.start_until_turned_off();
  EXPECT_EQ(status_for(s.session, true, ICONS), (StatusPair{ICONS.filled, ""}));
  s.session.start_timed(1800);
  EXPECT_EQ(status_for(s.session, true, ICONS), (StatusPair{ICONS.filled, "30m"}));
  s.session.stop();
  EXPECT_EQ(status_for(s.session, true, ICONS), (StatusPair{ICONS.outline, ""}));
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
    const auto [icon, title] = status_for(s.session, true, ICONS);
    EXPECT_EQ(icon, std::string(row.icon) == "filled" ? ICONS.filled : ICONS.outline) << "at " << row.at;
    EXPECT_EQ(title, row.title) << "at " << row.at;
    EXPECT_EQ(timed_status(s.session, ICONS), (StatusPair{icon, title})) << "at " << row.at;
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
    EXPECT_EQ(status_for(s.session, true, ICONS), (StatusPair{ICONS.filled, row.title})) << row.label;
  }
}

TEST(TimedStatus, NotTimedMeansOutlineWithoutTitle) {
  FakeClockSession s;
  EXPECT_EQ(timed_status(s.session, ICONS), (StatusPair{ICONS.outline, ""}));
}

TEST(StatusIcons, LieInAssetsMenuUnderTheResourceDirectoryAndTouchNothing) {
  const fs::path resources = "/nowhere/Tarnwick.app/Contents/Resources";
  const StatusIcons icons = status_icons(resources);
  EXPECT_EQ(icons.outline, (resources / "assets/menu/shield-outline.png").string());
  EXPECT_EQ(icons.filled, (resources / "assets/menu/shield-filled.png").string());
  EXPECT_EQ(icons.slash, (resources / "assets/menu/shield-slash.png").string());
  EXPECT_FALSE(fs::exists("/nowhere"));
}

}  // namespace
}  // namespace tarnwick
