#include "platform/shell_errors.h"

#include <exception>

#include "logger.h"
#include "platform/worded_errors.h"

namespace tarnwick {

namespace {
Logger& log = setup_logger();
/// What an error nothing foresaw is logged after.
constexpr char UNHANDLED_PREFIX[] = "Unhandled error: ";
}

namespace {

void report(const ErrorNotice& show, const std::string& logged, const std::string& shown) noexcept {
  try {
    log.error(logged);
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
  std::string logged, shown;
  try {
    const bool worded = dynamic_cast<const NoticedError*>(&error) != nullptr;
    logged = worded ? error.what() : UNHANDLED_PREFIX + std::string(error.what());
    shown = error_notice(error);
  } catch (...) {  // no memory for the words: the text alone is shown
    shown = error.what();
  }
  report(show, logged, shown);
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
  std::string logged;
  try {
    logged = UNHANDLED_PREFIX + what;
  } catch (...) {
  }
  report(show, logged, what);
}

}  // namespace tarnwick
