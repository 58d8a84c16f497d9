#include "platform/qt/qt_guard.h"

#include <exception>
#include <string>

#include "logger.h"
#include "platform/shell_errors.h"

namespace tarnwick::x11 {

namespace {

Logger& log = setup_logger();

void report(const std::string& what, const ErrorSink& sink) noexcept {
  try {
    if (sink) {
      sink(what);
    } else {
      log.error("Unhandled error: " + what);
    }
  } catch (...) {  // the report itself failed: the event loop still goes on
  }
}

}  // namespace

void call_guarded(const std::function<void()>& body, const ErrorSink& sink) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    report(error.what(), sink);
  } catch (...) {
    report(UNKNOWN_ERROR, sink);
  }
}

}  // namespace tarnwick::x11
