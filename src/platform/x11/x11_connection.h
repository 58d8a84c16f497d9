#pragma once
// One Xlib connection of Tarnwick's own. Xlib ends the process when a
// connection breaks unless told otherwise; a Tarnwick connection that breaks
// is instead marked lost, so that its owner can report the failure and open a
// new one later.

#include <string>

// Xlib's Display, without pulling Xlib's macros into every includer.
struct _XDisplay;

namespace tarnwick::x11 {

/// Switches Xlib's own locking on, once per process, before Tarnwick's first Xlib call: several
/// threads use Xlib (the toolkit's main thread, the guard thread, the display probe).
void prepare_xlib_threads();

/// An X display connection that survives the loss of the server.
class X11Connection {
 public:
  /// A closed connection to the named display ("" means $DISPLAY).
  explicit X11Connection(std::string display_name = {});
  /// Closes the connection if open.
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  /// Opens the connection when none is open (or the last one was lost); false when the display cannot be opened.
  bool open();
  /// The open connection, or nullptr.
  _XDisplay* display() const { return _display; }
  /// Whether the server went away under the open connection (Xlib calls on it fail from then on).
  bool lost() const { return _lost; }
  /// Closes the connection (a lost one too); a later open() reconnects.
  void close();
  /// The display name as given, or $DISPLAY's value when none was given.
  std::string name() const;

 private:
  std::string _display_name;
  _XDisplay* _display = nullptr;
  bool _lost = false;
};

}  // namespace tarnwick::x11
