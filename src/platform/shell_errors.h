#pragma once
// What a status-bar shell does with an error that escapes a menu callback, the
// countdown tick or another event handler of the core: it logs the error as
// before and shows it to the user as a notification, so that a choice that did
// not stick (a settings file that could not be saved) does not fail silently.

#include <string>

#include "platform/status_bar_shell.h"

namespace tarnwick {

/// The notification title an error is shown under.
inline constexpr char SHELL_ERROR_TITLE[] = "Tarnwick";

/// What an error of an unknown kind is reported as.
inline constexpr char UNKNOWN_ERROR[] = "unknown exception";

/// Logs "Unhandled error: <what>" at ERROR, then posts the notification "Tarnwick" with no subtitle
/// and the error's message; a failure to post is logged and goes no further.
void report_shell_error(StatusBarShell& shell, const std::string& what) noexcept;

}  // namespace tarnwick
