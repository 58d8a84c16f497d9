#include "platform/fake/fake_event_log.h"

namespace tarnwick::fake {

void FakeEventLog::add(std::string kind, std::string text) {
  std::vector<std::function<void()>> actions;
  {
    std::lock_guard guard(_lock);
    const auto [first, last] = _actions.equal_range(kind);
    for (auto it = first; it != last; ++it) actions.push_back(it->second);
    _events.push_back({std::move(kind), std::move(text)});
  }
  for (const auto& action : actions) action();
}

void FakeEventLog::on(std::string kind, std::function<void()> action) {
  std::lock_guard guard(_lock);
  _actions.emplace(std::move(kind), std::move(action));
}

std::vector<FakeEvent> FakeEventLog::all() const {
  std::lock_guard guard(_lock);
  return _events;
}

std::vector<std::string> FakeEventLog::texts(std::string_view kind) const {
  std::lock_guard guard(_lock);
  std::vector<std::string> out;
  for (const auto& event : _events)
    if (event.kind == kind) out.push_back(event.text);
  return out;
}

std::vector<std::string> FakeEventLog::lines(const std::vector<std::string>& kinds) const {
  std::lock_guard guard(_lock);
  std::vector<std::string> out;
  for (const auto& event : _events) {
    bool wanted = kinds.empty();
    for (const auto& kind : kinds) wanted = wanted || event.kind == kind;
    if (wanted) out.push_back(event.kind + ": " + event.text);
  }
  return out;
}

std::size_t FakeEventLog::count(std::string_view kind, std::string_view text) const {
  std::lock_guard guard(_lock);
  std::size_t n = 0;
  for (const auto& event : _events)
    if (event.kind == kind && event.text == text) ++n;
  return n;
}

void FakeEventLog::clear() {
  std::lock_guard guard(_lock);
  _events.clear();
}

void EventLogHandler::emit(const LogRecord& record) {
  _log->add("log", std::string(level_name(record.level)) + " " + record.message);
}

}  // namespace tarnwick::fake
