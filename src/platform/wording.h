#pragma once
// The few texts that must differ between desktops, because they describe the
// desktop itself: what Tarnwick is there, how it is updated, and what the
// permission row says. Each backend hands in its own; an empty text keeps the
// core's own (macOS) wording.

#include <string>

namespace tarnwick {

/// A backend's own words; every member may be empty.
struct PlatformWording {
  std::string about_description;  ///< the About window's one-line description
  std::string updates_title;      ///< title of the answer to "Check for Updates…" where no update service runs
  std::string updates_message;    ///< its message
  std::string permission_granted; ///< the permission row's title while input control is allowed
  std::string permission_missing; ///< the permission row's title while it is not
  /// Where the system keeps no permission records (no settings pane to open), choosing the
  /// permission row explains the situation in an alert with this title and one of the two
  /// messages below; empty: choosing it shows nothing.
  std::string permission_info_title;
  std::string permission_info_granted;  ///< the alert's message while input control is allowed
  std::string permission_info_missing;  ///< the alert's message while it is not
  /// The alert's message while the desktop's own dialog asks the user for consent; empty: the
  /// message above. The reason a command-line start gives while it waits for that answer, too.
  std::string permission_info_asking;
  /// Told once when consent given earlier is taken back (the desktop ended remote control): what
  /// happened and how to allow it again; empty: nothing is told beyond the lost nudges.
  std::string input_control_ended;
  /// How to get a tray on this desktop, told once when none shows the status icon.
  std::string tray_missing_advice;
};

}  // namespace tarnwick
