#include "permission.h"

#include <stdexcept>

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

std::unique_ptr<AccessibilityLibrary> load_accessibility_lib(AccessibilityApi& api) {
  // Whatever keeps the library from loading (absent, unloadable) is the same
  // situation to the callers: no trust answer can be had.
  std::unique_ptr<AccessibilityLibrary> library;
  try {
    library = api.load(std::string(ACCESSIBILITY_LIBRARY_PATH));
  } catch (const std::exception&) {
    throw std::runtime_error("ApplicationServices missing");
  }
  if (!library) throw std::runtime_error("ApplicationServices missing");
  return library;
}

std::shared_ptr<TrustOptions> prompt_options(AccessibilityApi& api, bool prompt) {
  auto options = api.make_options(prompt);
  if (!options) throw std::runtime_error("Trust-check options unavailable");
  return options;
}

const void* cf_ptr(const TrustOptions& options) { return options.cf_ptr(); }

bool trusted_from_options(AccessibilityLibrary& library, const TrustOptions& options) {
  return library.is_process_trusted_with_options(cf_ptr(options)) != 0;
}

bool trusted_from_lib(AccessibilityLibrary& library) { return library.is_process_trusted() != 0; }

bool check_trust(AccessibilityApi& api, AccessibilityLibrary& library) {
  if (trusted_from_options(library, *prompt_options(api, false))) return true;
  return trusted_from_lib(library);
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

bool is_trusted(AccessibilityApi& api) {
  try {
    auto library = load_accessibility_lib(api);
    return check_trust(api, *library);
  } catch (...) {
    // The trust question never fails: any failure means "not trusted".
    return false;
  }
}

void request_trust_prompt(AccessibilityApi& api) {
  try {
    auto library = load_accessibility_lib(api);
    trusted_from_options(*library, *prompt_options(api, true));
  } catch (...) {
    // Without the library there is no prompt to show; nothing to report.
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
