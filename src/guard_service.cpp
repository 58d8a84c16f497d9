#include "guard_service.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "activity_simulator.h"
#include "logger.h"
#include "mouse_tracker.h"
#include "settings.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

// The pause between two cycles of the guard loop.
constexpr double LOOP_SLEEP_SECONDS = 1.0;

// The interval word whose wait is random; unknown words wait the same way.
constexpr std::string_view RANDOM_INTERVAL = "random_5_15";

// Position of an interval word in JIGGLE_CHOICES; npos when it is not one.
std::size_t find_interval(std::string_view word) {
  for (std::size_t i = 0; i < std::size(JIGGLE_CHOICES); ++i) {
    if (std::string_view(JIGGLE_CHOICES[i]) == word) return i;
  }
  return std::string_view::npos;
}

// The interval is shared with the guard thread as a small number naming one of
// the interval words. A word that is none of them gets the random word's
// number: the wait for an unknown word is the random wait anyway.
std::size_t interval_index(std::string_view word) {
  const std::size_t found = find_interval(word);
  return found != std::string_view::npos ? found : find_interval(RANDOM_INTERVAL);
}

// The input idle facility when the system can tell its idle time; otherwise
// nothing, and the one line that says why.
std::shared_ptr<InputIdleFacility> checked_input_idle(std::shared_ptr<InputIdleFacility> input_idle) {
  InputIdleSupport support{false, "this desktop does not tell when it last counted input"};
  if (input_idle) {
    try {
      support = input_idle->support();
    } catch (const std::exception& error) {
      support = {false, error.what()};
    }
  }
  if (support.available) return input_idle;
  log.info(NOT_VERIFIED + support.reason);
  return nullptr;
}

}  // namespace

// Everything the guard thread touches. The thread co-owns it, so neither the
// end of the service nor static destruction at exit can pull it away.
struct GuardService::State {
  State(std::shared_ptr<PointerFacility> pointer, Sleeper sleeper, std::shared_ptr<KeyActivityFlag> key_flag,
        std::shared_ptr<InputIdleFacility> input_idle, Clock clock)
      : simulator(std::move(pointer), sleeper, std::move(input_idle), std::move(clock)),
        keys(key_flag ? std::move(key_flag) : std::make_shared<KeyActivityFlag>()),
        sleep(std::move(sleeper)) {}

  ActivitySimulator simulator;
  // The guard thread records each nudge's verdict; the main thread reads it.
  NudgeHealth health;
  // Written by the main thread, read by the guard thread; no lock ties them together.
  std::atomic<bool> enabled{false};
  // Set before the thread starts and never changed afterwards.
  bool running = true;
  // Until the controller hands over the loaded settings: the settings' defaults.
  std::atomic<int> idle_threshold{DEFAULT_IDLE};
  std::atomic<std::size_t> jiggle_interval{interval_index(DEFAULT_JIGGLE)};
  std::shared_ptr<KeyActivityFlag> keys;
  std::shared_ptr<IdleMonitor> idle;
  Sleeper sleep;

  void run_loop() {
    while (running) {
      try {
        process_cycle();
      } catch (const std::exception& error) {
        // Only the nudge guards itself. Anything else that fails in a cycle
        // (typically a pointer reading that the platform refuses for a while)
        // is logged, and the loop goes on: ending the thread would leave the
        // session unprotected for the rest of the process, while going on
        // resumes protection as soon as the pointer can be read again.
        log.error(std::string("Guard cycle failed: ") + error.what());
      } catch (...) {
        // Platform code (C libraries, toolkits) may raise what is no
        // std::exception; it must not end the guard thread either.
        log.error("Guard cycle failed: unknown error");
      }
      sleep(LOOP_SLEEP_SECONDS);
    }
  }

  void process_cycle() {
    idle->poll_pointer();
    apply_key_activity();
    if (!enabled.load()) return;
    check_and_act();
  }

  void apply_key_activity() {
    if (keys->consume()) idle->record_key_down();
  }

  void check_and_act() {
    if (idle->idle_seconds() >= static_cast<double>(idle_threshold.load())) trigger_activity();
  }

  void trigger_activity() {
    run_micro_movement();
    wait_random_interval();
  }

  void run_micro_movement() {
    // Whatever the nudge's outcome, the position it left behind is not the
    // user's doing. That is the position the pointer was last sent to, not a
    // reading: where moves are posted as events and land later (macOS), a
    // reading right after the move back may still show the nudge's first step,
    // and the landing would count as activity at the next poll.
    const unsigned long round = health.round();
    const NudgeResult nudge = simulator.simulate_micro_movement(idle->current_position());
    idle->adopt_position(nudge.sent);
    if (health.record(nudge, round)) log.info(REGISTERED_AGAIN);
  }

  void wait_random_interval() { sleep(wait_seconds_for(JIGGLE_CHOICES[jiggle_interval.load()])); }
};

GuardService::GuardService(GuardPlatform platform, std::shared_ptr<IdleMonitor> idle,
                           std::shared_ptr<KeyActivityFlag> keys)
    : _key_tap(platform.key_tap) {
  if (!platform.pointer) throw std::invalid_argument("GuardService needs a pointer facility");
  std::shared_ptr<InputIdleFacility> input_idle = checked_input_idle(std::move(platform.input_idle));
  _state = std::make_shared<State>(platform.pointer, std::move(platform.sleep), std::move(keys),
                                   std::move(input_idle), platform.clock);
  _state->idle = idle ? std::move(idle) : _make_idle(platform.pointer, std::move(platform.clock));
}

GuardService::~GuardService() = default;

std::shared_ptr<IdleMonitor> GuardService::_make_idle(const std::shared_ptr<PointerFacility>& pointer, Clock clock) {
  MouseTracker tracker(pointer);
  return std::make_shared<IdleMonitor>(std::move(clock),
                                       [tracker] { return tracker.get_current_position(); });
}

void GuardService::apply_settings(const Settings& settings) {
  _state->idle_threshold.store(settings.idle_threshold_seconds);
  _state->jiggle_interval.store(interval_index(settings.jiggle_interval));
}

void GuardService::start_background_task() {
  // Once per service: a second guard thread would race the first over the one
  // idle monitor, and a second tap would note every key twice.
  if (_started) return;
  _started = true;
  start_key_tap(_state->keys, _key_tap);
  _state->running = true;
  std::thread([state = _state] { state->run_loop(); }).detach();
}

bool GuardService::install_missing_key_tap() {
  // Before the guard has started, start_background_task makes the tap anyway.
  if (!_started || !tarnwick::install_missing_key_tap(_key_tap)) return false;
  log.info("Key tap installed.");
  return true;
}

void GuardService::set_enabled(bool enabled) {
  // A failure streak belongs to one stretch of protection; a nudge still
  // under way from the last one is not counted in the next.
  _state->health.reset();
  _state->enabled.store(enabled);
  log.info(enabled ? "Guard service enabled." : "Guard service disabled.");
}

void GuardService::_run_loop() { _state->run_loop(); }
void GuardService::_process_cycle() { _state->process_cycle(); }
void GuardService::_apply_key_activity() { _state->apply_key_activity(); }
void GuardService::_check_and_act() { _state->check_and_act(); }
void GuardService::_trigger_activity() { _state->trigger_activity(); }
void GuardService::_run_micro_movement() { _state->run_micro_movement(); }
void GuardService::_wait_random_interval() { _state->wait_random_interval(); }

bool GuardService::enabled() const { return _state->enabled.load(); }
int GuardService::idle_threshold() const { return _state->idle_threshold.load(); }
std::string GuardService::jiggle_interval() const {
  return std::string(JIGGLE_CHOICES[_state->jiggle_interval.load()]);
}
NudgeHealth::Reading GuardService::nudge_health() const { return _state->health.read(); }
KeyActivityFlag& GuardService::keys() { return *_state->keys; }
IdleMonitor& GuardService::idle() { return *_state->idle; }

}  // namespace tarnwick
