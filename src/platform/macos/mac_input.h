#pragma once
// Pointer automation and the keyboard event tap on CoreGraphics.

#include <ApplicationServices/ApplicationServices.h>

#include "platform/key_tap.h"
#include "platform/pointer.h"

namespace tarnwick::macos {

/// Reads the pointer from a fresh CGEvent and moves it with posted mouse-moved events.
class MacPointer final : public PointerFacility {
 public:
  PointerPosition position() override;
  void move_to(PointerPosition target) override;
};

/// A listen-only session event tap for key-downs, on the main run loop. The tap
/// reaches this object through its user-info pointer, so the object must live as
/// long as the tap (the backend keeps both for the life of the process).
class MacKeyTap final : public KeyTapFacility {
 public:
  /// CGEventTapCreate for key-downs, listen-only, at the head of the session's taps.
  bool create(KeyTapHandler handler) override;
  /// CGEventTapEnable.
  void enable(bool on) override;
  /// Adds the tap's run-loop source to the current run loop in its common modes.
  void attach() override;
  /// CGPreflightListenEventAccess: the Input Monitoring permission, without prompting.
  bool may_listen() noexcept override;

 private:
  static CGEventRef _callback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* user_info);

  KeyTapHandler _handler;        // the core's handler, written on the main thread when the tap is made
  CFMachPortRef _tap = nullptr;  // the tap, kept for the life of the process
};

}  // namespace tarnwick::macos
