// The notification permission: asked once at start-up and remembered, asked
// again only while undetermined and never after a failed request in the same
// run, refusals and failures logged with their cause, and no notification at
// all outside the application bundle.

#include "user_notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "platform/fake/fake_notification_center.h"

namespace tarnwick {
namespace {

using Strings = std::vector<std::string>;

struct NotifierRig {
  fake::FakeNotificationCenter center;
  UserNotifier notifier{center};
  testing::LogCapture log;
  void say(const std::string& message) { notifier.notify("Tarnwick", "System Update", message); }
};

TEST(UserNotifier, WithoutABundleIdentifierEverythingIsSkippedWithOneLogLine) {
  NotifierRig rig;
  rig.center.has_bundle_identifier = false;
  rig.notifier.start();
  rig.say("Active - Prevention enabled");
  rig.say("Session ended");
  EXPECT_EQ(rig.center.reads + rig.center.requests, 0);
  EXPECT_TRUE(rig.center.delivered.empty());
  EXPECT_EQ(rig.log.lines(), Strings{std::string("INFO ") + NOTIFICATIONS_UNAVAILABLE});
}

TEST(UserNotifier, UndeterminedIsAskedWithTheFirstNoticeOnceAndTheAnswerRemembered) {
  NotifierRig rig;
  rig.notifier.start();
  EXPECT_EQ(rig.center.reads, 1);
  EXPECT_FALSE(rig.center.request_held()) << "start-up only reads";
  EXPECT_EQ(rig.center.requests, 0);

  rig.say("Active - Prevention enabled");  // asks now; while the user decides: held
  EXPECT_TRUE(rig.center.request_held());
  EXPECT_TRUE(rig.center.delivered.empty());
  rig.center.answer_request(true);
  EXPECT_EQ(rig.center.delivered, Strings{"Tarnwick | System Update | Active - Prevention enabled"});

  rig.say("Inactive - Standby mode");
  rig.say("Session ended");
  EXPECT_EQ(rig.center.delivered.size(), 3u);
  EXPECT_EQ(rig.center.requests, 1);
  EXPECT_EQ(rig.center.reads, 1);
  EXPECT_TRUE(rig.log.lines().empty());
}

TEST(UserNotifier, AlreadyAuthorizedIsNeverAsked) {
  NotifierRig rig;
  rig.center.permission = NotificationPermission::AUTHORIZED;
  rig.notifier.start();
  rig.say("Session ended");
  EXPECT_EQ(rig.center.requests, 0);
  EXPECT_EQ(rig.center.delivered.size(), 1u);
}

TEST(UserNotifier, ARefusalIsLoggedOnceNeverAskedAgainAndLiftedInSystemSettings) {
  NotifierRig rig;
  rig.notifier.start();
  rig.say("Active - Prevention enabled");
  rig.center.answer_request(false);
  rig.say("Inactive - Standby mode");
  rig.say("Session ended");
  EXPECT_TRUE(rig.center.delivered.empty());
  EXPECT_EQ(rig.center.requests, 1);
  EXPECT_EQ(rig.log.lines(),
            Strings{"ERROR Notifications refused: they are turned off for Tarnwick in System Settings \u2192 "
                    "Notifications"});

  // The user turns them on in System Settings: the next one is shown, unasked.
  rig.center.permission = NotificationPermission::AUTHORIZED;
  rig.say("Active - Prevention enabled");
  EXPECT_EQ(rig.center.delivered, Strings{"Tarnwick | System Update | Active - Prevention enabled"});
  EXPECT_EQ(rig.center.requests, 1);
}

TEST(UserNotifier, AFailedRequestIsLoggedOnceAndNotAskedAgainInTheSameRun) {
  NotifierRig rig;
  rig.notifier.start();
  rig.say("Active - Prevention enabled");
  rig.center.answer_request(false, "Notifications are not allowed for this application");
  const Strings failure{"ERROR Notification permission request failed: Notifications are not allowed for this "
                        "application"};
  EXPECT_EQ(rig.log.lines(), failure);
  EXPECT_TRUE(rig.center.delivered.empty());

  // Still undetermined, but asking would only fail again: the later notices
  // are dropped without another request or another error.
  rig.say("Inactive - Standby mode");
  rig.say("Session ended");
  EXPECT_EQ(rig.center.requests, 1);
  EXPECT_FALSE(rig.center.request_held());
  EXPECT_TRUE(rig.center.delivered.empty());
  EXPECT_EQ(rig.log.lines(), failure);

  // Turned on in System Settings meanwhile: read, never asked, and shown.
  rig.center.permission = NotificationPermission::AUTHORIZED;
  rig.say("Active - Prevention enabled");
  EXPECT_EQ(rig.center.delivered, Strings{"Tarnwick | System Update | Active - Prevention enabled"});
  EXPECT_EQ(rig.center.requests, 1);
}

TEST(UserNotifier, AFailedPostIsLoggedWithItsCause) {
  NotifierRig rig;
  rig.center.permission = NotificationPermission::AUTHORIZED;
  rig.center.post_error = "The notification could not be delivered";
  rig.notifier.start();
  rig.say("Session ended");
  EXPECT_EQ(rig.log.lines(), Strings{"ERROR Notification failed: The notification could not be delivered"});
}

TEST(UserNotifier, OnlyTheLatestNoticesWaitForTheAnswer) {
  NotifierRig rig;
  rig.notifier.start();
  for (int i = 0; i < 12; ++i) rig.say(std::to_string(i));
  rig.center.answer_request(true);
  ASSERT_EQ(rig.center.delivered.size(), UserNotifier::MAX_WAITING);
  EXPECT_EQ(rig.center.delivered.back(), "Tarnwick | System Update | 11");
  EXPECT_EQ(rig.center.delivered.front(), "Tarnwick | System Update | 4");
}

}  // namespace
}  // namespace tarnwick
