#pragma once
// What a status-bar shell does with an error that escapes a menu callback, the
// countdown tick or another event handler of the core: it logs the error as
// before and shows it to the user through the error notice it was created with
// (the controller posts a notification), so that a choice that did not stick
// (a settings file that could not be saved) does not fail silently.

#include <exception>
#include <string>

#include "platform/status_bar_shell.h"

namespace tarnwick {

/// What an error of an unknown kind is reported as.
inline constexpr char UNKNOWN_ERROR[] = "unknown exception";

/// Logs "Unhandled error: <what>" at ERROR (a NoticedError, which the core has handled and worded
/// already, with its own text alone), then hands the error's words for the user (see error_notice)
/// to show; a failure to show it is logged and goes no further.
void report_shell_error(const ErrorNotice& show, const std::exception& error) noexcept;

/// The same for an error known only by its text. Called while a standard error
/// whose text this is is being handled (as the shells' guards do), that error's
/// words are shown; otherwise the text itself.
void report_shell_error(const ErrorNotice& show, const std::string& what) noexcept;

}  // namespace tarnwick
