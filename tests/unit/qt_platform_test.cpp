// Qt runs on the session Tarnwick chose, never on one it found silent; a
// plugin the user names is kept, and the log says which holds.

#include "platform/common/qt_platform.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(QtPlatform, FollowsTheSessionChosenUnlessTheUserNamesOne) {
  struct Row {
    const char* session;
    const char* user_value;
    const char* value;  // what QT_QPA_PLATFORM holds while Qt starts ("": the user's own)
    const char* line;
  };
  const Row rows[] = {
      {"x11", "", "xcb", "Qt platform: xcb, for the x11 session"},
      {"wayland", "", "wayland;xcb", "Qt platform: wayland;xcb, for the wayland session"},
      {"x11", "wayland", "", "Qt platform: wayland, kept as QT_QPA_PLATFORM sets it (the session chosen is x11)"},
      {"wayland", "xcb", "", "Qt platform: xcb, kept as QT_QPA_PLATFORM sets it (the session chosen is wayland)"},
  };
  for (const Row& row : rows) {
    const QtPlatformChoice choice = qt_platform_for(row.session, row.user_value);
    EXPECT_EQ(choice.value, row.value) << row.session << " / " << row.user_value;
    EXPECT_EQ(choice.line, row.line);
  }
}

}  // namespace
}  // namespace tarnwick
