// A user's first run on the fake desktop: what must go right before the user
// has granted anything, while they grant it, and on a system whose pointer
// moves land late.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "autostart_manager.h"
#include "menu_bar_status.h"

namespace tarnwick::testing {
namespace {

using Positions = std::vector<PointerPosition>;

// ---- Key presses after the Accessibility grant ------------------------------------------

TEST_F(AppScenario, TheKeyTapIsMadeOnceTheGrantArrivesAndKeyPressesThenHoldBackTheNudge) {
  // Untrusted, no keyboard tap can be made (as on a first run).
  backend->accessibility.set_trusted(false);
  backend->key_tap.refuse = true;
  start();
  shell().tick(2);
  EXPECT_FALSE(backend->key_tap.installed());
  EXPECT_EQ(backend->events->count("log", "INFO Key tap installed."), 0u);

  // The user grants the permission: the next tick makes the tap, once.
  backend->accessibility.set_trusted(true);
  backend->key_tap.refuse = false;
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
  backend->processes.script(OSASCRIPT_PATH, ProcessResult{0, "false\n", ""});
  shell().hold_background_work = true;
  start();
  choose({"Start at Login"});
  EXPECT_TRUE(shell().item({"Start at Login"}).state());

  shell().finish_background_work();  // the late answer "false" changes nothing
  EXPECT_TRUE(shell().item({"Start at Login"}).state());
  EXPECT_EQ(notices(), (std::vector<std::string>{"Enabled."}));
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
