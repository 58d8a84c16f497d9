#pragma once
// Tarnwick's log lines in the unified log, where Console and `log stream` show
// them: an app opened from Finder has no terminal for standard output.

#include <string>

namespace tarnwick::macos {

/// Adds a handler that hands every log line to os_log under the given subsystem
/// (category "general"); the standard-output handler stays.
void add_unified_log_handler(const std::string& subsystem);

}  // namespace tarnwick::macos
