// Menu items tell the shell only about real changes: the countdown tick
// rewrites the permission item's title every second, and a title or check
// mark set to the value it already has must cost the shell nothing.

#include "platform/menu_item.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(MenuItem, TellsTheShellAboutRealChangesOnly) {
  auto item = MenuItem::make("Accessibility: Granted");
  int told = 0;
  item->set_observer([&](const MenuItem&) { ++told; });

  item->set_title("Accessibility: Granted");
  item->set_state(false);
  EXPECT_EQ(told, 0);

  item->set_title("Accessibility: Missing");
  item->set_state(true);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(item->title(), "Accessibility: Missing");
  EXPECT_TRUE(item->state());

  item->set_state(true);
  item->set_title("Accessibility: Missing");
  EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace tarnwick
