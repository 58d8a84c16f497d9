// The Wayland session's input parts, as one candidate of the Linux shell's
// choice: offered where a compositor answers on WAYLAND_DISPLAY, unless
// TARNWICK_SESSION=x11 asks for X11. One link to the
// compositor is both the pointer and the idle time; the compositor's idle
// notification counts key presses too, so there is no key tap. On GNOME,
// which offers neither to clients, the RemoteDesktop portal nudges (its
// consent is the trust) and Mutter's idle monitor tells the idle time, which
// counts keys as well. Where the session offers no way to nudge at all (also
// KDE, where KWin lists its fake input only to a program an installed desktop
// entry names), the desktop's idle inhibit keeps it awake instead.

#include <memory>
#include <string>

#include "platform/common/session_input.h"
#include "platform/common/xdg_folders.h"
#include "platform/wayland/bus_idle_inhibit.h"
#include "platform/wayland/gnome_input.h"
#include "platform/wayland/restore_token.h"
#include "platform/wayland/mechanisms.h"
#include "platform/wayland/session_choice.h"
#include "platform/wayland/wayland_input.h"
#include "platform/wayland/wayland_trust.h"

namespace tarnwick {
namespace wayland {
namespace {

class WaylandSessionInput final : public SessionInput {
 public:
  WaylandSessionInput() {
    _chosen = choose_mechanisms(probe_offers());
    _startup_line = session_line(choose_session(probe_session()), describe(_chosen));
    if (serves(_chosen)) {
      // GNOME: the RemoteDesktop portal nudges (its consent is the trust) and Mutter tells the idle time.
      _gnome = make_gnome_input(grant_path());
    } else {
      _input = make_wayland_input();
    }
    // Nothing nudges here: the desktop's idle inhibit keeps the session awake instead.
    if (!keeps_presence(_chosen.nudge)) _inhibit = std::make_unique<BusIdleInhibit>();
  }

  std::shared_ptr<PointerFacility> pointer() override {
    if (_gnome.input) return _gnome.input;
    return _input;
  }
  std::shared_ptr<InputIdleFacility> input_idle() override {
    if (_gnome.input) return _gnome.input;
    return _input;
  }
  KeyTapFacility* key_tap() override { return nullptr; }
  AccessibilityFacility& trust() override {
    if (_gnome.portal) return *_gnome.portal;
    return _trust;
  }
  IdleInhibitFacility* idle_inhibit() override { return _inhibit.get(); }
  std::string input_control_allowed_text() const override {
    if (_gnome.portal) return gnome_input_allowed_text();
    return wayland::input_control_allowed_text(_chosen);
  }
  std::string input_control_missing_text() const override {
    if (_gnome.portal) return gnome_input_missing_text();
    return wayland::input_control_missing_text(_chosen);
  }
  std::string input_control_asking_text() const override {
    return _gnome.portal ? gnome_input_asking_text() : std::string();
  }
  std::string input_control_ended_text() const override {
    return _gnome.portal ? gnome_input_ended_text() : std::string();
  }
  std::string startup_line() const override { return _startup_line; }

  // Everything runs on the guard thread's calls; the main loop has nothing to read.
  int event_fd() const override { return -1; }
  void dispatch_events() override {}
  void set_event_fd_listener(std::function<void(int fd)> /*listener*/) override {}

 private:
  // Where the portal's grant is kept: Tarnwick's config folder.
  static std::filesystem::path grant_path() {
    const auto config = xdg_config_home();
    return config ? *config / "tarnwick" / RESTORE_TOKEN_FILE : std::filesystem::path();
  }

  std::shared_ptr<CompositorInput> _input;
  Mechanisms _chosen;
  GnomeInput _gnome;
  WaylandTrust _trust;
  std::string _startup_line;
  std::unique_ptr<BusIdleInhibit> _inhibit;
};

// TARNWICK_SESSION=wayland picks Wayland over X11, but only a compositor that
// answers is a session to run on: without one the shell could not start at all.
std::string offered() {
  const SessionProbe probe = probe_session();
  if (probe.compositor_answers && choose_session(probe).kind == SessionKind::wayland) return "";
  return "no Wayland compositor to run on (WAYLAND_DISPLAY is not set or names none that answers, or "
         "TARNWICK_SESSION=x11 asks for another session)";
}

std::unique_ptr<SessionInput> connect() { return std::make_unique<WaylandSessionInput>(); }

}  // namespace
}  // namespace wayland

SessionInputCandidate wayland_session_input() { return {"wayland", wayland::offered, wayland::connect}; }

}  // namespace tarnwick
