#pragma once
// The X server's input idle time: how long ago the server last took input
// from any device, real or XTest's. Read from the MIT-SCREEN-SAVER extension,
// or, where a server offers none, from the SYNC extension's IDLETIME counter;
// one round trip per question.

#include <mutex>
#include <string>

#include "platform/input_idle.h"
#include "platform/x11/x11_connection.h"

namespace tarnwick::x11 {

/// The server's idle time through an X connection of its own, opened by the first call.
/// Safe to call from any thread; calls are serialised.
class X11InputIdle final : public InputIdleFacility {
 public:
  /// The idle time on the named display ("" means $DISPLAY); nothing is opened yet.
  explicit X11InputIdle(std::string display_name = {});
  ~X11InputIdle() override;
  X11InputIdle(const X11InputIdle&) = delete;
  X11InputIdle& operator=(const X11InputIdle&) = delete;

  /// Available when the display opens and offers either source; else why not.
  InputIdleSupport support() override;
  /// The server's idle time in seconds; throws std::runtime_error when the display cannot be
  /// opened, offers neither source, or the connection is lost.
  double seconds_since_input() override;
  /// "the display server's idle time did not reset".
  std::string idle_time_not_reset() const override;

 private:
  enum class Source { NONE, SCREEN_SAVER, SYNC_COUNTER };
  // Opens the connection when needed and finds the source; false when the display cannot be opened.
  bool connect();
  double read_idle_ms();
  std::string shown() const;

  std::mutex _lock;
  X11Connection _connection;
  Source _source = Source::NONE;
  unsigned long _idle_counter = 0;  // the IDLETIME counter's id (SYNC_COUNTER)
};

}  // namespace tarnwick::x11
