#pragma once
// The guard: watches for idleness on a background thread and, while enabled,
// nudges the pointer once the user has been idle for the idle threshold.

#include <memory>
#include <string>

#include "activity_simulator.h"
#include "idle_monitor.h"
#include "platform/input_idle.h"
#include "platform/key_tap.h"
#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick {

struct Settings;

/// The platform pieces the guard needs.
struct GuardPlatform {
  std::shared_ptr<PointerFacility> pointer;  ///< reads and moves the pointer; required
  KeyTapFacility* key_tap = nullptr;         ///< makes the keyboard tap; nullptr when the platform has none
  Clock clock = monotonic_seconds;           ///< the monotonic clock of the default idle monitor
  Sleeper sleep = sleep_seconds;             ///< every sleep of the guard loop and of the nudge
  std::shared_ptr<InputIdleFacility> input_idle = nullptr;  ///< checks each nudge; nullptr: nudges go unchecked
};

/// Logged once at start-up, followed by the reason, where nudges cannot be checked.
inline constexpr char NOT_VERIFIED[] = "Micro-movements are not verified: ";

/// Owns idle detection and the guard loop; enabled and configured from the main thread.
class GuardService {
 public:
  /// Builds the service; without an idle monitor handed in, builds one on the
  /// platform's pointer and clock, which reads both once, on this thread. Asks
  /// once whether the system can tell its input idle time, and says so when not.
  explicit GuardService(GuardPlatform platform, std::shared_ptr<IdleMonitor> idle = nullptr,
                        std::shared_ptr<KeyActivityFlag> keys = nullptr);
  GuardService(const GuardService&) = delete;
  GuardService& operator=(const GuardService&) = delete;
  ~GuardService();

  /// Takes the settings' idle threshold, then their jiggle interval; no validation, no log.
  void apply_settings(const Settings& settings);
  /// Installs the keyboard tap (its answer ignored), then starts the detached guard thread.
  void start_background_task();
  /// Makes the keyboard tap when none could be made at the start (before the
  /// Accessibility grant) and logs "Key tap installed."; answers whether it did.
  bool install_missing_key_tap();
  /// Stores whether the guard may nudge and logs "Guard service enabled." / "... disabled.".
  void set_enabled(bool enabled);

  /// The guard loop: one cycle, a one-second sleep, for as long as the service runs.
  void _run_loop();
  /// One cycle: poll the pointer, take key activity, and when enabled check and act.
  void _process_cycle();
  /// Takes the key flag; a key-down since the last look counts as activity now.
  void _apply_key_activity();
  /// Nudges and waits when the idle time has reached the threshold.
  void _check_and_act();
  /// One nudge, then the wait of the jiggle interval.
  void _trigger_activity();
  /// Nudges around a fresh pointer reading, then adopts the position left behind.
  void _run_micro_movement();
  /// Sleeps the wait of the current jiggle interval.
  void _wait_random_interval();

  /// Whether the guard may nudge.
  bool enabled() const;
  /// The idle threshold in whole seconds.
  int idle_threshold() const;
  /// The jiggle interval's word.
  std::string jiggle_interval() const;
  /// Whether nudges are failing now, why, and how many failure streaks began (any thread).
  NudgeHealth::Reading nudge_health() const;
  /// The key-down mailbox the keyboard tap fills.
  KeyActivityFlag& keys();
  /// The idle monitor.
  IdleMonitor& idle();

 private:
  struct State;
  static std::shared_ptr<IdleMonitor> _make_idle(const std::shared_ptr<PointerFacility>& pointer, Clock clock);

  // Everything the guard thread touches lives here; the thread co-owns it, so
  // the service may be destroyed while the thread runs on.
  std::shared_ptr<State> _state;
  KeyTapFacility* _key_tap = nullptr;
  bool _started = false;
};

}  // namespace tarnwick
