#pragma once
// A status-bar shell without a screen: it records what it is asked to show,
// fires its repeating timers when the test says a second has passed, runs
// modal alerts as scripted nested loops and reports errors that escape a
// callback the way a shell does (logged and shown through the error notice it
// was created with; it also keeps them in a list and carries on).

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_event_log.h"
#include "platform/status_bar_shell.h"

namespace tarnwick::fake {

/// The replacement of the process image, thrown by the fake process image to
/// model "does not return". Deliberately not a std::exception: nothing in the
/// system catches it, and the shell lets it through to the test.
struct ProcessImageReplaced {
  std::string program;             ///< the program the image was replaced with
  std::vector<std::string> argv;   ///< its argument vector
};

/// One alert as it was shown.
struct AlertRecord {
  std::string title;     ///< the alert's title
  std::string message;   ///< its message
  std::string ok;        ///< OK text ("" for the shell's default button)
  std::string cancel;    ///< Cancel text ("" for the shell's default button)
  /// How it ended (set when it returns); the one-button alert records cancel when dismissed.
  AlertChoice result = AlertChoice::cancel;
};

/// The name of an alert's outcome as the event log writes it: "open_settings", "cancel", "aborted".
const char* alert_choice_name(AlertChoice choice);

/// What the next alert does: the actions that run inside its modal loop, in
/// order, and the answer it gives when nothing aborts it.
struct AlertScript {
  AlertChoice answer = AlertChoice::cancel;      ///< what the user chooses
  std::vector<std::function<void()>> inside;     ///< run nested inside the alert
};

/// The fake shell.
class FakeShell : public StatusBarShell {
 public:
  /// A shell whose ticks advance the given clock and which records into the log.
  FakeShell(FakeClock& clock, std::shared_ptr<FakeEventLog> events);

  // StatusBarShell
  void init_app(const ShellAppOptions& layout) override;
  void set_icon(const std::string& path) override;
  void set_title(const std::string& title) override;
  void set_menu(const std::vector<MenuRow>& rows) override;
  std::unique_ptr<RepeatingTimer> create_timer(double interval_seconds, std::function<void()> callback) override;
  AlertChoice alert(const std::string& title, const std::string& message, const std::string& ok,
                    const std::string& cancel) override;
  void alert(const std::string& title, const std::string& message) override;
  void abort_modal() override;
  void run_in_background(std::function<void()> work, std::function<void()> done) override;
  /// Holds the task until the fake clock reaches its time (see advance and tick).
  void call_after(double seconds, std::function<void()> task) override;
  /// Holds the task until the loop's next turn: run_posted(), the next tick or run().
  void post_to_main(std::function<void()> task) override;
  /// Answers tray_shown, and counts the question.
  bool status_item_shown() override {
    ++tray_questions;
    return tray_shown;
  }
  /// Records "menu: opened" and answers menu_opens.
  bool open_menu() override;
  void run() override;
  void quit() override;

  // Driving it
  /// Runs a callback as the event loop would: an error escaping it is recorded, logged and shown
  /// as a notification, not thrown.
  void dispatch(const std::function<void()>& callback);
  /// Fires every started timer once, as the event loop does when its interval is up.
  void fire_timers();
  /// One second passes: the clock advances by one second, the tasks now due run, then the timers fire.
  void tick(int seconds = 1);
  /// Time passes without a timer's turn: the clock advances, then the tasks now due run, earliest first.
  void advance(double seconds);
  /// How many tasks wait for their time.
  std::size_t tasks_waiting() const { return _later.size(); }
  /// Chooses a menu item by its title path, e.g. choose({"Timed Session", "15m"}).
  void choose(const std::vector<std::string>& path);
  /// Queues what the next alert does; unscripted alerts answer `default_alert_answer`.
  void script_alert(AlertScript script);
  /// Queues actions for run() to perform, as events of the event loop.
  void queue_loop_action(std::function<void()> action);
  /// The loop's next turn: runs the tasks posted so far (and those they post), in order.
  void run_posted();
  /// How many posted tasks wait for the loop's next turn.
  std::size_t posted_waiting() const { return _posted.size(); }
  /// Finishes the background work held so far: each work, then its done, in order.
  void finish_background_work();
  /// How much background work is held.
  std::size_t background_work_held() const { return _background.size(); }

  // What it saw
  const ShellAppOptions& app_options() const { return _app_options; }           ///< how the application was created
  int init_count() const { return _init_count; }                    ///< how often init_app ran
  const std::string& icon() const { return _icon; }                 ///< the icon now shown
  const std::string& title() const { return _title; }               ///< the title now shown
  const std::vector<MenuRow>& menu() const { return _menu; }        ///< the menu rows as set
  int menu_count() const { return _menu_count; }                    ///< how often set_menu ran
  /// The menu's titles, "---" for a separator.
  std::vector<std::string> menu_titles() const;
  /// The item at a title path; throws std::invalid_argument when there is none.
  MenuItem& item(const std::vector<std::string>& path) const;
  const std::vector<AlertRecord>& alerts() const { return _alerts; }                ///< alerts shown
  const std::vector<std::string>& errors() const { return _errors; }                ///< errors that escaped callbacks
  int abort_calls() const { return _abort_calls; }           ///< abort_modal calls, inside or outside an alert
  bool in_alert() const { return !_modal.empty(); }          ///< whether an alert is up right now
  bool quit_called() const { return _quit; }                 ///< whether quit() ran
  std::size_t timers_started() const;                        ///< how many timers are running
  double timer_interval(std::size_t index) const;            ///< interval of the index-th timer created

  AlertChoice default_alert_answer = AlertChoice::cancel;  ///< the answer of an alert without script
  /// Whether open_menu can open the status menu (an item hidden behind the notch cannot).
  bool menu_opens = true;
  /// Whether a tray shows the status item (a desktop without one answers false).
  bool tray_shown = true;
  /// How often the controller asked whether a tray shows the status item.
  int tray_questions = 0;
  /// When true, background work waits for finish_background_work (as work waiting
  /// on the user would); when false it runs at once.
  bool hold_background_work = false;

 private:
  struct TimerState {
    double interval = 0;
    std::function<void()> callback;
    bool started = false;
    bool alive = true;
  };
  class Timer;
  void watch(const MenuItemPtr& item);
  AlertChoice run_alert(AlertRecord record);

  FakeClock& _clock;
  std::shared_ptr<FakeEventLog> _events;
  ShellAppOptions _app_options;
  int _init_count = 0;
  std::string _icon;
  std::string _title;
  std::vector<MenuRow> _menu;
  int _menu_count = 0;
  std::vector<std::shared_ptr<TimerState>> _timers;
  std::vector<AlertRecord> _alerts;
  std::deque<AlertScript> _alert_scripts;
  std::vector<bool> _modal;  // one entry per open alert: whether it was aborted
  std::vector<std::string> _errors;
  std::deque<std::function<void()>> _loop_actions;
  std::deque<std::function<void()>> _posted;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> _background;
  std::vector<std::pair<double, std::function<void()>>> _later;  // (due time, task), in the order asked
  void run_due_tasks();
  int _abort_calls = 0;
  bool _quit = false;
};

}  // namespace tarnwick::fake
