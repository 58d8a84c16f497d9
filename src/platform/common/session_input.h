#pragma once
// The input parts of one kind of desktop session (X11 or Wayland): what reads
// and moves the pointer, the system's input idle time, the key tap and whether
// input control is allowed, together with the events they need read on the
// main thread. A Linux shell runs on the first kind whose probe succeeds when
// the program starts (choose_session_input over the candidates it lists).

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/accessibility.h"
#include "platform/idle_inhibit.h"
#include "platform/input_idle.h"
#include "platform/key_tap.h"
#include "platform/pointer.h"

namespace tarnwick {

/// One session's input parts, made together and kept for the life of the process.
class SessionInput {
 public:
  virtual ~SessionInput() = default;
  /// Reads and moves the pointer (the guard thread).
  virtual std::shared_ptr<PointerFacility> pointer() = 0;
  /// The session's input idle time (the guard thread); may be null.
  virtual std::shared_ptr<InputIdleFacility> input_idle() = 0;
  /// The key tap (the main thread); null where the session's idle time counts keys as well.
  virtual KeyTapFacility* key_tap() = 0;
  /// Whether the session allows input control.
  virtual AccessibilityFacility& trust() = 0;
  /// Where nothing can nudge the session: the idle inhibit that keeps it awake instead (the main
  /// thread); null where the pointer's nudges do.
  virtual IdleInhibitFacility* idle_inhibit() { return nullptr; }
  /// The permission row's alert message while input control is allowed, and while it is not.
  virtual std::string input_control_allowed_text() const = 0;
  virtual std::string input_control_missing_text() const = 0;
  /// The alert's message while the desktop's own dialog asks the user for consent; empty where none does.
  virtual std::string input_control_asking_text() const { return {}; }
  /// Told once when consent given earlier is taken back, with how to give it again; empty where
  /// consent is not given by the user.
  virtual std::string input_control_ended_text() const { return {}; }
  /// One line for the start-up log: the session chosen, why, and how its parts reach it.
  virtual std::string startup_line() const = 0;

  /// The descriptor the main loop watches for the parts' events; -1 when there is none yet.
  virtual int event_fd() const = 0;
  /// Reads what arrived on event_fd(); called on the main thread when it turns readable.
  virtual void dispatch_events() = 0;
  /// Called with event_fd() whenever a new one is to be watched (optional).
  virtual void set_event_fd_listener(std::function<void(int fd)> listener) = 0;
};

/// A kind of session input the program can run on, in the style of GLFW's platform table.
struct SessionInputCandidate {
  const char* name;                               ///< "x11", "wayland"
  /// "" where this session offers it (its display or compositor answered, within a bounded wait),
  /// else why it cannot run here, in words; opens nothing for good.
  std::string (*probe)();
  std::unique_ptr<SessionInput> (*connect)();     ///< makes the parts (after the shell's application exists)
};

/// The first candidate whose probe succeeds, asked in order; throws std::runtime_error with each
/// candidate's reason ("; " between them) when none does.
const SessionInputCandidate& choose_session_input(std::span<const SessionInputCandidate> candidates);

/// The X11 session's candidate (platform/x11).
SessionInputCandidate x11_session_input();
/// The Wayland session's candidate (platform/wayland), where it is built.
SessionInputCandidate wayland_session_input();

}  // namespace tarnwick
