#include "platform/fake/fake_notification_center.h"

#include <stdexcept>
#include <utility>

namespace tarnwick::fake {

void FakeNotificationCenter::read_permission(std::function<void(NotificationPermission)> done) {
  ++reads;
  done(permission);
}

void FakeNotificationCenter::request_permission(std::function<void(bool granted, const std::string& error)> done) {
  ++requests;
  _held = std::move(done);
}

void FakeNotificationCenter::post(const std::string& title, const std::string& subtitle, const std::string& message,
                                  std::function<void(const std::string& error)> done) {
  if (post_error.empty()) {
    delivered.push_back(title + " | " + subtitle + " | " + message);
    _records.push_back({title, subtitle, message});
    if (_events) _events->add("notify", delivered.back());
  }
  done(post_error);
}

void FakeNotificationCenter::answer_request(bool granted, const std::string& error) {
  if (!_held) throw std::logic_error("no permission request is held");
  if (error.empty()) permission = granted ? NotificationPermission::AUTHORIZED : NotificationPermission::DENIED;
  std::exchange(_held, {})(granted, error);
}

}  // namespace tarnwick::fake
