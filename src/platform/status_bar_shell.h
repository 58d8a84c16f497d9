#pragma once
// The status-bar shell: the facility that hosts Tarnwick in the menu bar (or
// the tray) with an icon, a title, the status menu, a repeating timer, modal
// alerts and quitting. Everything runs on the main thread. User notifications
// are a facility of their own (notification_center.h).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/menu_item.h"

namespace tarnwick {

/// How the permission alert ended; each shell maps its toolkit's own result to one of these.
enum class AlertChoice {
  open_settings,  ///< the first button, "Open System Settings", was chosen
  cancel,         ///< Cancel was chosen, or the alert was closed some other way
  aborted,        ///< abort_modal ended it
};

/// Shows the user, in their words, an error that escaped a callback of the core.
using ErrorNotice = std::function<void(const std::string& message)>;

/// How the application object is created.
struct ShellAppOptions {
  std::string name;            ///< application name (Tarnwick passes the empty text)
  std::string icon;            ///< path of the first icon image
  bool template_icon = true;   ///< draw every icon as a template image (tinted to suit the bar)
  bool quit_item = false;      ///< whether the shell adds a quit item of its own
  /// How the shell shows an error that escaped a callback, after logging it (shell_errors.h);
  /// empty: the error is logged only.
  ErrorNotice error_notice;
};

/// A repeating timer on the main thread.
class RepeatingTimer {
 public:
  virtual ~RepeatingTimer() = default;
  /// Starts firing once per interval from now on, also while a modal alert is open.
  virtual void start() = 0;
};

/// The status-bar shell's operations, as the controller uses them.
class StatusBarShell {
 public:
  virtual ~StatusBarShell() = default;
  /// Creates the application object (status item) with its first icon and no title.
  virtual void init_app(const ShellAppOptions& layout) = 0;
  /// Shows the image at this path as the status icon.
  virtual void set_icon(const std::string& path) = 0;
  /// Shows this text beside the icon; the empty text shows none.
  virtual void set_title(const std::string& title) = 0;
  /// Sets the status menu once: items, and nullptr rows as separators.
  virtual void set_menu(const std::vector<MenuRow>& rows) = 0;
  /// A repeating timer that calls the callback on the main thread every interval seconds.
  virtual std::unique_ptr<RepeatingTimer> create_timer(double interval_seconds, std::function<void()> callback) = 0;
  /// Modal alert with OK and Cancel texts: open_settings when OK was chosen, aborted when
  /// abort_modal ended it, cancel otherwise.
  virtual AlertChoice alert(const std::string& title, const std::string& message, const std::string& ok,
                            const std::string& cancel) = 0;
  /// Modal alert showing the shell's default button; returns once it is dismissed.
  virtual void alert(const std::string& title, const std::string& message) = 0;
  /// Ends the modal alert that is running; that alert answers aborted.
  virtual void abort_modal() = 0;
  /// Runs work away from the main thread, then done on the main thread (also
  /// while a modal alert is open); for what may wait on the user, such as a
  /// system consent prompt. This default runs both at once, on the calling thread.
  virtual void run_in_background(std::function<void()> work, std::function<void()> done) {
    work();
    done();
  }
  /// Runs task once on the main thread after `seconds` (also while a modal alert is open); main
  /// thread only. A task still waiting when the application quits is dropped.
  virtual void call_after(double seconds, std::function<void()> task) = 0;
  /// Runs task on the main thread soon; callable from any thread (the command line's server
  /// thread hands its requests over this way). Shells with an event loop of their own queue it
  /// there, also while a modal alert is open; a task still queued when the application quits is
  /// dropped. This default, for shells without other threads, runs it at once.
  virtual void post_to_main(std::function<void()> task) { task(); }
  /// Whether a tray shows the status item now. A desktop may run none (the item then shows once
  /// one starts). Asked on the main thread; this default, for shells whose status item always
  /// shows, answers true.
  virtual bool status_item_shown() { return true; }
  /// Opens the status menu under the status item, as a click on the item does; false where it
  /// cannot (no status item on screen, or a shell that cannot open its menu). This default: false.
  virtual bool open_menu() { return false; }
  /// Runs the event loop on the main thread until the application quits.
  virtual void run() = 0;
  /// Ends the application, and with it the process.
  virtual void quit() = 0;
};

}  // namespace tarnwick
