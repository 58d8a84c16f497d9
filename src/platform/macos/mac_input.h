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
  KeyTapRef create(std::uint64_t event_mask, KeyTapCallback callback) override;
  void enable(KeyTapRef tap, bool on) override;
  void attach(KeyTapRef tap) override;
};

}  // namespace tarnwick::macos
