#include "platform/fake/fake_shell.h"

#include <stdexcept>

#include "platform/shell_errors.h"

namespace tarnwick::fake {

const char* alert_choice_name(AlertChoice choice) {
  switch (choice) {
    case AlertChoice::open_settings:
      return "open_settings";
    case AlertChoice::cancel:
      return "cancel";
    case AlertChoice::aborted:
      return "aborted";
  }
  return "?";
}

class FakeShell::Timer : public RepeatingTimer {
 public:
  Timer(std::shared_ptr<TimerState> state, std::shared_ptr<FakeEventLog> events)
      : _state(std::move(state)), _events(std::move(events)) {}
  ~Timer() override { _state->alive = false; }
  void start() override {
    _state->started = true;
    _events->add("timer", "start " + std::to_string(_state->interval));
  }

 private:
  std::shared_ptr<TimerState> _state;
  std::shared_ptr<FakeEventLog> _events;
};

FakeShell::FakeShell(FakeClock& clock, std::shared_ptr<FakeEventLog> events)
    : _clock(clock), _events(std::move(events)) {}

void FakeShell::init_app(const ShellAppOptions& options) {
  _app_options = options;
  ++_init_count;
  _icon = options.icon;
  _events->add("init", options.icon);
}

void FakeShell::set_icon(const std::string& path) {
  _icon = path;
  _events->add("icon", path);
}

void FakeShell::set_title(const std::string& title) {
  _title = title;
  _events->add("title", title);
}

void FakeShell::set_menu(const std::vector<MenuRow>& rows) {
  _menu = rows;
  ++_menu_count;
  for (const auto& row : rows) watch(row);
  _events->add("menu", std::to_string(rows.size()) + " rows");
}

void FakeShell::watch(const MenuItemPtr& item) {
  if (!item) return;
  // The shell mirrors every item: each change of title or check mark is seen.
  item->set_observer([events = _events](const MenuItem& changed) {
    events->add("item", changed.title() + (changed.state() ? " [on]" : " [off]"));
  });
  for (const auto& child : item->submenu()) watch(child);
}

std::unique_ptr<RepeatingTimer> FakeShell::create_timer(double interval_seconds, std::function<void()> callback) {
  auto state = std::make_shared<TimerState>();
  state->interval = interval_seconds;
  state->callback = std::move(callback);
  _timers.push_back(state);
  return std::make_unique<Timer>(state, _events);
}

AlertChoice FakeShell::alert(const std::string& title, const std::string& message, const std::string& ok,
                             const std::string& cancel) {
  return run_alert({title, message, ok, cancel});
}

void FakeShell::alert(const std::string& title, const std::string& message) {
  run_alert({title, message, "", ""});
}

AlertChoice FakeShell::run_alert(AlertRecord record) {
  const std::size_t index = _alerts.size();
  _events->add("alert", record.title);
  _alerts.push_back(std::move(record));
  AlertScript script;
  script.answer = default_alert_answer;
  if (!_alert_scripts.empty()) {
    script = std::move(_alert_scripts.front());
    _alert_scripts.pop_front();
  }
  // The alert's own modal loop: the scripted events arrive nested inside it
  // until one of them aborts it. The loop is closed however it ends, also
  // when the process image is replaced from inside it.
  _modal.push_back(false);
  struct CloseLoop {
    std::vector<bool>& modal;
    ~CloseLoop() { modal.pop_back(); }
  } close{_modal};
  for (const auto& action : script.inside) {
    if (_modal.back()) break;
    dispatch(action);
  }
  const AlertChoice result = _modal.back() ? AlertChoice::aborted : script.answer;
  _alerts[index].result = result;
  _events->add("alert-result", alert_choice_name(result));
  return result;
}

void FakeShell::abort_modal() {
  ++_abort_calls;
  _events->add("abort", in_alert() ? "inside alert" : "outside alert");
  if (!_modal.empty()) _modal.back() = true;
}

void FakeShell::run_in_background(std::function<void()> work, std::function<void()> done) {
  _events->add("background", hold_background_work ? "held" : "at once");
  _background.emplace_back(std::move(work), std::move(done));
  if (!hold_background_work) finish_background_work();
}

void FakeShell::post_to_main(std::function<void()> task) {
  _events->add("posted", "");
  _posted.push_back(std::move(task));
}

void FakeShell::run_posted() {
  while (!_posted.empty()) {
    auto task = std::move(_posted.front());
    _posted.pop_front();
    dispatch(task);
  }
}

void FakeShell::finish_background_work() {
  while (!_background.empty()) {
    auto [work, done] = std::move(_background.front());
    _background.pop_front();
    work();
    dispatch(done);
  }
}

void FakeShell::run() {
  _events->add("loop", "run");
  run_posted();
  while (!_quit && !_loop_actions.empty()) {
    auto action = std::move(_loop_actions.front());
    _loop_actions.pop_front();
    dispatch(action);
  }
  _events->add("loop", "ended");
}

void FakeShell::quit() {
  _quit = true;
  _events->add("quit", "");
}

void FakeShell::dispatch(const std::function<void()>& callback) {
  try {
    callback();
  } catch (const ProcessImageReplaced&) {
    throw;  // the process is gone: nothing of this loop runs any more
  } catch (const std::exception& error) {
    _errors.emplace_back(error.what());
    _events->add("error", error.what());
    report_shell_error(_app_options.error_notice, error.what());  // logged and shown, as the real shells do
  }
}

void FakeShell::fire_timers() {
  const auto timers = _timers;  // a callback may create another timer
  for (const auto& timer : timers)
    if (timer->alive && timer->started) dispatch(timer->callback);
}

void FakeShell::tick(int seconds) {
  for (int i = 0; i < seconds; ++i) {
    run_posted();  // the loop turns well within a second
    _clock.advance(1.0);
    run_due_tasks();
    fire_timers();
  }
}

bool FakeShell::open_menu() {
  _events->add("menu", menu_opens ? "opened" : "cannot open");
  return menu_opens;
}

void FakeShell::call_after(double seconds, std::function<void()> task) {
  _later.emplace_back(_clock.now() + seconds, std::move(task));
}

void FakeShell::advance(double seconds) {
  _clock.advance(seconds);
  run_due_tasks();
}

void FakeShell::run_due_tasks() {
  // Earliest first; a task may ask for another, which waits for its own time.
  for (;;) {
    auto due = _later.end();
    for (auto it = _later.begin(); it != _later.end(); ++it)
      if (it->first <= _clock.now() && (due == _later.end() || it->first < due->first)) due = it;
    if (due == _later.end()) return;
    const std::function<void()> task = std::move(due->second);
    _later.erase(due);
    dispatch(task);
  }
}

void FakeShell::choose(const std::vector<std::string>& path) {
  MenuItem& chosen = item(path);
  dispatch([&chosen] { chosen.choose(); });
}

void FakeShell::script_alert(AlertScript script) { _alert_scripts.push_back(std::move(script)); }

void FakeShell::queue_loop_action(std::function<void()> action) { _loop_actions.push_back(std::move(action)); }

std::vector<std::string> FakeShell::menu_titles() const {
  std::vector<std::string> titles;
  for (const auto& row : _menu) titles.push_back(row ? row->title() : "---");
  return titles;
}

MenuItem& FakeShell::item(const std::vector<std::string>& path) const {
  const std::vector<MenuItemPtr>* level = &_menu;
  MenuItem* found = nullptr;
  std::string walked;
  for (const auto& title : path) {
    walked += (walked.empty() ? "" : " > ") + title;
    found = nullptr;
    for (const auto& candidate : *level)
      if (candidate && candidate->title() == title) {
        found = candidate.get();
        break;
      }
    if (!found) throw std::invalid_argument("No menu item: " + walked);
    level = &found->submenu();
  }
  if (!found) throw std::invalid_argument("Empty menu path");
  return *found;
}

std::size_t FakeShell::timers_started() const {
  std::size_t n = 0;
  for (const auto& timer : _timers)
    if (timer->alive && timer->started) ++n;
  return n;
}

double FakeShell::timer_interval(std::size_t index) const { return _timers.at(index)->interval; }

}  // namespace tarnwick::fake
