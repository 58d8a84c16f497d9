#pragma once
// Start at Login through ServiceManagement's login item service for the main
// application (SMAppService, macOS 13): it always names the running bundle,
// and reading its status asks the user nothing.

#include "platform/login_items.h"

namespace tarnwick::macos {

/// The running application bundle as a login item, through SMAppService's main-app service.
class MacLoginItems final : public LoginItemManager {
 public:
  /// Registers the bundle; a registration held back for the user's approval counts as made.
  void enable_autostart() override;
  /// Unregisters the bundle.
  void disable_autostart() override;
  /// Registered: enabled, or waiting for the user's approval.
  bool is_autostart_enabled() override;
  /// The status says the user must allow it in System Settings → General → Login Items.
  bool awaits_approval() override;
};

}  // namespace tarnwick::macos
