#include "logger.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/user_files.h"

namespace tarnwick {
namespace {

// The logging facility is process-wide by nature: one handler list, one lock.
// It is deliberately leaked so that the guard thread, which is never joined,
// can still log while the process exits.
struct Facility {
  std::mutex lock;
  std::vector<std::shared_ptr<LogHandler>> handlers;
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
};

Facility& facility() {
  static Facility* instance = new Facility();
  return *instance;
}

// A log line must never end the process: with standard output a pipe whose
// reader has gone (tarnwick | head), writing would raise SIGPIPE. Ignoring it
// for the process turns that into a failed write, and the line is dropped.
// A handler someone else installed is left alone.
void ignore_broken_pipes() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) ::signal(SIGPIPE, SIG_IGN);
}

class StdoutHandler final : public LogHandler {
 public:
  StdoutHandler() { ignore_broken_pipes(); }
  void emit(const LogRecord& record) override {
    // One unbuffered write per line: a line that cannot be written (nobody
    // reads standard output any more) is dropped, not kept for the next.
    write_all(STDOUT_FILENO, format_log_line(record) + "\n");
  }
};

}  // namespace

std::string_view level_name(LogLevel level) {
  return level == LogLevel::ERROR ? "ERROR" : "INFO";
}

std::string format_log_line(const LogRecord& record) {
  using namespace std::chrono;
  const auto since_epoch = record.time.time_since_epoch();
  const auto whole = duration_cast<seconds>(since_epoch);
  auto millis = duration_cast<milliseconds>(since_epoch - whole).count();
  if (millis < 0) millis += 1000;
  const std::time_t seconds_value = system_clock::to_time_t(system_clock::time_point(whole));
  std::tm local{};
  localtime_r(&seconds_value, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char millis_text[8];
  std::snprintf(millis_text, sizeof millis_text, ",%03d", static_cast<int>(millis));
  std::string line;
  line.reserve(64 + record.message.size());
  line.append(stamp).append(millis_text);
  line.append(" - ").append(record.logger);
  line.append(" - ").append(level_name(record.level));
  line.append(" - ").append(record.message);
  return line;
}

void basic_config() {
  Facility& f = facility();
  std::lock_guard guard(f.lock);
  if (f.handlers.empty()) f.handlers.push_back(std::make_shared<StdoutHandler>());
}

void add_log_handler(std::shared_ptr<LogHandler> handler) {
  Facility& f = facility();
  std::lock_guard guard(f.lock);
  f.handlers.push_back(std::move(handler));
}

void remove_log_handler(const std::shared_ptr<LogHandler>& handler) {
  Facility& f = facility();
  std::lock_guard guard(f.lock);
  f.handlers.erase(std::remove(f.handlers.begin(), f.handlers.end(), handler), f.handlers.end());
}

void Logger::log(LogLevel level, std::string_view message) const {
  if (static_cast<int>(level) < static_cast<int>(LogLevel::INFO)) return;
  LogRecord record{_name, level, std::string(message), std::chrono::system_clock::now()};
  Facility& f = facility();
  // One lock around every handler: lines from the guard thread and the main
  // thread never interleave.
  std::lock_guard guard(f.lock);
  for (const auto& handler : f.handlers) handler->emit(record);
}

Logger& get_logger(std::string_view name) {
  Facility& f = facility();
  std::lock_guard guard(f.lock);
  auto it = f.loggers.find(name);
  if (it == f.loggers.end()) {
    it = f.loggers.emplace(std::string(name), std::make_unique<Logger>(std::string(name))).first;
  }
  return *it->second;
}

Logger& setup_logger() {
  basic_config();
  return get_logger("Tarnwick");
}

}  // namespace tarnwick
