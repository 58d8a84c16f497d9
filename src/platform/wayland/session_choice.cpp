#include "platform/wayland/session_choice.h"

namespace tarnwick::wayland {

const char* session_name(SessionKind kind) { return kind == SessionKind::wayland ? "wayland" : "x11"; }

std::string session_line(const SessionChoice& choice, const std::string& mechanisms_line) {
  std::string line = std::string("Session: ") + session_name(choice.kind) + " (" + choice.why + ")";
  if (choice.kind == SessionKind::wayland && !mechanisms_line.empty()) line += "; " + mechanisms_line;
  return line;
}

SessionChoice choose_session(const SessionProbe& probe) {
  std::string note;
  if (probe.override_value) {
    const std::string& value = *probe.override_value;
    if (value == "x11") return {SessionKind::x11, "TARNWICK_SESSION=x11"};
    if (value == "wayland") {
      if (probe.compositor_answers) return {SessionKind::wayland, "TARNWICK_SESSION=wayland"};
      const std::string where =
          probe.wayland_display.empty() ? "WAYLAND_DISPLAY is not set" : "no compositor answers on " + probe.wayland_display;
      return {SessionKind::wayland, "TARNWICK_SESSION=wayland, but " + where};
    }
    note = "; TARNWICK_SESSION=\"" + value + "\" is neither x11 nor wayland and is ignored";
  }
  if (probe.wayland_display.empty()) return {SessionKind::x11, "WAYLAND_DISPLAY is not set" + note};
  if (!probe.compositor_answers) {
    return {SessionKind::x11, "no compositor answers on WAYLAND_DISPLAY=" + probe.wayland_display + note};
  }
  return {SessionKind::wayland, "a compositor answers on WAYLAND_DISPLAY=" + probe.wayland_display + note};
}

}  // namespace tarnwick::wayland
