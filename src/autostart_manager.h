#pragma once
// Start at login. On macOS the login item lives in System Events, driven with
// one-line AppleScript commands through osascript; on Linux desktops it is an
// XDG autostart entry, a small desktop file in the user's config directory.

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

/// The user's XDG autostart entry: $XDG_CONFIG_HOME/autostart/tarnwick.desktop, with
/// ~/.config in place of an unset, empty or relative XDG_CONFIG_HOME; empty when no home is known.
std::filesystem::path xdg_autostart_path();

/// The program path as one argument of a desktop entry's Exec key (quoted and escaped as needed).
std::string desktop_exec_value(const std::string& program);

/// The autostart desktop entry that starts program.
std::string autostart_desktop_entry(const std::string& program);

/// Whether a desktop entry's [Desktop Entry] group switches it off: Hidden=true or
/// X-GNOME-Autostart-enabled=false.
bool desktop_entry_switched_off(std::string_view text);

/// The desktop entry with the keys that switch it off set to switch it on; every
/// other line kept as it was.
std::string switch_desktop_entry_on(std::string_view text);

/// Adds, removes and asks for an XDG autostart entry; file errors throw.
class XdgAutostartManager : public LoginItemManager {
 public:
  /// A manager of the entry at entry_path that starts program_path; removes what an
  /// interrupted write of the entry left beside it.
  XdgAutostartManager(std::filesystem::path entry_path, std::string program_path);

  /// Writes the entry atomically (missing folders made), or switches on an entry that is
  /// switched off, then logs "Autostart enabled.".
  void enable_autostart() override;
  /// Removes the entry (a missing one is fine), then logs "Autostart disabled.".
  void disable_autostart() override;
  /// True when the entry is a readable regular file that is not switched off.
  bool is_autostart_enabled() override;

  /// Where the entry lives.
  const std::filesystem::path& entry_path() const { return _entry_path; }

 private:
  std::filesystem::path _entry_path;
  std::string _program_path;
};

}  // namespace tarnwick
