#pragma once
// The keyboard tap on X11: XInput 2 raw key presses on the root window, which
// the server sends for every key press in the session whichever window has the
// focus. Only the fact that a key went down is passed on; the key itself is
// never read.

#include <functional>
#include <string>

#include "platform/key_tap.h"
#include "platform/x11/x11_connection.h"

namespace tarnwick::x11 {

/// A key-down tap on a connection of its own, for the main thread only. The
/// event loop watches fd() and calls dispatch_pending() when it is readable.
class X11KeyTap final : public KeyTapFacility {
 public:
  /// Opens a connection to the named display ("" means $DISPLAY) at once, so fd() is ready for the event loop.
  explicit X11KeyTap(std::string display_name = {});

  /// Makes the tap when the display offers XInput 2.2; false otherwise.
  /// A second call replaces the first tap's handler.
  bool create(KeyTapHandler handler) override;
  /// Starts or stops delivering key presses to the handler.
  void enable(bool on) override;
  /// Marks the tap as attached to the event loop: from now on dispatch_pending() delivers.
  void attach() override;

  /// The connection's file descriptor for the event loop to watch; -1 when there is no connection.
  int fd() const;
  /// Reads every event waiting on the connection; reports a key-down to the handler once
  /// per key press while the tap is enabled and attached.
  void dispatch_pending();
  /// Called with fd() when attach() puts the tap on the event loop (optional).
  void set_attach_listener(std::function<void(int fd)> listener) { _on_attach = std::move(listener); }

 private:
  bool select_key_presses(bool on);

  X11Connection _connection;
  int _xi_opcode = -1;
  KeyTapHandler _handler;
  bool _created = false;
  bool _enabled = false;
  bool _attached = false;
  std::function<void(int)> _on_attach;
};

}  // namespace tarnwick::x11
