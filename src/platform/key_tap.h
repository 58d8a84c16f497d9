#pragma once
// Keyboard tap facility: one listen-only tap that tells Tarnwick each time a
// key goes down anywhere in the login session, and when the system has
// switched the tap off. Which key went down is never told.

#include <functional>

namespace tarnwick {

/// What the tap reports.
enum class KeyTapEvent {
  key_down,      ///< a key went down (a held key repeating counts again)
  tap_disabled,  ///< the system switched the tap off; it stays off until enabled again
};

/// The tap's handler, called on the main thread. It carries its own context (whose flag to
/// note, which tap to switch on again), so the facility keeps it as it is and calls it.
using KeyTapHandler = std::function<void(KeyTapEvent event)>;

/// Makes, switches and attaches the one key-down tap of the process.
class KeyTapFacility {
 public:
  virtual ~KeyTapFacility() = default;
  /// Makes the tap, reporting to handler (kept until the next call); false when the system
  /// refuses one (as before the Accessibility grant). May be asked again after a refusal.
  virtual bool create(KeyTapHandler handler) = 0;
  /// Switches the made tap on or off.
  virtual void enable(bool on) = 0;
  /// Attaches the made tap to the calling thread's event loop, which then delivers its reports.
  virtual void attach() = 0;
  /// Whether the system lets this process hear key presses in other applications (macOS:
  /// the Input Monitoring permission). Asking never prompts and never throws.
  virtual bool may_listen() noexcept { return true; }
};

}  // namespace tarnwick
