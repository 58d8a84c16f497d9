#include "platform/x11/x11_offers.h"

namespace tarnwick::x11 {

std::string describe(const X11Offers& offers) {
  if (!offers.reached) return "nudge: none; activity: none (the display did not answer)";
  const std::string nudge = offers.xtest ? "XTEST" : "none (the display lacks XTEST)";
  const std::string activity = offers.xinput22 ? "pointer position, XInput 2 key presses"
                                               : "pointer position (the display lacks XInput 2.2: no key presses)";
  return "nudge: " + nudge + "; activity: " + activity;
}

}  // namespace tarnwick::x11
