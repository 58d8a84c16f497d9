#include "permission.h"

#include "logger.h"

namespace tarnwick {

extern const std::string_view BUNDLE_ID = TARNWICK_BUNDLE_ID;

namespace {

Logger& log = setup_logger();

/// Runs a system tool and waits; its exit status is not examined. A tool that
/// cannot be started at all is logged, so start-up and the menu carry on.
void run_system_tool(ProcessRunner& runner, std::string_view program, const std::vector<std::string>& args) {
  try {
    runner.run(std::string(program), args, false);
  } catch (const ProcessStartError& error) {
    log.error("Failed to run " + std::string(program) + ": " + error.what());
  }
}

}  // namespace

bool check_trust(AccessibilityFacility& accessibility) {
  if (accessibility.trusted_with_options(false)) return true;
  return accessibility.trusted();
}

bool should_clear_stale_grant(bool trusted) { return !trusted; }

std::vector<std::string> tccutil_reset_args(const std::string& identifier) {
  return {"reset", std::string(TCC_SERVICE), identifier};
}

void run_tccutil_reset(ProcessRunner& runner, const std::string& identifier) {
  run_system_tool(runner, TCCUTIL, tccutil_reset_args(identifier));
}

void reset_stale_bundle_ids(ProcessRunner& runner) {
  run_tccutil_reset(runner, std::string(BUNDLE_ID));
  for (const auto identifier : LEGACY_BUNDLE_IDS) run_tccutil_reset(runner, std::string(identifier));
}

bool is_trusted(AccessibilityFacility& accessibility) {
  try {
    return check_trust(accessibility);
  } catch (...) {
    // The trust question never fails: any failure means "not trusted".
    return false;
  }
}

void request_trust_prompt(AccessibilityFacility& accessibility) {
  try {
    accessibility.trusted_with_options(true);
  } catch (...) {
    // Where the question cannot be asked there is no prompt to show; nothing to report.
  }
}

bool clear_stale_accessibility_grants(ProcessRunner& runner, bool trusted) {
  if (!should_clear_stale_grant(trusted)) return false;
  reset_stale_bundle_ids(runner);
  return true;
}

void open_accessibility_settings(ProcessRunner& runner) {
  run_system_tool(runner, OPEN_TOOL, {std::string(SETTINGS_URL)});
}

void abort_open_alert(StatusBarShell& shell) { shell.abort_modal(); }

}  // namespace tarnwick
