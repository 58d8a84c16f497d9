#include "platform/common/qt_platform.h"

namespace tarnwick {

QtPlatformChoice qt_platform_for(std::string_view session, std::string_view user_value) {
  const std::string chosen(session);
  if (!user_value.empty()) {
    return {"", "Qt platform: " + std::string(user_value) + ", kept as QT_QPA_PLATFORM sets it (the session chosen is " +
                    chosen + ")"};
  }
  const std::string value = session == "wayland" ? "wayland;xcb" : "xcb";
  return {value, "Qt platform: " + value + ", for the " + chosen + " session"};
}

}  // namespace tarnwick
