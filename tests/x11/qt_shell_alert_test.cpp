// Alerts run in their own event loop while the timer keeps firing, and can be
// ended from inside that loop.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <stdexcept>

#include "log_capture.h"
#include "platform/qt/qt_shell.h"
#include "qt_test_support.h"

namespace tarnwick::x11 {
namespace {

using testing::LogCapture;
using testing::wait_until;

class QtShellAlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_DISPLAY();
    shell = std::make_unique<QtShell>();
    shell->init_app({"", testing::menu_icon("shield-slash.png").toStdString(), true, false, {}});
  }

  /// Once the alert is up, presses the button with this text (or aborts when the text is empty).
  void answer_when_shown(const QString& button_text) {
    auto* poll = new QTimer(shell->menu());
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button_text] {
      QMessageBox* box = shell->open_alert();
      if (box == nullptr || !box->isVisible()) return;
      poll->deleteLater();
      poll->stop();
      seen_text = box->text();
      seen_message = box->informativeText();
      for (QAbstractButton* button : box->buttons()) seen_buttons.push_back(button->text());
      if (button_text.isEmpty()) {
        shell->abort_modal();
        return;
      }
      for (QAbstractButton* button : box->buttons()) {
        if (button->text() == button_text) button->click();
      }
    });
    poll->start(10);
  }

  std::unique_ptr<QtShell> shell;
  QString seen_text, seen_message;
  QStringList seen_buttons;
};

TEST_F(QtShellAlertTest, OkAnswersOneAndCancelAnswersSomethingElse) {
  answer_when_shown("Open System Settings");
  EXPECT_EQ(shell->alert("Enable Tarnwick", "Turn the switch on.", "Open System Settings", "Cancel"),
            AlertChoice::open_settings);
  EXPECT_EQ(seen_text, "Enable Tarnwick");
  EXPECT_EQ(seen_message, "Turn the switch on.");
  EXPECT_TRUE(seen_buttons.contains("Open System Settings"));
  EXPECT_TRUE(seen_buttons.contains("Cancel"));
  EXPECT_EQ(shell->open_alert(), nullptr);

  answer_when_shown("Cancel");
  EXPECT_EQ(shell->alert("Enable Tarnwick", "Turn the switch on.", "Open System Settings", "Cancel"),
            AlertChoice::cancel);
}

TEST_F(QtShellAlertTest, TheTwoArgumentAlertShowsOneDefaultButton) {
  answer_when_shown("OK");
  seen_buttons.clear();
  shell->alert("Updates unavailable", "Updates are available only in the installed application.");
  EXPECT_EQ(shell->open_alert(), nullptr);
  EXPECT_EQ(seen_buttons, QStringList{"OK"});
}

TEST_F(QtShellAlertTest, TheTimerKeepsFiringInsideAnAlertThatItThenAborts) {
  int ticks = 0;
  int ticks_inside = 0;
  auto timer = shell->create_timer(0.01, [&] {
    ++ticks;
    if (shell->open_alert() == nullptr) return;
    // Inside the alert's loop: abort it after a few ticks, as the permission poll does.
    if (++ticks_inside == 3) shell->abort_modal();
  });
  timer->start();
  const AlertChoice result = shell->alert("Enable Tarnwick", "Message", "Open System Settings", "Cancel");
  EXPECT_EQ(result, AlertChoice::aborted);
  EXPECT_EQ(ticks_inside, 3);
  EXPECT_EQ(shell->open_alert(), nullptr);
  // And it goes on firing after the alert.
  const int after = ticks;
  EXPECT_TRUE(wait_until([&] { return ticks >= after + 2; }));
}

TEST_F(QtShellAlertTest, AbortingWithNoAlertOpenDoesNothing) {
  shell->abort_modal();
  answer_when_shown("OK");
  EXPECT_EQ(shell->alert("Title", "Message", "OK", "Cancel"), AlertChoice::open_settings);
}

TEST_F(QtShellAlertTest, AnErrorEscapingTheTickIsLoggedAndTheTimerGoesOn) {
  LogCapture log;
  int ticks = 0;
  auto timer = shell->create_timer(0.01, [&] {
    ++ticks;
    throw std::runtime_error("tick failed");
  });
  timer->start();
  EXPECT_TRUE(wait_until([&] { return ticks >= 3; }));
  const auto lines = log.lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), "ERROR Unhandled error: tick failed");
}

}  // namespace
}  // namespace tarnwick::x11
