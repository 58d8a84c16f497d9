#pragma once
// Whether an X display can be run on, asked before the toolkit is handed it:
// the toolkit ends the process on a display it cannot open, and waits for
// ever on one that accepts a connection and never answers (a display that an
// ended ssh connection forwarded, say).

#include <optional>
#include <string>

namespace tarnwick::x11 {

/// How long a display is given to answer before it is taken for one that never will, in seconds.
inline constexpr double DISPLAY_PROBE_LIMIT_SECONDS = 5.0;

/// Why the named X display ("" means $DISPLAY) cannot be run on, in words; nothing when it
/// answers. A connection is opened and the server's greeting read, within limit_seconds; a
/// connection attempt still waiting then is left behind (the caller ends the program).
std::optional<std::string> display_unusable(const std::string& name = {},
                                            double limit_seconds = DISPLAY_PROBE_LIMIT_SECONDS);

}  // namespace tarnwick::x11
