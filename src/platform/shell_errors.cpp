#include "platform/shell_errors.h"

#include <exception>

#include "logger.h"

namespace tarnwick {

namespace {
Logger& log = setup_logger();
}

void report_shell_error(StatusBarShell& shell, const std::string& what) noexcept {
  try {
    log.error("Unhandled error: " + what);
    shell.notify(SHELL_ERROR_TITLE, "", what);
  } catch (const std::exception& error) {
    try {
      log.error(std::string("Could not show the error: ") + error.what());
    } catch (...) {  // logging itself failed: nothing more can be done
    }
  } catch (...) {
    try {
      log.error(std::string("Could not show the error: ") + UNKNOWN_ERROR);
    } catch (...) {
    }
  }
}

}  // namespace tarnwick
