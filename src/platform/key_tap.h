#pragma once
// Keyboard event tap facility: the three platform calls behind the core's
// key-down tap (create, enable, attach to the main run loop).

#include <cstdint>

namespace tarnwick {

/// An opaque tap reference as the platform returns it.
using KeyTapRef = void*;

/// The tap callback, with the parameters of an event-tap callback:
/// proxy, event type, event, user-info pointer; it returns the event.
using KeyTapCallback = void* (*)(void* proxy, std::uint32_t type, void* event, void* user_info);

/// Creates, enables and attaches a listen-only key-down tap.
class KeyTapFacility {
 public:
  virtual ~KeyTapFacility() = default;
  /// A listen-only tap at the head of the login session's taps for the event
  /// mask, calling callback with no user-info pointer; nullptr when none can be made.
  virtual KeyTapRef create(std::uint64_t event_mask, KeyTapCallback callback) = 0;
  /// Switches the tap on or off.
  virtual void enable(KeyTapRef tap, bool on) = 0;
  /// Attaches the tap to the calling thread's run loop, in its common modes.
  virtual void attach(KeyTapRef tap) = 0;
};

}  // namespace tarnwick
