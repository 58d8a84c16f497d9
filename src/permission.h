#pragma once
// What Tarnwick says to the system about the Accessibility permission (trust):
// the trust question, the system prompt, clearing stale permission records,
// opening the Accessibility settings pane and ending the permission alert.
// Every operation takes the seam object it calls, and nothing is remembered
// between calls: each question asks the system afresh.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility.h"
#include "platform/process.h"
#include "platform/status_bar_shell.h"

namespace tarnwick {

/// The System Settings link that opens Privacy & Security at its Accessibility list.
inline constexpr std::string_view SETTINGS_URL =
    "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?Privacy_Accessibility";

/// The tool that resets permission records, by absolute path.
inline constexpr std::string_view TCCUTIL = "/usr/bin/tccutil";

/// The permission service whose records are reset.
inline constexpr std::string_view TCC_SERVICE = "Accessibility";

/// The application's own bundle identifier (reverse DNS), fixed at build time.
extern const std::string_view BUNDLE_ID;

/// Identifiers of earlier builds whose records are reset after BUNDLE_ID, in order.
inline constexpr std::array<std::string_view, 1> LEGACY_BUNDLE_IDS = {"Tarnwick"};

/// The tool that opens the settings link, by absolute path (no search path is consulted).
inline constexpr std::string_view OPEN_TOOL = "/usr/bin/open";

/// The silent options question, then the plain one only when the first answered false; throws what they throw.
bool check_trust(AccessibilityFacility& accessibility);

/// Whether stale permission records should be cleared: exactly when not trusted.
bool should_clear_stale_grant(bool trusted);

/// The reset tool's arguments for one identifier: "reset", "Accessibility", identifier.
std::vector<std::string> tccutil_reset_args(const std::string& identifier);

/// Runs the reset tool for one identifier and waits; exit status ignored, a start failure logged.
void run_tccutil_reset(ProcessRunner& runner, const std::string& identifier);

/// Resets BUNDLE_ID, then each of LEGACY_BUNDLE_IDS in order.
void reset_stale_bundle_ids(ProcessRunner& runner);

/// Whether the process is trusted now; every failure answers false, silently.
bool is_trusted(AccessibilityFacility& accessibility);

/// Asks the trust question with the prompt flag set, so the system lists Tarnwick and prompts; silent on failure.
void request_trust_prompt(AccessibilityFacility& accessibility);

/// When not trusted, resets the stale records and answers true; when trusted runs nothing and answers false.
bool clear_stale_accessibility_grants(ProcessRunner& runner, bool trusted);

/// Opens the Accessibility settings pane and waits for the opener; exit status ignored, a start failure logged.
void open_accessibility_settings(ProcessRunner& runner);

/// Ends the modal permission alert that is on screen.
void abort_open_alert(StatusBarShell& shell);

}  // namespace tarnwick
