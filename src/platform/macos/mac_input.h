#pragma once
// Pointer automation and the keyboard event tap on CoreGraphics.

#include "platform/key_tap.h"
#include "platform/pointer.h"

namespace tarnwick::macos {

/// Reads the pointer from a fresh CGEvent and moves it with posted mouse-moved events.
class MacPointer final : public PointerFacility {
 public:
  PointerPosition position() override;
  void move_to(PointerPosition target) override;
};

/// A listen-only session event tap for key-downs, on the main run loop.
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
};

}  // namespace tarnwick::macos
