#pragma once
// The Accessibility facility: the system's two questions about whether the
// process is trusted (may watch keys and move the pointer), and whether the
// system keeps permission records. Which question comes first and what a
// failure means is the core's decision.

namespace tarnwick {

/// Asks the system, afresh each time, whether the process is trusted.
class AccessibilityFacility {
 public:
  virtual ~AccessibilityFacility() = default;
  /// The trust question with the system's prompt option: silent when prompt is false; when true,
  /// the system lists Tarnwick and shows its own prompt. Answers whether the process is trusted;
  /// throws std::runtime_error when the question cannot be asked at all.
  virtual bool trusted_with_options(bool prompt) = 0;
  /// The plain trust question; throws std::runtime_error when it cannot be asked.
  virtual bool trusted() = 0;
  /// Whether the system keeps permission records that a reset tool can clear (and a settings pane to open).
  virtual bool has_permission_records() const = 0;
  /// Protection went on (true) or off. A system whose grant shows the user something for as long
  /// as it is held (GNOME's remote desktop indicator) may hold it only while protection is on,
  /// and still answer trusted while it rests. Others ignore it.
  virtual void protection_changed(bool /*on*/) {}
  /// Whether a consent request that the prompt raised still waits for the user's answer (a
  /// desktop's own dialog on screen). Systems that ask through no such dialog answer false.
  virtual bool awaiting_answer() { return false; }
};

}  // namespace tarnwick
