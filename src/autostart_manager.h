#pragma once
// Start at login through System Events, driven with one-line AppleScript
// commands through osascript: the login item of the Mac, and what the
// controller falls back on when a backend offers no login items of its own.
// (Linux desktops' XDG autostart entry is a backend's: platform/common/xdg_autostart.h.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/login_items.h"
#include "platform/process.h"

namespace tarnwick {

/// The AppleScript runner, by absolute path (no search path is consulted).
inline constexpr std::string_view OSASCRIPT = "/usr/bin/osascript";

/// The installed application that the login item names, wherever the running copy lies.
inline constexpr std::string_view INSTALLED_APP_PATH = "/Applications/Tarnwick.app";

/// The login item's name in System Events (the name of the installed application).
inline constexpr std::string_view LOGIN_ITEM_NAME = "Tarnwick";

/// Adds, removes and asks for Tarnwick's login item through System Events.
class AutostartManager : public LoginItemManager {
 public:
  /// A manager that runs osascript through runner; runs nothing yet.
  explicit AutostartManager(ProcessRunner& runner);

  /// The installed application the login item names.
  std::string app_path{INSTALLED_APP_PATH};

  /// The command that adds the login item for app_path.
  std::string add_command() const;
  /// The command that removes the login item.
  std::string remove_command() const;
  /// The command that asks whether the login item exists.
  std::string ask_command() const;

  /// Runs the add command, then logs "Autostart enabled."; a command that fails (logged as
  /// "Failed to run AppleScript: <error>") or cannot start throws an ExplainedError.
  void enable_autostart() override;
  /// Runs the remove command, then logs "Autostart disabled."; fails as enable_autostart does.
  void disable_autostart() override;
  /// True exactly when the ask answers "true" (white space stripped); false when osascript cannot start.
  bool is_autostart_enabled() override;
  /// The ask's answer; nothing when the ask fails or osascript cannot start (logged as a failed run).
  std::optional<bool> autostart_state() override;

  /// Runs osascript -e command and waits; on a non-zero exit logs "Failed to run AppleScript: <error>"
  /// and returns ""; otherwise returns the captured standard output ("" when not capturing).
  std::string _run_osascript(const std::string& command, bool capture_output = false);

 private:
  /// Runs a command that changes the login item; throws when it fails.
  void _change(const std::string& command);
  /// "Command '<osascript -e command>' returned non-zero exit status <n>."
  static std::string _failure(const std::string& command, int exit_status);

  ProcessRunner& _runner;
};

}  // namespace tarnwick
