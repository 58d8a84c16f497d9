#pragma once
// Start at login on Linux desktops: an XDG autostart entry, a small desktop
// file in the user's config folder (platform/common/xdg_folders.h says where).

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/login_items.h"

namespace tarnwick {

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
