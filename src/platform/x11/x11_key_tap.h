#pragma once
// The keyboard tap on X11: XInput 2 raw key presses on the root window, which
// the server sends for every key press in the session whichever window has the
// focus. Only the fact that a key went down is passed on; the key itself is
// never read.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/key_tap.h"
#include "platform/x11/x11_connection.h"

namespace tarnwick::x11 {

/// A key-down tap on a connection of its own, for the main thread only. The
/// event loop watches fd() and calls dispatch_pending() when it is readable.
class X11KeyTap final : public KeyTapFacility {
 public:
  /// The event type handed to the callback for a key press (the key-down type of the tap interface).
  static constexpr std::uint32_t KEY_DOWN_TYPE = 10;

  /// Opens a connection to the named display ("" means $DISPLAY) at once, so fd() is ready for the event loop.
  explicit X11KeyTap(std::string display_name = {});

  /// The tap, when the mask asks for key-downs and the display offers XInput 2.2; nullptr otherwise.
  /// A second call replaces the first tap's callback and mask.
  KeyTapRef create(std::uint64_t event_mask, KeyTapCallback callback) override;
  /// Starts or stops delivering key presses to the callback.
  void enable(KeyTapRef tap, bool on) override;
  /// Marks the tap as attached to the event loop: from now on dispatch_pending() delivers.
  void attach(KeyTapRef tap) override;

  /// The connection's file descriptor for the event loop to watch; -1 when there is no connection.
  int fd() const;
  /// Reads every event waiting on the connection; calls the callback once per key press
  /// (type 10, key-down) while the tap is enabled and attached.
  void dispatch_pending();
  /// Called with fd() when attach() puts the tap on the event loop (optional).
  void set_attach_listener(std::function<void(int fd)> listener) { _on_attach = std::move(listener); }

 private:
  bool select_key_presses(bool on);

  X11Connection _connection;
  int _xi_opcode = -1;
  KeyTapCallback _callback = nullptr;
  bool _created = false;
  bool _enabled = false;
  bool _attached = false;
  std::function<void(int)> _on_attach;
};

}  // namespace tarnwick::x11
