#include "platform/x11/qt_guard.h"

#include <exception>
#include <string>

#include "logger.h"

namespace tarnwick::x11 {

namespace {
Logger& log = setup_logger();
}

void call_guarded(const std::function<void()>& body) noexcept {
  try {
    body();
  } catch (const std::exception& error) {
    log.error(std::string("Unhandled error: ") + error.what());
  } catch (...) {
    log.error("Unhandled error: unknown exception");
  }
}

}  // namespace tarnwick::x11
