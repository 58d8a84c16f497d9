#pragma once
// Tarnwick's two user settings: the idle threshold and the jiggle interval,
// their menu labels and allowed values, the wait after a nudge, and the
// settings file that keeps them between runs.

#include <array>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "json.h"

namespace tarnwick {

/// Idle threshold used when none (or no allowed one) is stored, in seconds.
inline constexpr int DEFAULT_IDLE = 30;
/// Jiggle interval word used when none (or no allowed one) is stored.
inline constexpr char DEFAULT_JIGGLE[] = "random_5_15";

/// The allowed idle thresholds, in seconds, in menu order.
inline constexpr std::array<int, 4> IDLE_CHOICES = {15, 30, 60, 120};
/// The allowed jiggle interval words, in menu order.
inline constexpr std::array<std::string_view, 3> JIGGLE_CHOICES = {"random_5_15", "every_10", "every_30"};

/// Menu label and seconds of each idle threshold, in menu order.
inline constexpr std::array<std::pair<std::string_view, int>, 4> IDLE_LABELS = {{
    {"15 seconds", 15},
    {"30 seconds", 30},
    {"60 seconds", 60},
    {"2 minutes", 120},
}};
/// Menu label and interval word of each jiggle interval, in menu order.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 3> JIGGLE_LABELS = {{
    {"Random 5\u201315 seconds", "random_5_15"},
    {"Every 10 seconds", "every_10"},
    {"Every 30 seconds", "every_30"},
}};

/// The record of the two user settings; the constructor stores what it is given.
struct Settings {
  int idle_threshold_seconds = DEFAULT_IDLE;               ///< idle time before the first nudge
  std::string jiggle_interval = DEFAULT_JIGGLE;  ///< interval word of the wait after a nudge

  /// A record holding exactly these values (not validated).
  Settings(int idle = DEFAULT_IDLE, std::string jiggle = DEFAULT_JIGGLE)
      : idle_threshold_seconds(idle), jiggle_interval(std::move(jiggle)) {}

  /// Field-wise equality.
  friend bool operator==(const Settings&, const Settings&) = default;
};

/// A menu label that is in no label table; what() names the label.
class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Seconds of an idle label (exact match); throws LookupError "Unknown idle label: <label>".
int idle_seconds_for(std::string_view label);

/// Interval word of a jiggle label (exact match); throws LookupError "Unknown jiggle label: <label>".
std::string jiggle_value_for(std::string_view label);

/// Seconds to wait after a nudge: 10 for "every_10", 30 for "every_30", else uniform in [5, 15).
/// Safe to call from any thread.
double wait_seconds_for(std::string_view word);

/// Largest settings file that is read; a larger one counts as bad (one log line) and is not read.
inline constexpr std::size_t MAX_SETTINGS_BYTES = 1024 * 1024;

/// ~/Library/Application Support/Tarnwick/settings.json, ~ being home_directory();
/// empty when there is no home directory (loading then gives the defaults, saving fails).
std::filesystem::path default_settings_path();

/// Idle threshold held by a JSON member (nullptr: missing); DEFAULT_IDLE unless an allowed number.
int parse_idle(const JsonValue* value);

/// Interval word held by a JSON member (nullptr: missing); DEFAULT_JIGGLE unless an allowed string.
std::string parse_jiggle(const JsonValue* value);

/// The record described by a parsed settings document; each member judged on its own.
Settings settings_from_data(const JsonValue& data);

/// The exact text of the settings file for a record, e.g.
/// {"idle_threshold_seconds": 30, "jiggle_interval": "random_5_15"}
std::string settings_to_json(const Settings& settings);

/// The record that a settings file's text describes: the two members judged on their own,
/// the defaults when the text is not one JSON value (or not an object). Never throws.
Settings settings_from_text(std::string_view text);

/// Reads the settings file; any failure to read or parse it (or an empty path, or a file over
/// MAX_SETTINGS_BYTES) gives the defaults. Only the two members are kept, so time and memory
/// stay bounded whatever the file holds. Also removes temporary files that a save killed
/// midway left beside it. Never throws.
Settings load_settings(const std::filesystem::path& path);

/// load_settings(default_settings_path()).
Settings load_settings();

/// Writes the settings file atomically (replace_file: a link is followed, the mode kept),
/// creating missing folders; throws the file system's error, leaving any earlier file
/// untouched, or "Could not determine home directory" for an empty path.
void save_settings(const Settings& settings, const std::filesystem::path& path);

/// save_settings(settings, default_settings_path()).
void save_settings(const Settings& settings);

}  // namespace tarnwick
