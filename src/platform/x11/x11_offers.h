#pragma once
// What an X display offers Tarnwick's input parts, as found at start-up, and
// the start-up log line that names it. A pure decision on what was probed, so
// that every case is a table row; the probe itself is x11_trust's.

#include <string>

namespace tarnwick::x11 {

/// What the display answered; each member is one question's answer.
struct X11Offers {
  bool reached = false;   ///< the display could be opened
  bool xtest = false;     ///< XTEST: the nudge
  bool xinput22 = false;  ///< XInput 2.2: key presses (and whether input control is allowed at all)
};

/// "nudge: XTEST; activity: pointer position, XInput 2 key presses", each part "none" or
/// narrowed, with the reason, where the display lacks what it needs.
std::string describe(const X11Offers& offers);

}  // namespace tarnwick::x11
