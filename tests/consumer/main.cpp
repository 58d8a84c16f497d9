// Uses Tarnwick's core from outside its tree, through the public headers only:
// sessions on a fake clock, the status shown for them, the settings file, the
// version texts and the status menu's sections. Exits non-zero on any mismatch.

#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "about.h"
#include "app_version.h"
#include "menu_bar_status.h"
#include "platform/menu_item.h"
#include "session.h"
#include "settings.h"
#include "status_menu_order.h"

namespace {

/// Counts and reports mismatches.
class Checks {
 public:
  template <class Actual, class Expected>
  void equal(const Actual& actual, const Expected& expected, std::string_view what) {
    if (actual == expected) return;
    ++_failures;
    std::cerr << "MISMATCH " << what << ": got " << show(actual) << ", expected " << show(expected) << "\n";
  }
  void truth(bool holds, std::string_view what) { equal(holds, true, what); }
  int failures() const { return _failures; }

 private:
  template <class T>
  static std::string show(const T& value) {
    std::ostringstream out;
    if constexpr (requires { out << value; }) {
      out << value;
    } else {
      out << "(value)";
    }
    return out.str();
  }
  int _failures = 0;
};

bool ends_with(const std::string& text, std::string_view suffix) { return text.ends_with(suffix); }

void check_session_and_status(Checks& checks) {
  using namespace tarnwick;
  double now = 5000.0;
  Session session([&now] { return now; });
  const StatusIcons icons = status_icons("/opt/tarnwick");
  checks.truth(ends_with(status_for(session, true, icons).icon, "assets/menu/shield-outline.png"), "idle icon");
  checks.equal(status_for(session, true, icons).title, std::string(""), "idle title");

  session.start_timed(seconds_for_preset("30m"));
  checks.equal(session.state(), SessionState::TIMED, "state after a timed start");
  checks.truth(ends_with(status_for(session, true, icons).icon, "assets/menu/shield-filled.png"), "timed icon");
  checks.equal(status_for(session, true, icons).title, std::string("30m"), "title at the start");
  now += 61;
  checks.equal(status_for(session, true, icons).title, std::string("29m"), "title after 61 s");
  now = 5000.0 + 1800 - 59;
  checks.equal(status_for(session, true, icons).title, std::string("59s"), "title under a minute");
  checks.truth(ends_with(status_for(session, false, icons).icon, "assets/menu/shield-slash.png"), "untrusted icon");
  checks.equal(status_for(session, false, icons).title, std::string(""), "untrusted title");
  checks.equal(session.expire_if_due(), false, "not yet due");
  now = 5000.0 + 1800;
  checks.equal(session.expire_if_due(), true, "due at the end time");
  checks.equal(session.state(), SessionState::INACTIVE, "state after expiry");

  session.start_until_turned_off();
  checks.equal(status_for(session, true, icons).title, std::string(""), "until-turned-off title");
  session.stop();
  checks.truth(!session.is_active(), "stopped");

  checks.equal(remaining_title(61), std::string("2m"), "61 s");
  checks.equal(remaining_title(60), std::string("1m"), "60 s");
  checks.equal(remaining_title(1), std::string("1s"), "1 s");
  try {
    seconds_for_preset("2H");
    checks.truth(false, "unknown preset throws");
  } catch (const std::exception& error) {
    checks.equal(std::string(error.what()), std::string("Unknown preset: 2H"), "unknown preset message");
  }
}

void check_settings_file(Checks& checks) {
  using namespace tarnwick;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnwick-consumer-" + std::to_string(::getpid()));
  const std::filesystem::path path = folder / "nested" / "settings.json";
  std::filesystem::remove_all(folder);
  checks.equal(load_settings(path), Settings{}, "defaults from a missing file");
  save_settings(Settings(120, "every_30"), path);
  checks.equal(load_settings(path), Settings(120, "every_30"), "round trip");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  checks.equal(text.str(), std::string(R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_30"})"),
               "file text");
  std::filesystem::remove_all(folder);
}

void check_versions(Checks& checks) {
  using namespace tarnwick;
  checks.equal(display_version("  1.2.3\n"), std::string("1.2.3"), "trimmed version");
  checks.equal(display_version(""), std::string("0.0.0"), "blank version");
  checks.equal(about_version_line("1.2.3"), std::string("Version 1.2.3"), "About line");
  checks.equal(about_version_line(" \n"), std::string("Version 0.0.0"), "About line of a blank version");
}

void check_menu_sections(Checks& checks) {
  using namespace tarnwick;
  const MenuItemPtr a = MenuItem::make("A"), b = MenuItem::make("B"), c = MenuItem::make("C");
  const std::vector<MenuRow> rows = assemble_menu_sections({{a}, {}, {b, c}, {}});
  checks.equal(rows.size(), std::size_t{4}, "row count");
  if (rows.size() == 4) {
    checks.truth(rows[0] == a && rows[1] == nullptr && rows[2] == b && rows[3] == c, "rows and separator");
    checks.equal(rows[2]->title(), std::string("B"), "item title");
  }
  checks.truth(assemble_menu_sections({{}, {}}).empty(), "no rows from empty sections");
}

}  // namespace

int main() {
  Checks checks;
  try {
    check_session_and_status(checks);
    check_settings_file(checks);
    check_versions(checks);
    check_menu_sections(checks);
  } catch (const std::exception& error) {
    std::cerr << "unexpected error: " << error.what() << "\n";
    return 1;
  }
  if (checks.failures() != 0) {
    std::cerr << checks.failures() << " mismatch(es)\n";
    return 1;
  }
  std::cout << "consumer: all checks passed\n";
  return 0;
}
