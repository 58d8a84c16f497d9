#include "command_line.h"

#include <algorithm>

#include "session.h"

namespace tarnwick {
namespace {

std::string preset_list() {
  std::string list;
  for (const auto& preset : TIMED_PRESETS) {
    if (!list.empty()) list += ", ";
    list += preset.label;
  }
  return list;
}

bool is_preset(std::string_view label) {
  return std::any_of(TIMED_PRESETS.begin(), TIMED_PRESETS.end(),
                     [label](const TimedPreset& preset) { return preset.label == label; });
}

// An argument as it may be quoted in an error: control characters would
// garble the terminal, and a very long one says nothing more.
std::string quoted(std::string_view arg) {
  std::string shown;
  for (const char c : arg.substr(0, 40)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  if (arg.size() > 40) shown += "...";
  return "'" + shown + "'";
}

void set_action(CommandLine& line, bool& chosen, LaunchAction action, std::string_view arg) {
  if (chosen) throw UsageError("only one of --start, --stop, --status, --help and --version at a time (" +
                               quoted(arg) + ")");
  chosen = true;
  line.action = action;
}

void set_preset(CommandLine& line, std::string_view label) {
  if (!is_preset(label))
    throw UsageError("unknown duration " + quoted(label) + " (choose one of " + preset_list() + ")");
  line.preset = std::string(label);
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  bool chosen = false;
  bool json = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--help" || arg == "-h") {
      set_action(line, chosen, LaunchAction::HELP, arg);
    } else if (arg == "--version") {
      set_action(line, chosen, LaunchAction::VERSION, arg);
    } else if (arg == "--stop") {
      set_action(line, chosen, LaunchAction::STOP, arg);
    } else if (arg == "--status") {
      set_action(line, chosen, LaunchAction::STATUS, arg);
    } else if (arg == "--json") {
      json = true;
    } else if (arg == "--start") {
      set_action(line, chosen, LaunchAction::START, arg);
      // The duration is optional: a next argument that is no option is it.
      if (i + 1 < args.size() && !args[i + 1].starts_with("-")) set_preset(line, args[++i]);
    } else if (arg.starts_with("--start=")) {
      set_action(line, chosen, LaunchAction::START, arg);
      set_preset(line, arg.substr(8));
    } else if (arg.starts_with(LAUNCH_SERVICES_PSN)) {
      // Launch Services may add the process serial number to a launch from
      // Finder (a first open after the download check does); it asks for nothing.
      continue;
    } else if (arg.starts_with("-")) {
      throw UsageError("unknown option " + quoted(arg));
    } else {
      throw UsageError("unexpected argument " + quoted(arg));
    }
  }
  if (json && line.action != LaunchAction::STATUS) throw UsageError("--json goes with --status only");
  line.json = json;
  return line;
}

std::string usage_text() {
  return "Usage: tarnwick [OPTION]\n"
         "Keeps your login session awake: a tray icon and menu turn protection on and off.\n"
         "\n"
         "Without an option, starts Tarnwick in the tray (once per user session).\n"
         "The options act on the Tarnwick that runs, as its menu does:\n"
         "  --start            turn protection on until turned off\n"
         "  --start DURATION   turn protection on for " + preset_list() + "\n"
         "  --stop             turn protection off\n"
         "  --status           print whether protection is on and the time left\n"
         "  --status --json    the same as one JSON object\n"
         "  -h, --help         print this help and exit\n"
         "  --version          print the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 refused or failed, 2 usage error, 3 Tarnwick is not running.\n";
}

std::string version_text(std::string_view version) { return "tarnwick " + std::string(version) + "\n"; }

}  // namespace tarnwick
