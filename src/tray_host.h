#pragma once
// Whether anything shows Tarnwick's status icon. A desktop may run no tray
// (a Wayland session without a StatusNotifierItem host, GNOME without its
// AppIndicator extension); Tarnwick then keeps running, its icon appears once
// a tray starts, and the user is told once how to get one. A tray that starts
// together with Tarnwick at login gets a grace period before anyone is told.

#include <string_view>

namespace tarnwick {

/// Subtitle of the notification that no tray shows the icon.
inline constexpr std::string_view TRAY_MISSING_SUBTITLE = "No tray shows Tarnwick's icon";
/// Its message where the desktop has no advice of its own.
inline constexpr std::string_view TRAY_MISSING_ADVICE =
    "Add a panel or bar with a system tray (StatusNotifierItem) and the icon appears there. "
    "Tarnwick keeps running; meanwhile tarnwick --start, --stop and --status work from a terminal.";
/// Logged when the user is told.
inline constexpr std::string_view TRAY_MISSING_LOG =
    "No system tray shows the status icon; Tarnwick keeps running and shows it once a tray starts";
/// Logged when a tray starts after the user was told.
inline constexpr std::string_view TRAY_FOUND_LOG = "A system tray started: the status icon shows";

/// What the controller does after a look at the tray.
enum class TrayHostStep {
  nothing,       ///< nothing to say
  tell_missing,  ///< log and tell the user that no tray shows the icon
  found,         ///< log that a tray shows it now
};

/// The decision, on the controller's clock: told at most once per run, only after the grace
/// period has passed without any tray, and no longer asked once a tray has been seen.
class TrayHostWatch {
 public:
  /// How long a tray may take to start beside Tarnwick before the user is told, in seconds.
  static constexpr double GRACE_SECONDS = 10.0;

  /// A watch that starts at this clock reading.
  explicit TrayHostWatch(double started_at) : _started_at(started_at) {}
  /// Whether the shell should still be asked (until a tray was first seen).
  bool watching() const { return !_seen; }
  /// One look: whether a tray shows the icon now, at this clock reading.
  TrayHostStep observe(bool shown, double now);

 private:
  double _started_at;
  bool _seen = false;
  bool _told = false;
};

}  // namespace tarnwick
