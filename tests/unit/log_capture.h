#pragma once
// Test helper: captures the log records written while it lives.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logger.h"

namespace tarnwick::testing {

class LogCapture {
 public:
  LogCapture() : _handler(std::make_shared<Handler>()) { add_log_handler(_handler); }
  ~LogCapture() { remove_log_handler(_handler); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// "LEVEL message" for each record, in order.
  std::vector<std::string> lines() const {
    std::lock_guard guard(_handler->lock);
    std::vector<std::string> out;
    for (const auto& r : _handler->records) out.push_back(std::string(level_name(r.level)) + " " + r.message);
    return out;
  }
  /// The message texts alone, in order.
  std::vector<std::string> messages() const {
    std::lock_guard guard(_handler->lock);
    std::vector<std::string> out;
    for (const auto& r : _handler->records) out.push_back(r.message);
    return out;
  }
  /// The full records, in order.
  std::vector<LogRecord> records() const {
    std::lock_guard guard(_handler->lock);
    return _handler->records;
  }
  void clear() {
    std::lock_guard guard(_handler->lock);
    _handler->records.clear();
  }

 private:
  struct Handler : LogHandler {
    mutable std::mutex lock;
    std::vector<LogRecord> records;
    void emit(const LogRecord& record) override {
      std::lock_guard guard(lock);
      records.push_back(record);
    }
  };
  std::shared_ptr<Handler> _handler;
};

}  // namespace tarnwick::testing
