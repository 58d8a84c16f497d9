// A user's first run on the fake desktop: what must go right before the user
// has granted anything, while they grant it, and on a system whose pointer
// moves land late.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "autostart_manager.h"
#include "menu_bar_status.h"
#include "permission.h"

namespace tarnwick::testing {
namespace {

using Positions = std::vector<PointerPosition>;
using Strings = std::vector<std::string>;
using fake::ProcessImageReplaced;

// ---- Key presses after the Accessibility grant ------------------------------------------

TEST_F(AppScenario, TheKeyTapIsMadeOnceTheGrantArrivesAndKeyPressesThenHoldBackTheNudge) {
  // Untrusted (a first run): no keyboard tap is even tried, since on a Mac
  // trying would bring the Input Monitoring question before the user has
  // answered the Accessibility one.
  backend->accessibility.set_trusted(false);
  start();
  shell().tick(2);
  EXPECT_FALSE(backend->key_tap.installed());
  EXPECT_TRUE(backend->events->lines({"tap"}).empty());
  EXPECT_EQ(backend->events->count("log", "INFO Key tap installed."), 0u);

  // The user grants the permission: the next tick makes the tap, once.
  backend->accessibility.set_trusted(true);
  shell().tick();
  EXPECT_TRUE(backend->key_tap.installed());
  shell().tick(3);
  EXPECT_EQ(backend->events->count("log", "INFO Key tap installed."), 1u);

  // A user who types but never moves the pointer is never nudged.
  choose({"Until Turned Off"});
  for (int i = 0; i < 8; ++i) {
    shell().tick(10);
    backend->key_tap.press_key();
  }
  EXPECT_TRUE(backend->pointer->moves().empty());

  // Once the typing stops, the nudge comes at the threshold.
  shell().tick(32);
  EXPECT_FALSE(backend->pointer->moves().empty());
}

TEST_F(AppScenario, ATapThatStillCannotBeMadeIsTriedAgainQuietly) {
  backend->key_tap.refuse = true;  // trusted, yet the tap is refused
  start();
  shell().tick(3);
  EXPECT_FALSE(backend->key_tap.installed());
  EXPECT_EQ(backend->events->count("log", "INFO Key tap installed."), 0u);
  backend->key_tap.refuse = false;
  backend->app_events.fire_did_become_active();
  EXPECT_TRUE(backend->key_tap.installed());
  EXPECT_EQ(backend->events->count("log", "INFO Key tap installed."), 1u);
}

// ---- The login-item ask does not hold back the status item -------------------------------

TEST_F(AppScenario, TheMenuIsUpBeforeTheLoginItemAskAnswersAndTheMarkFollowsTheAnswer) {
  restart_backend(login_items_by_osascript());  // System Events may wait for the user's consent
  backend->processes.script(OSASCRIPT_PATH, ProcessResult{0, "true\n", ""});
  shell().hold_background_work = true;  // System Events waits for the user's consent
  start();

  EXPECT_EQ(shell().menu_count(), 1);
  EXPECT_EQ(shell().icon(), icons().outline);
  EXPECT_EQ(shell().background_work_held(), 1u);
  EXPECT_FALSE(shell().item({"Start at Login"}).state());
  EXPECT_TRUE(backend->processes.runs_of(OSASCRIPT_PATH).empty());

  shell().finish_background_work();
  EXPECT_TRUE(shell().item({"Start at Login"}).state());
  EXPECT_EQ(backend->processes.runs_of(OSASCRIPT_PATH).size(), 1u);
}

TEST_F(AppScenario, AStartAtLoginChoiceMadeBeforeTheAnswerStands) {
  restart_backend(login_items_by_osascript());
  backend->processes.script(OSASCRIPT_PATH, ProcessResult{0, "false\n", ""});
  shell().hold_background_work = true;
  start();
  choose({"Start at Login"});
  EXPECT_TRUE(shell().item({"Start at Login"}).state());

  shell().finish_background_work();  // the late answer "false" changes nothing
  EXPECT_TRUE(shell().item({"Start at Login"}).state());
  EXPECT_EQ(notices(), (std::vector<std::string>{"Enabled."}));
}

// ---- One system question at a time ------------------------------------------------------

// A first run on a Mac, as the user meets it. Start-up asks one question, the
// Accessibility prompt; the keyboard tap (and with it Input Monitoring) waits
// for the grant, the notification question for the first notice, and Start at
// Login asks nothing at all.
TEST_F(AppScenario, AFirstRunAsksOneSystemQuestionAtATimeEachWhenItIsNeeded) {
  backend->accessibility.set_trusted(false);
  backend->notifications.permission = NotificationPermission::NOT_DETERMINED;
  start();
  shell().tick(3);
  EXPECT_EQ(backend->accessibility.prompts(), 1) << "the Accessibility prompt";
  EXPECT_EQ(backend->notifications.requests, 0);
  EXPECT_TRUE(backend->events->lines({"tap"}).empty());
  EXPECT_TRUE(backend->processes.runs_of(OSASCRIPT_PATH).empty());
  EXPECT_EQ(backend->login_service.reads(), 1) << "read, which asks nothing";

  // A start before the grant: the alert, then System Settings. Still no other question.
  shell().script_alert({AlertChoice::open_settings, {}});
  choose({"Until Turned Off"});
  EXPECT_EQ(backend->processes.runs_of(std::string(OPEN_TOOL)).size(), 1u);
  EXPECT_EQ(backend->notifications.requests, 0);
  EXPECT_TRUE(backend->events->lines({"tap"}).empty());

  // The grant, heard through the system's notice: the tap is made now, and a
  // moment later the second reading agrees; nothing restarts.
  backend->accessibility.set_trusted(true);
  backend->app_events.report_accessibility_change();
  EXPECT_EQ(backend->events->lines({"tap"}), Strings{"tap: made"});
  shell().advance(TRUST_RECHECK_SECONDS);
  EXPECT_TRUE(backend->process_image.replacements().empty());
  EXPECT_EQ(permission_title(), "Accessibility: Granted");

  // The first notice asks about notifications, once, and waits for the answer.
  choose({"Until Turned Off"});
  EXPECT_EQ(backend->notifications.requests, 1);
  backend->notifications.answer_request(true);
  EXPECT_EQ(notices(), Strings{"Active - Prevention enabled"});
  EXPECT_EQ(backend->accessibility.prompts(), 1) << "asked once in the whole run";
}

// ---- The Accessibility notice and the second reading --------------------------------------

TEST_F(AppScenario, TrustThatLagsTheNoticeIsReadAgainAndNothingRestarts) {
  backend->accessibility.set_trusted(false);
  start();
  choose({"Accessibility: Missing"});  // the user is sent to System Settings
  // The switch is on; the system's answer still says untrusted at the notice,
  // trusted a moment later.
  backend->accessibility.set_trusted(true);
  backend->accessibility.queue_answers({false});
  backend->app_events.report_accessibility_change();
  EXPECT_EQ(permission_title(), "Accessibility: Missing");
  shell().advance(TRUST_RECHECK_SECONDS / 2);
  EXPECT_EQ(shell().tasks_waiting(), 1u) << "not read again yet";
  shell().advance(TRUST_RECHECK_SECONDS / 2);
  EXPECT_TRUE(backend->process_image.replacements().empty());
  EXPECT_EQ(permission_title(), "Accessibility: Granted");
  EXPECT_EQ(shell().icon(), icons().outline);
  // Granted, so the user is no longer being sent there: a later change restarts nothing.
  EXPECT_FALSE(relaunches_on_accessibility_change(*backend));
}

TEST_F(AppScenario, NoticesInQuickSuccessionAreDecidedOnceAtTheLastOnesReading) {
  backend->accessibility.set_trusted(false);
  start();
  choose({"Accessibility: Missing"});
  backend->app_events.report_accessibility_change();
  shell().advance(0.1);
  backend->app_events.report_accessibility_change();
  EXPECT_NO_THROW(shell().advance(TRUST_RECHECK_SECONDS - 0.05)) << "the first notice's reading is passed over";
  EXPECT_THROW(shell().advance(0.1), ProcessImageReplaced);
  EXPECT_EQ(backend->process_image.replacements().size(), 1u);
}

// ---- Start at Login through the Mac's login item service -----------------------------------

TEST_F(AppScenario, StartAtLoginRegistersTheRunningBundleAndSaysWhereToApproveIt) {
  const std::string approval(AUTOSTART_APPROVAL_NOTICE);
  const struct {
    const char* name;
    bool needs_approval;
    std::string refuse;
    bool ends_on;
    std::string notice;
  } cases[] = {
      {"registered", false, "", true, "Enabled."},
      {"waits for the user's approval", true, "", true, approval},
      {"refused", false, "Operation not permitted", false, "Start at Login was not turned on: Operation not permitted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart_backend();
    backend->login_service.needs_approval = c.needs_approval;
    backend->login_service.refuse = c.refuse;
    start();
    choose({"Start at Login"});
    EXPECT_EQ(backend->events->lines({"login"}), Strings{"login: register"});
    EXPECT_EQ(shell().item({"Start at Login"}).state(), c.ends_on);
    EXPECT_EQ(notices(), Strings{c.notice});
    EXPECT_TRUE(backend->processes.runs().empty()) << "no System Events, no tool";
  }
  EXPECT_NE(approval.find("System Settings \u2192 General \u2192 Login Items"), std::string::npos);

  // Held back for approval, the item is registered: the next start shows the mark.
  restart_backend();
  backend->login_service.status = fake::FakeLoginItemService::Status::requires_approval;
  start();
  EXPECT_TRUE(shell().item({"Start at Login"}).state());
  choose({"Start at Login"});
  EXPECT_EQ(backend->events->lines({"login"}), Strings{"login: unregister"});
  EXPECT_EQ(notices(), Strings{"Disabled."});
}

// ---- A second open from Finder --------------------------------------------------------------

TEST_F(AppScenario, OpeningTarnwickAgainShowsItsMenuOrSaysWhereItIs) {
  start();
  backend->app_events.reopen();
  EXPECT_EQ(backend->events->lines({"menu"}).back(), "menu: opened");
  EXPECT_TRUE(notifications().empty());

  shell().menu_opens = false;  // the status item is hidden (behind the notch, or too many items)
  backend->app_events.reopen();
  EXPECT_EQ(notices(), Strings{std::string(ALREADY_RUNNING_NOTICE)});
  EXPECT_EQ(backend->events->count("log", "INFO Opened again while running."), 2u);

  // Linux tells no reopening: a second launch there answers from the command line.
  fake::FakeBackendOptions linux_desktop;
  linux_desktop.system = fake::FakeSystem::LINUX;
  restart_backend(linux_desktop);
  start();
  backend->app_events.reopen();
  EXPECT_TRUE(backend->events->lines({"menu"}) == Strings{"menu: 13 rows"});
}

// ---- Not napped while a session runs --------------------------------------------------------

TEST_F(AppScenario, TheProcessActivityIsHeldExactlyWhileASessionRuns) {
  backend->accessibility.set_trusted(false);
  start();
  choose({"Until Turned Off"});  // refused: nothing runs
  choose({"Stop"});              // nothing ran
  EXPECT_TRUE(backend->events->lines({"activity"}).empty());

  backend->accessibility.set_trusted(true);
  const std::string begin = "activity: begin " + std::string(SESSION_ACTIVITY_REASON);
  choose({"Until Turned Off"});
  EXPECT_TRUE(backend->activity.held());
  choose({"Timed Session", "15m"});  // a session replaced by another: still one activity
  choose({"Stop"});
  EXPECT_FALSE(backend->activity.held());
  choose({"Timed Session", "15m"});
  shell().tick(899);
  EXPECT_TRUE(backend->activity.held());
  shell().tick();  // the session ends by itself
  EXPECT_FALSE(backend->activity.held());
  EXPECT_EQ(backend->events->lines({"activity"}), (Strings{begin, "activity: end", begin, "activity: end"}));
  EXPECT_TRUE(shell().errors().empty());
}

// ---- Moves that land late -------------------------------------------------------------------

TEST_F(AppScenario, ANudgeWhoseMovesLandLateIsNotTakenForActivity) {
  backend->write_settings_file(R"({"idle_threshold_seconds": 30, "jiggle_interval": "every_10"})");
  backend->pointer->land_moves_late(true);
  start();
  choose({"Until Turned Off"});

  shell().tick(31);  // the first nudge, at the threshold
  EXPECT_EQ(backend->pointer->moves(), (Positions{{499, 299}, {500, 300}}));

  // The wait of 10 s, the loop's second: the user is still idle, so the next
  // cycle nudges again (were the landing of the move back taken for activity,
  // the idle time would restart and nothing would move for 30 s).
  shell().tick(13);
  EXPECT_EQ(backend->pointer->moves(), (Positions{{499, 299}, {500, 300}, {499, 299}, {500, 300}}));
  EXPECT_EQ(backend->pointer->position(), (PointerPosition{500, 300}));
}

}  // namespace
}  // namespace tarnwick::testing
