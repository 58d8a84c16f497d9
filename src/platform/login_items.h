#pragma once
// Login items: whether Tarnwick starts when the user logs in.

#include <optional>

namespace tarnwick {

/// Adds, removes and asks for Tarnwick's login item.
class LoginItemManager {
 public:
  virtual ~LoginItemManager() = default;
  /// Adds the login item, then logs "Autostart enabled."; throws when it was not added.
  virtual void enable_autostart() = 0;
  /// Removes the login item, then logs "Autostart disabled."; throws when it was not removed.
  virtual void disable_autostart() = 0;
  /// Whether the login item exists.
  virtual bool is_autostart_enabled() = 0;
  /// Whether the login item exists, asked afresh; nothing when the system cannot say.
  virtual std::optional<bool> autostart_state() { return is_autostart_enabled(); }
  /// Whether the system holds the login item back until the user allows it where the system's
  /// settings list login items (macOS: System Settings → General → Login Items). Asking prompts
  /// nothing; false where the system asks no approval.
  virtual bool awaits_approval() { return false; }
};

}  // namespace tarnwick
