#include "platform/x11/display_probe.h"

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/x11/x11_connection.h"

namespace tarnwick::x11 {
namespace {

/// One attempt, shared with the thread that makes it (which may outlive the wait).
struct Attempt {
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  bool opened = false;
};

std::string seconds_text(double seconds) {
  std::ostringstream text;
  text << seconds << (seconds == 1.0 ? " second" : " seconds");
  return text.str();
}

}  // namespace

std::optional<std::string> display_unusable(const std::string& name, double limit_seconds) {
  prepare_xlib_threads();
  const char* asked = name.empty() ? nullptr : name.c_str();
  const char* shown_name = XDisplayName(asked);
  const std::string shown = "the X display " + std::string(shown_name != nullptr ? shown_name : "");
  // Xlib's open has no time limit of its own: a thread of its own makes it, and the wait here has one.
  auto attempt = std::make_shared<Attempt>();
  std::thread([attempt, asked_name = name] {
    Display* display = XOpenDisplay(asked_name.empty() ? nullptr : asked_name.c_str());
    if (display != nullptr) XCloseDisplay(display);
    std::lock_guard guard(attempt->lock);
    attempt->done = true;
    attempt->opened = display != nullptr;
    attempt->done_changed.notify_all();
  }).detach();
  std::unique_lock guard(attempt->lock);
  const bool done = attempt->done_changed.wait_for(guard, std::chrono::duration<double>(limit_seconds),
                                                   [&] { return attempt->done; });
  if (!done) {
    return shown + " does not answer: it took the connection but sent nothing back within " +
           seconds_text(limit_seconds) + " (a display forwarded by an ssh connection that has ended, say)";
  }
  if (!attempt->opened) return "cannot open " + shown + ": no X server runs there, or it refused the connection";
  return std::nullopt;
}

}  // namespace tarnwick::x11
