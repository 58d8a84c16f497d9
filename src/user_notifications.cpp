#include "user_notifications.h"

#include <utility>

#include "logger.h"

namespace tarnwick {
namespace {

Logger& log = setup_logger();

}  // namespace

UserNotifier::UserNotifier(NotificationCenter& center) : _center(center) {}

void UserNotifier::start() {
  if (_started) return;
  _started = true;
  _available = _center.available();
  if (!_available) {
    log.info(NOTIFICATIONS_UNAVAILABLE);
    return;
  }
  read();
}

void UserNotifier::notify(const std::string& title, const std::string& subtitle, const std::string& message) {
  if (!_started) start();
  if (!_available) return;
  if (_permission == NotificationPermission::AUTHORIZED && !_waiting_for_answer) {
    post({title, subtitle, message});
    return;
  }
  if (_waiting.size() == MAX_WAITING) _waiting.erase(_waiting.begin());
  _waiting.push_back({title, subtitle, message});
  if (_waiting_for_answer) return;
  // Undetermined: ask (the system prompts only now), unless asking already
  // failed in this run. Otherwise read it again, since the user may have
  // turned notifications on in the system's settings meanwhile; reading never
  // prompts.
  if (_permission == NotificationPermission::NOT_DETERMINED && !_request_failed) {
    request();
  } else {
    read();
  }
}

void UserNotifier::read() {
  _waiting_for_answer = true;
  _center.read_permission([this](NotificationPermission permission) {
    _waiting_for_answer = false;
    if (permission == NotificationPermission::NOT_DETERMINED) {
      // Asked only for a notice that waits: the start-up reading asks nothing,
      // and the system's prompt comes with the first notice.
      _permission = permission;
      if (_waiting.empty()) return;
      if (_request_failed) {
        _waiting.clear();  // cannot be asked again in this run
      } else {
        request();
      }
    } else {
      learnt(permission);
    }
  });
}

void UserNotifier::request() {
  _waiting_for_answer = true;
  _center.request_permission([this](bool granted, const std::string& error) {
    _waiting_for_answer = false;
    if (!error.empty()) {
      // A request that failed fails alike when repeated: not asked again
      // until the next run, though a grant made in the system's settings
      // meanwhile is still read.
      log.error("Notification permission request failed: " + error);
      _request_failed = true;
      _permission = NotificationPermission::NOT_DETERMINED;
      _waiting.clear();
      return;
    }
    learnt(granted ? NotificationPermission::AUTHORIZED : NotificationPermission::DENIED);
  });
}

void UserNotifier::learnt(NotificationPermission permission) {
  _permission = permission;
  if (permission == NotificationPermission::AUTHORIZED) {
    _refusal_logged = false;
    post_waiting();
    return;
  }
  if (!_refusal_logged) {
    log.error("Notifications refused: they are turned off for Tarnwick in System Settings \u2192 Notifications");
    _refusal_logged = true;
  }
  _waiting.clear();
}

void UserNotifier::post_waiting() {
  auto waiting = std::exchange(_waiting, {});
  for (const Notice& notice : waiting) post(notice);
}

void UserNotifier::post(const Notice& notice) {
  _center.post(notice.title, notice.subtitle, notice.message, [](const std::string& error) {
    if (!error.empty()) log.error("Notification failed: " + error);
  });
}

}  // namespace tarnwick
