#include "platform/shell_errors.h"

#include <exception>

#include "logger.h"
#include "platform/worded_errors.h"

namespace tarnwick {

namespace {
Logger& log = setup_logger();
}

namespace {

void report(const ErrorNotice& show, const std::string& what, const std::string& shown) noexcept {
  try {
    log.error("Unhandled error: " + what);
    if (show) show(shown);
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

}  // namespace

void report_shell_error(const ErrorNotice& show, const std::exception& error) noexcept {
  std::string what, shown;
  try {
    what = error.what();
    shown = error_notice(error);
  } catch (...) {  // no memory for the words: the text alone is shown
    shown = what;
  }
  report(show, what, shown);
}

void report_shell_error(const ErrorNotice& show, const std::string& what) noexcept {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      if (what == error.what()) {
        report_shell_error(show, error);
        return;
      }
    } catch (...) {
    }
  }
  report(show, what, what);
}

}  // namespace tarnwick
