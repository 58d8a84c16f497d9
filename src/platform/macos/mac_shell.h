#pragma once
// The macOS status-bar shell: an NSStatusItem with its NSMenu, an NSTimer in
// the run loop's common modes and NSAlert modal loops.

#include <memory>

#include "platform/status_bar_shell.h"

namespace tarnwick::macos {

/// The status-bar shell on AppKit.
class MacShell final : public StatusBarShell {
 public:
  MacShell();
  ~MacShell() override;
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
  /// dispatch_after on the main queue, which the main run loop drains also inside an alert.
  void call_after(double seconds, std::function<void()> task) override;
  void post_to_main(std::function<void()> task) override;
  /// A click on the status item's button, where the item is on screen.
  bool open_menu() override;
  void run() override;
  void quit() override;
  /// How an error that escaped a callback is shown (from init_app; empty before).
  const ErrorNotice& error_notice() const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace tarnwick::macos
