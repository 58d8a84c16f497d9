#pragma once
// Which session's input parts the Linux backend runs on: Wayland when
// WAYLAND_DISPLAY names a compositor that answers, else X11. TARNWICK_SESSION
// (x11 or wayland) overrides the rule, for tests and for users who need it.
// A pure decision on what was probed, so that every case is a table row.

#include <optional>
#include <string>

namespace tarnwick::wayland {

/// The two kinds of Linux session Tarnwick tells apart.
enum class SessionKind { x11, wayland };

/// What was found in the environment and on the sockets at start-up.
struct SessionProbe {
  std::optional<std::string> override_value;  ///< TARNWICK_SESSION, when set
  std::string wayland_display;                 ///< WAYLAND_DISPLAY ("" when unset)
  bool compositor_answers = false;             ///< whether a compositor answered on it
};

/// The choice, and the words that say why (for the start-up log line).
struct SessionChoice {
  SessionKind kind = SessionKind::x11;
  std::string why;
};

/// The session to run on. An override other than "x11" or "wayland" is
/// ignored, and the reason says so; an override of "wayland" holds even
/// when no compositor answers, and the reason says that too.
SessionChoice choose_session(const SessionProbe& probe);

/// "x11" or "wayland".
const char* session_name(SessionKind kind);

/// The start-up log line: "Session: <name> (<why>)", and on Wayland "; " and the mechanisms found
/// (mechanisms_line, as mechanisms.h's describe gives it).
std::string session_line(const SessionChoice& choice, const std::string& mechanisms_line = {});

}  // namespace tarnwick::wayland
