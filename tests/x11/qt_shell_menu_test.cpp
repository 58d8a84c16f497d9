// The tray menu mirrors the core's menu items and follows their changes.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <stdexcept>

#include "log_capture.h"
#include "platform/qt/qt_shell.h"
#include "qt_test_support.h"

namespace tarnwick::x11 {
namespace {

using testing::LogCapture;
using testing::menu_icon;

/// The actions of a menu without the separators' text, separators as "---".
std::vector<std::string> texts(const QMenu& menu) {
  std::vector<std::string> out;
  for (QAction* action : menu.actions()) out.push_back(action->isSeparator() ? "---" : action->text().toStdString());
  return out;
}

class QtShellMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_DISPLAY();
    shell = std::make_unique<QtShell>();
    shell->init_app({"", menu_icon("shield-outline.png").toStdString(), true, false, {}});

    start = MenuItem::make("Until Turned Off", [this](MenuItem& item) { chosen.push_back(item.title()); });
    settings = MenuItem::make("Idle Threshold");
    fifteen = MenuItem::make("15 seconds", [this](MenuItem& item) { chosen.push_back(item.title()); });
    thirty = MenuItem::make("30 seconds", [this](MenuItem& item) { chosen.push_back(item.title()); });
    thirty->set_state(true);  // marked before the menu is handed over, as the core does
    settings->add(fifteen);
    settings->add(thirty);
    login = MenuItem::make("Start at Login", [](MenuItem& item) { item.set_state(!item.state()); });
    quit = MenuItem::make("Quit Tarnwick", [this](MenuItem& item) { chosen.push_back(item.title()); }, "q");
    shell->set_menu({start, MenuItem::separator(), settings, login, MenuItem::separator(), quit});
  }

  QAction* action(int index) const { return shell->menu()->actions().at(index); }
  QMenu* submenu() const { return action(2)->menu(); }

  std::unique_ptr<QtShell> shell;
  MenuItemPtr start, settings, fifteen, thirty, login, quit;
  std::vector<std::string> chosen;
};

TEST_F(QtShellMenuTest, MirrorsRowsSeparatorsSubmenuAndQuitShortcut) {
  EXPECT_EQ(texts(*shell->menu()), (std::vector<std::string>{"Until Turned Off", "---", "Idle Threshold",
                                                             "Start at Login", "---", "Quit Tarnwick"}));
  ASSERT_NE(submenu(), nullptr);
  EXPECT_EQ(texts(*submenu()), (std::vector<std::string>{"15 seconds", "30 seconds"}));
  EXPECT_EQ(action(5)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
  EXPECT_TRUE(action(0)->shortcut().isEmpty());
  ASSERT_NE(shell->tray(), nullptr);
  EXPECT_EQ(shell->tray()->contextMenu(), shell->menu());
}

TEST_F(QtShellMenuTest, CheckMarkShowsExactlyWhileTheStateIsOn) {
  QAction* fifteen_action = submenu()->actions().at(0);
  QAction* thirty_action = submenu()->actions().at(1);
  EXPECT_TRUE(thirty_action->isChecked());
  EXPECT_FALSE(fifteen_action->isChecked());
  EXPECT_FALSE(fifteen_action->isCheckable());  // no empty box beside an item that is off

  fifteen->set_state(true);
  thirty->set_state(false);
  EXPECT_TRUE(fifteen_action->isChecked());
  EXPECT_FALSE(thirty_action->isChecked());
  EXPECT_FALSE(thirty_action->isCheckable());
}

TEST_F(QtShellMenuTest, FollowsTitleChangesOfItemsAndSubmenus) {
  start->set_title("Accessibility: Granted");
  settings->set_title("Idle & Wait");
  EXPECT_EQ(action(0)->text(), "Accessibility: Granted");
  // A literal ampersand is escaped so that it shows and makes no mnemonic.
  EXPECT_EQ(action(2)->text(), "Idle && Wait");
}

TEST_F(QtShellMenuTest, ChoosingCallsTheItemAndShowsItsOwnState) {
  submenu()->actions().at(0)->trigger();
  action(5)->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"15 seconds", "Quit Tarnwick"}));

  // The item's callback flips its state; the mark follows the item, not Qt's own toggling.
  action(3)->trigger();
  EXPECT_TRUE(login->state());
  EXPECT_TRUE(action(3)->isChecked());
  action(3)->trigger();
  EXPECT_FALSE(login->state());
  EXPECT_FALSE(action(3)->isChecked());

  // Choosing an item that is already checked, whose callback leaves it on, keeps the mark.
  QAction* thirty_action = submenu()->actions().at(1);
  thirty_action->trigger();
  EXPECT_TRUE(thirty_action->isChecked());
}

TEST_F(QtShellMenuTest, AnErrorEscapingACallbackIsLoggedAndTheMenuGoesOn) {
  auto failing = MenuItem::make("Every 30 seconds", [](MenuItem&) { throw std::runtime_error("disk full"); });
  shell->set_menu({failing, start});
  LogCapture log;
  shell->menu()->actions().at(0)->trigger();
  shell->menu()->actions().at(1)->trigger();
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"ERROR Unhandled error: disk full"}));
  EXPECT_EQ(chosen, (std::vector<std::string>{"Until Turned Off"}));
  EXPECT_FALSE(shell->menu()->actions().at(0)->isChecked());
}

}  // namespace
}  // namespace tarnwick::x11
