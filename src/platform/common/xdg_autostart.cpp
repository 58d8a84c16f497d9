#include "platform/common/xdg_autostart.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "logger.h"
#include "platform/worded_errors.h"
#include "platform/user_files.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

constexpr std::string_view WHITE_SPACE = " \t\n\r\v\f";

std::string strip(std::string_view text) {
  const auto first = text.find_first_not_of(WHITE_SPACE);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(WHITE_SPACE);
  return std::string(text.substr(first, last - first + 1));
}

// The keys that switch an autostart entry off: Hidden=true (the entry counts as
// deleted) and GNOME's X-GNOME-Autostart-enabled=false, which GNOME's own tools
// write. Values are read as GLib reads booleans: "true" or "1", "false" or "0".
constexpr std::string_view HIDDEN_KEY = "Hidden";
constexpr std::string_view GNOME_ENABLED_KEY = "X-GNOME-Autostart-enabled";

bool is_true(std::string_view value) { return value == "true" || value == "1"; }
bool is_false(std::string_view value) { return value == "false" || value == "0"; }

/// Calls visit(index, key, value) for each key line of the [Desktop Entry] group
/// that in yields, index counting all lines.
template <typename Visit>
void for_each_main_key(std::istream& in, Visit&& visit) {
  bool in_main_group = false;
  std::string line;
  for (std::size_t index = 0; std::getline(in, line); ++index) {
    const std::string text = strip(line);
    if (text.empty() || text.front() == '#') continue;
    if (text.front() == '[') {
      in_main_group = text == "[Desktop Entry]";
      continue;
    }
    if (!in_main_group) continue;
    const auto equals = text.find('=');
    if (equals == std::string::npos) continue;
    visit(index, strip(text.substr(0, equals)), strip(text.substr(equals + 1)));
  }
}

/// Whether the [Desktop Entry] group that in yields switches the entry off.
bool switched_off(std::istream& in) {
  bool off = false;
  for_each_main_key(in, [&](std::size_t, const std::string& key, const std::string& value) {
    if ((key == HIDDEN_KEY && is_true(value)) || (key == GNOME_ENABLED_KEY && is_false(value))) off = true;
  });
  return off;
}

// The largest entry that is switched on in place; a bigger file is no entry a
// desktop tool wrote, and is replaced by a fresh one.
constexpr std::uintmax_t MAX_EDITED_ENTRY = 64 * 1024;

}  // namespace

bool desktop_entry_switched_off(std::string_view text) {
  std::istringstream in{std::string(text)};
  return switched_off(in);
}

std::string switch_desktop_entry_on(std::string_view text) {
  std::vector<std::string> lines;
  {
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  std::istringstream in{std::string(text)};
  for_each_main_key(in, [&](std::size_t index, const std::string& key, const std::string&) {
    if (key == HIDDEN_KEY) lines[index] = std::string(HIDDEN_KEY) + "=false";
    if (key == GNOME_ENABLED_KEY) lines[index] = std::string(GNOME_ENABLED_KEY) + "=true";
  });
  std::string result;
  for (const auto& line : lines) result += line + "\n";
  return result;
}

std::string desktop_exec_value(const std::string& program) {
  // Exec quoting: an argument holding a reserved character is written in
  // double quotes, with " ` $ and \ escaped by a backslash inside them; a
  // percent sign is doubled so it is no field code. The value is then escaped
  // once more as a string value (backslash, tab, line feed, carriage return).
  constexpr std::string_view RESERVED = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = program.empty() || program.find_first_of(RESERVED) != std::string::npos;
  std::string argument;
  if (quote) argument += '"';
  for (char c : program) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
      throw std::invalid_argument("A program path with control characters cannot start at login");
    if (c == '\x7f') throw std::invalid_argument("A program path with control characters cannot start at login");
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    if (c == '%') argument += '%';
    argument += c;
  }
  if (quote) argument += '"';

  std::string value;
  for (char c : argument) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\t': value += "\\t"; break;
      case '\n': value += "\\n"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string autostart_desktop_entry(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tarnwick\n"
         "Comment=Keeps your login session awake\n"
         "Exec=" + desktop_exec_value(program) + "\n"
         "Icon=tarnwick\n"
         "Terminal=false\n"
         "NoDisplay=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostartManager::XdgAutostartManager(std::filesystem::path entry_path, std::string program_path)
    : _entry_path(std::move(entry_path)), _program_path(std::move(program_path)) {
  // Made once at start-up: the time to clear what a write killed midway left.
  if (!_entry_path.empty()) remove_stale_temporaries(_entry_path);
}

void XdgAutostartManager::enable_autostart() {
  std::string entry = autostart_desktop_entry(_program_path);
  if (_entry_path.empty()) throw no_home_error();
  std::filesystem::create_directories(_entry_path.parent_path());
  // An entry the user switched off (with GNOME's tools, say) is switched on
  // where it stands, keeping what else it says, rather than replaced.
  std::error_code error;
  if (std::filesystem::is_regular_file(_entry_path, error) &&
      std::filesystem::file_size(_entry_path, error) <= MAX_EDITED_ENTRY && !error) {
    try {
      const std::string existing = read_file(_entry_path, "autostart entry");
      if (desktop_entry_switched_off(existing)) entry = switch_desktop_entry_on(existing);
    } catch (const std::filesystem::filesystem_error&) {
      // An entry that cannot be read is replaced by a fresh one.
    }
  }
  replace_file(_entry_path, entry, "autostart entry");
  log.info("Autostart enabled.");
}

void XdgAutostartManager::disable_autostart() {
  // Where a file stands in place of a folder on the way, no entry can be
  // there either: nothing is left to start Tarnwick, which is what was asked.
  std::error_code error;
  std::filesystem::remove(_entry_path, error);
  if (error && error != std::errc::not_a_directory)
    throw std::filesystem::filesystem_error("cannot remove", _entry_path, error);
  log.info("Autostart disabled.");
}

bool XdgAutostartManager::is_autostart_enabled() {
  std::error_code error;
  if (!std::filesystem::is_regular_file(_entry_path, error)) return false;
  std::ifstream in(_entry_path);
  if (!in) return false;  // an entry nobody can read starts nothing
  return !switched_off(in);
}

}  // namespace tarnwick
