#include "platform/fake/fake_system.h"

#include <stdexcept>
#include <utility>

#include "logger.h"

namespace tarnwick::fake {

// ---- Accessibility ---------------------------------------------------------

FakeAccessibility::FakeAccessibility(std::shared_ptr<FakeEventLog> events) : _events(std::move(events)) {}

bool FakeAccessibility::trusted_with_options(bool prompt) {
  if (library_missing) throw std::runtime_error("ApplicationServices missing");
  if (prompt) {
    ++_prompts;
    _events->add("prompt", "Accessibility");
    return _steady;
  }
  _current = next_answer();
  return _current;
}

bool FakeAccessibility::trusted() {
  if (library_missing) throw std::runtime_error("ApplicationServices missing");
  return _current;
}

void FakeAccessibility::set_trusted(bool trusted) {
  _queued.clear();
  _steady = trusted;
}

void FakeAccessibility::queue_answers(const std::vector<bool>& answers) {
  _queued.insert(_queued.end(), answers.begin(), answers.end());
}

bool FakeAccessibility::next_answer() {
  ++_asks;
  if (_queued.empty()) return _steady;
  const bool answer = _queued.front();
  _queued.pop_front();
  return answer;
}

// ---- Child processes -------------------------------------------------------

FakeProcessRunner::FakeProcessRunner(std::shared_ptr<FakeEventLog> events) : _events(std::move(events)) {}

ProcessResult FakeProcessRunner::run(const std::string& program, const std::vector<std::string>& args, bool capture) {
  _runs.push_back({program, args, capture});
  std::string line = program;
  for (const auto& arg : args) line += " " + arg;
  _events->add("run", line);
  const auto found = _scripts.find(program);
  if (found == _scripts.end()) return {};
  if (!found->second) throw ProcessStartError("Cannot start " + program + ": No such file or directory");
  ProcessResult result = *found->second;
  if (!capture) {
    result.out.clear();
    result.err.clear();
  }
  return result;
}

void FakeProcessRunner::script(const std::string& program, ProcessResult result) { _scripts[program] = result; }

void FakeProcessRunner::fail_to_start(const std::string& program) { _scripts[program] = std::nullopt; }

std::vector<ProcessRun> FakeProcessRunner::runs_of(const std::string& program) const {
  std::vector<ProcessRun> out;
  for (const auto& run : _runs)
    if (run.program == program) out.push_back(run);
  return out;
}

// ---- Application events ----------------------------------------------------

FakeAppEvents::FakeAppEvents(FakeShell& shell, std::shared_ptr<FakeEventLog> events)
    : _shell(shell), _events(std::move(events)) {}

void FakeAppEvents::set_accessory_policy() {
  ++_accessory_calls;
  _events->add("accessory", "");
}

void FakeAppEvents::observe_did_become_active(std::function<void()> handler) {
  _activation.push_back(std::move(handler));
  _events->add("observe", "did-become-active");
}

void FakeAppEvents::observe_accessibility_changes(std::function<void()> handler) {
  if (!accessibility_changes) return;
  _accessibility.push_back(std::move(handler));
  _events->add("observe", "accessibility-change");
}

void FakeAppEvents::observe_reopen(std::function<void()> handler) {
  if (reopens) _reopen.push_back(std::move(handler));
}

void FakeAppEvents::reopen() {
  _events->add("event", "reopen");
  const auto handlers = _reopen;
  for (const auto& handler : handlers) _shell.dispatch(handler);
}

void FakeAppEvents::fire_did_become_active() {
  _events->add("event", "did-become-active");
  const auto handlers = _activation;
  for (const auto& handler : handlers) _shell.dispatch(handler);
}

void FakeAppEvents::report_accessibility_change() {
  _events->add("event", "accessibility-change");
  const auto handlers = _accessibility;
  for (const auto& handler : handlers) _shell.dispatch(handler);
}

// ---- Process image ---------------------------------------------------------

FakeProcessImage::FakeProcessImage(std::shared_ptr<FakeEventLog> events, std::string executable,
                                   std::vector<std::string> argv)
    : _events(std::move(events)), _executable(std::move(executable)), _argv(std::move(argv)) {}

void FakeProcessImage::replace(const std::string& program, const std::vector<std::string>& argv) {
  std::string line = program;
  for (const auto& arg : argv) line += " " + arg;
  _events->add("replace", line);
  if (fail_replace) throw std::runtime_error("Cannot replace the process image: Permission denied");
  _replacements.push_back({program, argv});
  throw ProcessImageReplaced{program, argv};
}

FakeLoginItemService::FakeLoginItemService(std::shared_ptr<FakeEventLog> events) : _events(std::move(events)) {}

void FakeLoginItemService::enable_autostart() {
  _events->add("login", "register");
  if (!refuse.empty()) throw std::runtime_error(refuse);
  status = needs_approval ? Status::requires_approval : Status::enabled;
  setup_logger().info("Autostart enabled.");
}

void FakeLoginItemService::disable_autostart() {
  _events->add("login", "unregister");
  if (!refuse.empty()) throw std::runtime_error(refuse);
  status = Status::not_registered;
  setup_logger().info("Autostart disabled.");
}

bool FakeLoginItemService::is_autostart_enabled() {
  ++_reads;
  return status != Status::not_registered;
}

void FakeProcessActivity::begin(const std::string& reason) {
  // A second begin without an end would leave an activity the process can never end.
  if (_held) throw std::logic_error("activity begun twice");
  _held = true;
  _events->add("activity", "begin " + reason);
}

void FakeProcessActivity::end() {
  if (!_held) throw std::logic_error("activity ended without a begin");
  _held = false;
  _events->add("activity", "end");
}

}  // namespace tarnwick::fake
