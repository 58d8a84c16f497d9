#pragma once
// The shared logger "Tarnwick" and the small process-wide logging facility
// behind it: one handler list, records at INFO and above, one line per message.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace tarnwick {

/// Severity of a log record; Tarnwick only ever uses INFO and ERROR.
enum class LogLevel { INFO = 20, ERROR = 40 };

/// Name of a level as it appears in a log line ("INFO", "ERROR").
std::string_view level_name(LogLevel level);

/// One message handed to the logging facility.
struct LogRecord {
  std::string logger;                                ///< name of the logger that produced it
  LogLevel level = LogLevel::INFO;                   ///< its severity
  std::string message;                               ///< the message text
  std::chrono::system_clock::time_point time{};      ///< wall-clock time of the call
};

/// Receives every record at the facility's level or above.
class LogHandler {
 public:
  virtual ~LogHandler() = default;
  /// Handles one record; called under the facility's lock, so never concurrently.
  virtual void emit(const LogRecord& record) = 0;
};

/// "2026-12-14 05:05:25,123 - Tarnwick - INFO - message", local time.
std::string format_log_line(const LogRecord& record);

/// Installs the process-wide basic set-up (INFO, the line format above, one
/// handler on standard output) unless a handler is installed already.
void basic_config();

/// Adds a handler to the process-wide list (tests use this to capture lines).
void add_log_handler(std::shared_ptr<LogHandler> handler);

/// Removes a handler added earlier; unknown handlers are ignored.
void remove_log_handler(const std::shared_ptr<LogHandler>& handler);

/// A named logger; it has no level and no handler of its own.
class Logger {
 public:
  explicit Logger(std::string name) : _name(std::move(name)) {}
  /// The logger's name.
  const std::string& name() const { return _name; }
  /// Logs a message at INFO.
  void info(std::string_view message) const { log(LogLevel::INFO, message); }
  /// Logs a message at ERROR.
  void error(std::string_view message) const { log(LogLevel::ERROR, message); }
  /// Hands a record to every installed handler, as one line.
  void log(LogLevel level, std::string_view message) const;

 private:
  std::string _name;
};

/// The process-wide logger of that name (created on first request, never destroyed).
Logger& get_logger(std::string_view name);

/// The system's one logger, "Tarnwick"; every call first asks for basic_config().
Logger& setup_logger();

}  // namespace tarnwick
