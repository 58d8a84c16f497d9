#pragma once
// One ordered, thread-safe record of what a fake desktop saw: status changes,
// notifications, alerts, log lines, child processes, window shows and pointer
// moves. Tests read it to check what happened and in which order.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logger.h"

namespace tarnwick::fake {

/// One entry: a kind ("icon", "title", "notify", "alert", "log", "run", ...) and its text.
struct FakeEvent {
  std::string kind;  ///< what happened
  std::string text;  ///< the details, in the kind's own form
  /// Events are equal when kind and text are.
  friend bool operator==(const FakeEvent&, const FakeEvent&) = default;
};

/// The ordered event record; every member may be called from any thread.
class FakeEventLog {
 public:
  /// Appends one event.
  void add(std::string kind, std::string text);
  /// Every event so far, in order.
  std::vector<FakeEvent> all() const;
  /// The texts of the events of one kind, in order.
  std::vector<std::string> texts(std::string_view kind) const;
  /// "kind: text" for every event of the given kinds (all kinds when empty), in order.
  std::vector<std::string> lines(const std::vector<std::string>& kinds = {}) const;
  /// How many events of a kind carry exactly this text.
  std::size_t count(std::string_view kind, std::string_view text) const;
  /// Forgets every event.
  void clear();
  /// Runs `action` on the recording thread each time an event of this kind has
  /// been recorded: what the user or the system does at that very moment.
  void on(std::string kind, std::function<void()> action);

 private:
  mutable std::mutex _lock;
  std::vector<FakeEvent> _events;
  std::multimap<std::string, std::function<void()>, std::less<>> _actions;
};

/// Copies every log record into an event log as kind "log", text "LEVEL message".
class EventLogHandler : public LogHandler {
 public:
  /// Writes into the given log, which the handler keeps alive.
  explicit EventLogHandler(std::shared_ptr<FakeEventLog> log) : _log(std::move(log)) {}
  /// Adds the record to the event log.
  void emit(const LogRecord& record) override;

 private:
  std::shared_ptr<FakeEventLog> _log;
};

}  // namespace tarnwick::fake
