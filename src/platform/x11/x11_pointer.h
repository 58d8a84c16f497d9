#pragma once
// Pointer automation on X11: reads the pointer on the root window and moves it
// with XTest, so that the move reaches the X server as real pointer motion
// (which also resets the server's idle time).

#include <functional>
#include <mutex>
#include <string>

#include "platform/pointer.h"
#include "platform/x11/x11_connection.h"

namespace tarnwick::x11 {

/// Reads and moves the pointer through an X connection of its own, opened by the first call.
/// Safe to call from any thread; calls are serialised.
class X11Pointer final : public PointerFacility {
 public:
  /// A pointer on the named display ("" means $DISPLAY); nothing is opened yet.
  explicit X11Pointer(std::string display_name = {});

  /// Root-window coordinates of the pointer; throws std::runtime_error when the
  /// display cannot be opened or the connection is lost.
  PointerPosition position() override;
  /// Moves the pointer in one XTest motion (absolute, on the pointer's screen)
  /// and waits until the server has handled it; throws std::runtime_error when
  /// the display cannot be opened, offers no XTEST, or the connection is lost.
  void move_to(PointerPosition target) override;

 private:
  // Runs one request on the connection, reconnecting once when it turns out lost.
  void run(const std::function<void(_XDisplay*)>& request);
  void connect();

  std::mutex _lock;
  X11Connection _connection;
  bool _has_xtest = false;
};

}  // namespace tarnwick::x11
