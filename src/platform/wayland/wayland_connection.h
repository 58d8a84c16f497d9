#pragma once
// One client connection to a Wayland compositor, with the globals it
// announced at connect time. Used by one thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace tarnwick::wayland {

/// A connected client and the compositor's globals.
class WaylandConnection {
 public:
  /// Connects to the named compositor ("" means $WAYLAND_DISPLAY) and reads its globals;
  /// throws std::runtime_error when none answers.
  explicit WaylandConnection(const std::string& name = {});
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  /// The libwayland display.
  wl_display* display() const { return _display; }
  /// Whether the compositor announced a global of this interface.
  bool offers(std::string_view interface) const;
  /// Binds the first global of the interface at its version or max_version, whichever is lower;
  /// nullptr when the compositor announced none.
  void* bind(const wl_interface* interface, std::uint32_t max_version);
  /// Waits until the compositor has handled every request sent so far, handling its events
  /// meanwhile; throws std::runtime_error when the connection is lost.
  void roundtrip();
  /// Handles the events that have arrived, without waiting for more; throws
  /// std::runtime_error when the connection is lost.
  void dispatch_arrived();

  /// A global: its registry name, interface and version.
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
  };

 private:
  [[noreturn]] void fail(const char* doing) const;
  static void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, std::uint32_t name);

  wl_display* _display = nullptr;
  wl_registry* _registry = nullptr;
  std::vector<Global> _globals;
};

/// How long the start-up probe waits for a compositor's answer: far beyond a live
/// compositor's, and a hung one (or a socket whose owner stopped reading) cannot hold
/// Tarnwick's start-up longer.
inline constexpr double PROBE_LIMIT_SECONDS = 5.0;

/// Whether a compositor answers on the named socket ("" means $WAYLAND_DISPLAY): it
/// accepts a connection and answers one round trip within limit_seconds. Never throws.
bool compositor_answers(const std::string& name = {}, double limit_seconds = PROBE_LIMIT_SECONDS);

}  // namespace tarnwick::wayland
