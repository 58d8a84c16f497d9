#include "settings.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "error_words.h"
#include "logger.h"
#include "platform/user_files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

Logger& log = setup_logger();

constexpr std::string_view IDLE_KEY = "idle_threshold_seconds";
constexpr std::string_view JIGGLE_KEY = "jiggle_interval";

// A draw from [0, 1) off the process-wide generator, seeded differently on every run.
double random_unit() {
  static std::mutex lock;
  static std::mt19937_64 generator = [] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::seed_seq seed{device(), device(), device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32),
                       static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  std::lock_guard guard(lock);
  // The top 53 bits fill a double's mantissa exactly, so the result is below 1.
  return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

// The whole content of a regular file of at most MAX_SETTINGS_BYTES, or nothing
// when it cannot be read. Anything but a regular file (a folder, a pipe, a
// device) counts as unreadable, so that start-up can never block on it; a file
// far larger than any settings file is refused before it is read.
std::optional<std::string> read_settings_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    std::string data;
    if (static_cast<std::uintmax_t>(info.st_size) <= MAX_SETTINGS_BYTES && read_all(fd, data, MAX_SETTINGS_BYTES)) {
      content = std::move(data);
    } else if (static_cast<std::uintmax_t>(info.st_size) > MAX_SETTINGS_BYTES || errno == EFBIG) {
      log.info("Settings file " + path.string() + " is larger than 1 MiB; using the default settings.");
    }
  }
  ::close(fd);
  return content;
}

}  // namespace

int idle_seconds_for(std::string_view label) {
  for (const auto& [name, seconds] : IDLE_LABELS) {
    if (name == label) return seconds;
  }
  throw LookupError("Unknown idle label: " + std::string(label));
}

std::string jiggle_value_for(std::string_view label) {
  for (const auto& [name, word] : JIGGLE_LABELS) {
    if (name == label) return std::string(word);
  }
  throw LookupError("Unknown jiggle label: " + std::string(label));
}

double wait_seconds_for(std::string_view word) {
  if (word == "every_10") return 10.0;
  if (word == "every_30") return 30.0;
  const double wait = 5.0 + 10.0 * random_unit();
  return wait < 15.0 ? wait : std::nextafter(15.0, 0.0);
}

fs::path default_settings_path() {
  const std::optional<fs::path> home = home_directory();
  if (!home) return {};
  return *home / "Library" / "Application Support" / "Tarnwick" / "settings.json";
}

int parse_idle(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return DEFAULT_IDLE;
  const double number = value->as_number();
  for (const int choice : IDLE_CHOICES) {
    if (number == choice) return choice;
  }
  return DEFAULT_IDLE;
}

std::string parse_jiggle(const JsonValue* value) {
  if (value == nullptr || !value->is_string()) return DEFAULT_JIGGLE;
  for (const std::string_view choice : JIGGLE_CHOICES) {
    if (value->as_string() == choice) return std::string(choice);
  }
  return DEFAULT_JIGGLE;
}

Settings settings_from_data(const JsonValue& data) {
  if (!data.is_object()) return Settings();
  return Settings(parse_idle(data.find(IDLE_KEY)), parse_jiggle(data.find(JIGGLE_KEY)));
}

std::string settings_to_json(const Settings& settings) {
  JsonValue::Object members;
  members.emplace_back(std::string(IDLE_KEY), JsonValue(settings.idle_threshold_seconds));
  members.emplace_back(std::string(JIGGLE_KEY), JsonValue(settings.jiggle_interval));
  return to_json(JsonValue(std::move(members)));
}

Settings settings_from_text(std::string_view text) {
  try {
    // Only the two members are kept: whatever else the file holds is checked and skipped.
    const std::optional<JsonValue::Object> members = parse_json_members(text, {IDLE_KEY, JIGGLE_KEY});
    if (!members) return Settings();
    return settings_from_data(JsonValue(*members));
  } catch (...) {
    return Settings();
  }
}

Settings load_settings(const fs::path& path) {
  try {
    if (path.empty()) return Settings();
    // Start-up is when an earlier run that was killed mid-save is cleaned up after.
    remove_stale_temporaries(path);
    const std::optional<std::string> text = read_settings_text(path);
    if (!text) return Settings();
    return settings_from_text(*text);
  } catch (...) {
    // Whatever is wrong with the file, Tarnwick starts with the defaults.
    return Settings();
  }
}

Settings load_settings() {
  try {
    return load_settings(default_settings_path());
  } catch (...) {
    return Settings();
  }
}

void save_settings(const Settings& settings, const fs::path& path) {
  if (path.empty()) throw no_home_error();
  const std::string text = settings_to_json(settings);
  const fs::path folder = path.parent_path();
  if (!folder.empty()) fs::create_directories(folder);

  // A temporary file renamed over the settings file (or the file a link names):
  // a failed or interrupted save leaves the earlier file whole.
  replace_file(path, text, "settings file");
}

void save_settings(const Settings& settings) { save_settings(settings, default_settings_path()); }

}  // namespace tarnwick
