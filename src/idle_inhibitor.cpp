#include "idle_inhibitor.h"

#include <exception>
#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

}  // namespace

IdleInhibitor::IdleInhibitor(IdleInhibitFacility* facility, Clock clock)
    : _facility(facility), _clock(std::move(clock)) {
  if (!_facility) return;
  log.info(offered() ? "Nothing can nudge the pointer in this session: protection keeps it awake through an idle inhibit."
                     : "Nothing can nudge the pointer in this session and it offers no idle inhibit: protection "
                       "cannot work here.");
}

bool IdleInhibitor::offered() {
  if (!_facility) return false;
  try {
    _offered = _facility->available();
  } catch (const std::exception&) {
    _offered = false;
  }
  return _offered;
}

void IdleInhibitor::want(bool on) {
  if (!_facility || on == _wanted) return;
  _wanted = on;
  if (on) {
    _hold();
    return;
  }
  // Protection is off: a failure streak ends with it, and what is held goes back.
  _streak = false;
  if (!_held) return;
  _held = false;
  _facility->release();
  log.info("Idle inhibit released.");
}

void IdleInhibitor::tick() {
  if (!_facility || !_wanted) return;
  if (_held) {
    const std::string why = _facility->lost();
    if (why.empty()) return;
    // The desktop dropped it (its service ended, the bus went away): forget
    // the stale one and ask again now, so a restarted service holds at once.
    log.error("Idle inhibit lost: " + why);
    _cause = why;
    _held = false;
    _facility->release();
    _hold();
    return;
  }
  if (_clock() >= _retry_at) _hold();
}

void IdleInhibitor::_hold() {
  try {
    _facility->hold(std::string(INHIBIT_REASON));
  } catch (const std::exception& error) {
    log.error(std::string("Idle inhibit failed: ") + error.what());
    _cause = error.what();
    _retry_at = _clock() + INHIBIT_RETRY_SECONDS;
    if (!_streak) {
      _streak = true;
      _notices.push_back({InhibitNotice::Kind::FAILING, error.what()});
    }
    return;
  }
  _held = true;
  _offered = true;
  log.info(_streak ? "Idle inhibit held again." : "Idle inhibit held.");
  _streak = false;
  if (_explained) return;
  _explained = true;
  _notices.push_back({InhibitNotice::Kind::EXPLAINED, {}});
}

std::vector<InhibitNotice> IdleInhibitor::take_notices() { return std::exchange(_notices, {}); }

}  // namespace tarnwick
