#include "autostart_manager.h"

#include <exception>

#include "error_words.h"
#include "logger.h"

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

/// An AppleScript string literal: quotes and backslashes escaped, so a path
/// can never end the literal and add commands of its own.
std::string applescript_string(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

AutostartManager::AutostartManager(ProcessRunner& runner) : _runner(runner) {}

std::string AutostartManager::add_command() const {
  return "tell application \"System Events\" to make login item at end with properties {path:" +
         applescript_string(app_path) + ", hidden:false}";
}

std::string AutostartManager::remove_command() const {
  return "tell application \"System Events\" to delete login item " + applescript_string(LOGIN_ITEM_NAME);
}

std::string AutostartManager::ask_command() const {
  return "tell application \"System Events\" to exists login item " + applescript_string(LOGIN_ITEM_NAME);
}

void AutostartManager::enable_autostart() {
  _change(add_command());
  log.info("Autostart enabled.");
}

void AutostartManager::disable_autostart() {
  _change(remove_command());
  log.info("Autostart disabled.");
}

std::optional<bool> AutostartManager::autostart_state() {
  try {
    const ProcessResult result = _runner.run(std::string(OSASCRIPT), {"-e", ask_command()}, true);
    if (result.exit_status != 0) {
      log.error("Failed to run AppleScript: " + _failure(ask_command(), result.exit_status));
      return std::nullopt;
    }
    return strip(result.out) == "true";
  } catch (const ProcessStartError& error) {
    log.error(std::string("Failed to run AppleScript: ") + error.what());
    return std::nullopt;
  }
}

void AutostartManager::_change(const std::string& command) {
  ProcessResult result;
  try {
    result = _runner.run(std::string(OSASCRIPT), {"-e", command}, false);
  } catch (const ProcessStartError& error) {
    throw ExplainedError(error.what(), std::string(OSASCRIPT.substr(OSASCRIPT.rfind('/') + 1)) + " could not be started");
  }
  if (result.exit_status != 0) {
    // System Events made no change: the caller learns it, and the user is not told otherwise.
    const std::string failure = _failure(command, result.exit_status);
    log.error("Failed to run AppleScript: " + failure);
    throw ExplainedError(failure, "System Events did not make the change (osascript ended with status " +
                                      std::to_string(result.exit_status) + ")");
  }
}

std::string AutostartManager::_failure(const std::string& command, int exit_status) {
  return "Command '" + std::string(OSASCRIPT) + " -e " + command + "' returned non-zero exit status " +
         std::to_string(exit_status) + ".";
}

bool AutostartManager::is_autostart_enabled() {
  // Asked at start-up, outside any handler: an ask that fails means the state
  // is unknown, shown as off, and start-up goes on.
  return autostart_state().value_or(false);
}

std::string AutostartManager::_run_osascript(const std::string& command, bool capture_output) {
  const ProcessResult result = _runner.run(std::string(OSASCRIPT), {"-e", command}, capture_output);
  if (result.exit_status != 0) {
    log.error("Failed to run AppleScript: " + _failure(command, result.exit_status));
    return {};
  }
  return capture_output ? result.out : std::string();
}

}  // namespace tarnwick
