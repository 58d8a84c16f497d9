#pragma once
// A notification centre that answers as the test says: the permission it
// reads, and a request held until the test gives the user's answer. What it
// delivers is kept, and written into the event log when it has one.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_event_log.h"
#include "platform/notification_center.h"

namespace tarnwick::fake {

/// One notification as it was delivered.
struct NotificationRecord {
  std::string title;     ///< notification title
  std::string subtitle;  ///< its subtitle
  std::string message;   ///< its message
  /// Records are equal when all three texts are.
  friend bool operator==(const NotificationRecord&, const NotificationRecord&) = default;
};

/// The fake notification centre; main thread only.
class FakeNotificationCenter : public NotificationCenter {
 public:
  /// A centre without an event log.
  FakeNotificationCenter() = default;
  /// A centre that writes each delivery into the log as "notify".
  explicit FakeNotificationCenter(std::shared_ptr<FakeEventLog> events) : _events(std::move(events)) {}

  bool available() override { return has_bundle_identifier; }
  void read_permission(std::function<void(NotificationPermission)> done) override;
  void request_permission(std::function<void(bool granted, const std::string& error)> done) override;
  void post(const std::string& title, const std::string& subtitle, const std::string& message,
            std::function<void(const std::string& error)> done) override;

  /// Answers the request that is held: the user's choice, or a failure's cause.
  void answer_request(bool granted, const std::string& error = "");
  /// Whether a request waits for the user's answer.
  bool request_held() const { return static_cast<bool>(_held); }
  /// The notifications delivered, in order.
  const std::vector<NotificationRecord>& notifications() const { return _records; }

  bool has_bundle_identifier = true;                                ///< whether it can deliver at all
  NotificationPermission permission = NotificationPermission::NOT_DETERMINED;  ///< what a reading answers
  std::string post_error;                                           ///< every post fails with this ("" none)
  int reads = 0;                                                    ///< readings of the permission
  int requests = 0;                                                 ///< requests (prompts while undetermined)
  std::vector<std::string> delivered;                               ///< "title | subtitle | message"

 private:
  std::shared_ptr<FakeEventLog> _events;
  std::vector<NotificationRecord> _records;
  std::function<void(bool, const std::string&)> _held;
};

}  // namespace tarnwick::fake
