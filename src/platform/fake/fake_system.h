#pragma once
// Fake system facilities: Accessibility trust, child processes, application
// events and the process image. Each keeps a record of what it was asked and
// answers as the test scripted it. Main thread only, like the real ones.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/app_event_source.h"
#include "platform/fake/fake_event_log.h"
#include "platform/fake/fake_shell.h"
#include "platform/login_items.h"
#include "platform/process.h"
#include "platform/process_activity.h"

namespace tarnwick::fake {

/// Accessibility trust answered per ask: queued answers first, then a steady value.
/// One ask is one trust question (an options call with the prompt off, and the
/// plain call that may follow it, which repeats its answer); a prompt is recorded
/// and consumes nothing.
class FakeAccessibility : public AccessibilityFacility {
 public:
  /// Records prompts into the event log.
  explicit FakeAccessibility(std::shared_ptr<FakeEventLog> events);

  bool trusted_with_options(bool prompt) override;
  bool trusted() override;
  bool has_permission_records() const override { return permission_records; }
  /// Records what the controller last said.
  void protection_changed(bool on) override { protection_on = on; }
  bool awaiting_answer() override { return awaiting; }

  /// Sets the steady answer and drops any queued ones (the user flips the switch).
  void set_trusted(bool trusted);
  /// Queues answers for the next asks, in order; the steady answer follows.
  void queue_answers(const std::vector<bool>& answers);
  /// How many trust questions were asked.
  int asks() const { return _asks; }
  /// How many times the system prompt was asked for.
  int prompts() const { return _prompts; }

  bool permission_records = true;  ///< whether the platform keeps permission records (macOS does)
  bool library_missing = false;    ///< when true, every question fails as with a missing library
  bool protection_on = false;      ///< what protection_changed last said
  bool awaiting = false;           ///< whether a desktop's consent dialog waits for the user's answer

 private:
  bool next_answer();

  std::shared_ptr<FakeEventLog> _events;
  std::deque<bool> _queued;
  bool _steady = false;
  bool _current = false;  // the answer of the ask in progress
  int _asks = 0;
  int _prompts = 0;
};

/// One child process as it was run.
struct ProcessRun {
  std::string program;              ///< the program's path
  std::vector<std::string> args;    ///< its arguments
  bool capture = false;             ///< whether its output was captured
};

/// Child processes answered per program: an exit status and output, or a failure to start.
class FakeProcessRunner : public ProcessRunner {
 public:
  /// Records each run into the event log as "program arg arg ...".
  explicit FakeProcessRunner(std::shared_ptr<FakeEventLog> events);

  ProcessResult run(const std::string& program, const std::vector<std::string>& args, bool capture) override;

  /// What every later run of this program gives.
  void script(const std::string& program, ProcessResult result);
  /// Every later run of this program fails to start.
  void fail_to_start(const std::string& program);
  /// Every run so far, in order.
  const std::vector<ProcessRun>& runs() const { return _runs; }
  /// The runs of one program, in order.
  std::vector<ProcessRun> runs_of(const std::string& program) const;

 private:
  std::shared_ptr<FakeEventLog> _events;
  std::map<std::string, std::optional<ProcessResult>> _scripts;  // nullopt: cannot start
  std::vector<ProcessRun> _runs;
};

/// Application events delivered on demand, through the shell's dispatch.
class FakeAppEvents : public AppEventSource {
 public:
  /// Delivers events through the shell, as its event loop would.
  FakeAppEvents(FakeShell& shell, std::shared_ptr<FakeEventLog> events);

  void set_accessory_policy() override;
  void observe_did_become_active(std::function<void()> handler) override;
  /// Registers the handler unless the platform reports no Accessibility changes.
  void observe_accessibility_changes(std::function<void()> handler) override;
  /// Registers the handler unless the platform tells no reopening.
  void observe_reopen(std::function<void()> handler) override;

  /// The application becomes active: every did-become-active handler runs.
  void fire_did_become_active();
  /// The system reports an Accessibility change: every registered handler runs.
  void report_accessibility_change();
  /// The user opens the running application again (from Finder): every reopen handler runs.
  void reopen();

  int accessory_calls() const { return _accessory_calls; }                 ///< set_accessory_policy calls
  std::size_t activation_observers() const { return _activation.size(); }  ///< did-become-active handlers
  /// How many Accessibility-change handlers are registered.
  std::size_t accessibility_observers() const { return _accessibility.size(); }

  bool accessibility_changes = true;  ///< whether the platform reports Accessibility changes (macOS does)
  bool reopens = true;                ///< whether the platform tells that the user opened it again (macOS does)

 private:
  FakeShell& _shell;
  std::shared_ptr<FakeEventLog> _events;
  int _accessory_calls = 0;
  std::vector<std::function<void()>> _activation;
  std::vector<std::function<void()>> _accessibility;
  std::vector<std::function<void()>> _reopen;
};

/// The process image: its path and arguments are given; replacing it is recorded
/// and then thrown as ProcessImageReplaced, since a real replacement never returns.
class FakeProcessImage : public ProcessImage {
 public:
  /// An image with this executable and argument vector.
  FakeProcessImage(std::shared_ptr<FakeEventLog> events, std::string executable, std::vector<std::string> argv);

  std::string executable_path() override { return _executable; }
  /// Makes the image run another executable from now on (as a moved install would).
  void set_executable(std::string executable) { _executable = std::move(executable); }
  std::vector<std::string> arguments() override { return _argv; }
  void replace(const std::string& program, const std::vector<std::string>& argv) override;

  /// Every replacement asked for, in order.
  const std::vector<ProcessImageReplaced>& replacements() const { return _replacements; }

  bool fail_replace = false;  ///< when true, replacing fails with std::runtime_error instead

 private:
  std::shared_ptr<FakeEventLog> _events;
  std::string _executable;
  std::vector<std::string> _argv;
  std::vector<ProcessImageReplaced> _replacements;
};

/// The Mac's login item service for the running application bundle: its status, read without any
/// question to the user, and registering and unregistering, recorded into the event log as
/// "login: register" and "login: unregister".
class FakeLoginItemService : public LoginItemManager {
 public:
  /// The service's status, as the system keeps it.
  enum class Status { not_registered, enabled, requires_approval };

  /// Records into the event log.
  explicit FakeLoginItemService(std::shared_ptr<FakeEventLog> events);

  void enable_autostart() override;
  void disable_autostart() override;
  bool is_autostart_enabled() override;
  bool awaits_approval() override { return status == Status::requires_approval; }

  Status status = Status::not_registered;  ///< what the system holds now
  bool needs_approval = false;  ///< registering leaves the item waiting for the user's approval
  std::string refuse;           ///< when not empty, registering and unregistering fail with this cause
  /// How often the status was read.
  int reads() const { return _reads; }

 private:
  std::shared_ptr<FakeEventLog> _events;
  int _reads = 0;
};

/// The process activity, recorded into the event log as "activity: begin <reason>" and "activity: end".
class FakeProcessActivity : public ProcessActivity {
 public:
  /// Records into the event log.
  explicit FakeProcessActivity(std::shared_ptr<FakeEventLog> events) : _events(std::move(events)) {}
  void begin(const std::string& reason) override;
  void end() override;
  /// Whether an activity is held now.
  bool held() const { return _held; }

 private:
  std::shared_ptr<FakeEventLog> _events;
  bool _held = false;
};

}  // namespace tarnwick::fake
