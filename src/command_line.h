#pragma once
// The tarnwick program's command line: what a launch asks for. A plain launch
// runs the tray application (or finds it running); the options print help or
// the version, or hand a command to the running instance. Needs no platform.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

/// Exit status of a launch that did what it was asked.
inline constexpr int EXIT_DONE = 0;
/// Exit status of a command the running instance refused or could not be asked.
inline constexpr int EXIT_FAILED = 1;
/// Exit status of a usage error: an unknown option, a bad duration, a misplaced argument.
inline constexpr int EXIT_USAGE = 2;
/// Exit status of a command that found no Tarnwick running.
inline constexpr int EXIT_NOT_RUNNING = 3;

/// What a launch asks for.
enum class LaunchAction {
  RUN,      ///< no option: run the tray application (or say that it runs already)
  HELP,     ///< --help, -h: print the usage and end
  VERSION,  ///< --version: print the version and end
  START,    ///< --start [PRESET]: start protection in the running instance
  STOP,     ///< --stop: stop protection in the running instance
  STATUS,   ///< --status [--json]: print the running instance's state
};

/// A parsed command line.
struct CommandLine {
  LaunchAction action = LaunchAction::RUN;  ///< what to do
  std::string preset;                       ///< --start's preset label ("30m"); empty: until turned off
  bool json = false;                        ///< --status --json: the machine-readable form
};

/// A command line that makes no sense; what() says why, for standard error.
class UsageError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

/// How the process serial number that Launch Services may add to a Mac launch begins ("-psn_0_4242").
inline constexpr std::string_view LAUNCH_SERVICES_PSN = "-psn_";

/// Parses the arguments after the program's name. At most one action; --start takes an optional
/// preset of the "Timed Session" menu (15m, 30m, 1h, 2h, 4h, 8h), as the next argument or after
/// "="; --json only with --status; a Launch Services process serial number is passed over. Throws UsageError for anything else.
CommandLine parse_command_line(const std::vector<std::string>& args);

/// The --help text (ends with a line feed).
std::string usage_text();

/// The --version line: "tarnwick <version>" with a line feed.
std::string version_text(std::string_view version);

}  // namespace tarnwick
