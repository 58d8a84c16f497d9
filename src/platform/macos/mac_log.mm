#include "platform/macos/mac_log.h"

#include <os/log.h>

#include <memory>

#include "logger.h"

namespace tarnwick::macos {
namespace {

// INFO goes in as the default type, which the unified log keeps and Console
// shows without extra options; ERROR as an error. The text is Tarnwick's own
// status line, so it is marked public (dynamic strings show as <private>
// otherwise).
class UnifiedLogHandler final : public LogHandler {
 public:
  explicit UnifiedLogHandler(const std::string& subsystem) : _log(os_log_create(subsystem.c_str(), "general")) {}
  void emit(const LogRecord& record) override {
    const os_log_type_t type = record.level == LogLevel::ERROR ? OS_LOG_TYPE_ERROR : OS_LOG_TYPE_DEFAULT;
    os_log_with_type(_log, type, "%{public}s", record.message.c_str());
  }

 private:
  os_log_t _log;
};

}  // namespace

void add_unified_log_handler(const std::string& subsystem) {
  // The standard-output handler is installed only while no handler is, so it comes first.
  basic_config();
  add_log_handler(std::make_shared<UnifiedLogHandler>(subsystem));
}

}  // namespace tarnwick::macos
