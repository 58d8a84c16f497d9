#pragma once
// Login items: whether Tarnwick starts when the user logs in.

namespace tarnwick {

/// Adds, removes and asks for Tarnwick's login item.
class LoginItemManager {
 public:
  virtual ~LoginItemManager() = default;
  /// Adds the login item, then logs "Autostart enabled."; throws when it cannot be tried at all.
  virtual void enable_autostart() = 0;
  /// Removes the login item, then logs "Autostart disabled."; throws when it cannot be tried at all.
  virtual void disable_autostart() = 0;
  /// Whether the login item exists.
  virtual bool is_autostart_enabled() = 0;
};

}  // namespace tarnwick
