#include "platform/macos/mac_guard.h"

#include "logger.h"

namespace tarnwick::macos {

void guarded(const std::function<void()>& body) noexcept {
  if (const auto reason = run_catching(body)) setup_logger().error("Unhandled error: " + *reason);
}

}  // namespace tarnwick::macos
