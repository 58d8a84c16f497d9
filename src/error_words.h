#pragma once
// Error words: what a person is told when a change they chose could not be
// made. The log keeps each error's own text; the notification says, in plain
// words, what was not kept and why, naming the folder or file concerned.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/worded_errors.h"

namespace tarnwick {

/// Why a change to a file or folder failed, as a clause for the person, with the
/// home folder written as "~": "the folder ~/.config/tarnwick is read-only".
/// An ExplainedError gives its own reason; an error of no known kind its text,
/// without the standard library's "filesystem error: " prefix.
std::string failure_reason(const std::exception& error);

/// "Your choice was not saved: <reason>."
std::string not_saved_notice(const std::exception& error);

}  // namespace tarnwick
