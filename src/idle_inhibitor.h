#pragma once
// Keeping a session awake by inhibiting idle, where the desktop lets nothing
// nudge the pointer: the inhibit is held exactly while protection is on and
// given back when it goes off; a lost one is asked for again at once, then
// every few seconds while that fails. What the user must hear of it (once per
// run what an inhibit does and does not do; once per failure streak that it
// fails) is handed to the controller as notices. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/idle_inhibit.h"
#include "platform/time_source.h"

namespace tarnwick {

/// Subtitle of the one notice that the screen is kept awake but presence is not.
inline constexpr std::string_view INHIBIT_SUBTITLE = "Screen kept awake";
/// Its message.
inline constexpr std::string_view INHIBIT_NOTICE =
    "This desktop lets Tarnwick keep the screen awake but not move the pointer, so chat apps may still show "
    "you as away.";
/// Title of the alert that refuses a start where neither a nudge nor an inhibit is possible.
inline constexpr std::string_view CANNOT_KEEP_AWAKE_TITLE = "Tarnwick cannot keep this session awake";
/// Its message.
inline constexpr std::string_view CANNOT_KEEP_AWAKE_MESSAGE =
    "This desktop lets Tarnwick neither move the pointer nor keep the screen awake, so protection cannot "
    "work here.";
/// The reason handed to the desktop with the inhibit (some desktops list it).
inline constexpr std::string_view INHIBIT_REASON = "Tarnwick keeps the session awake";
/// How long a failed hold waits before it is tried again, in seconds.
inline constexpr double INHIBIT_RETRY_SECONDS = 10.0;

/// Something the user must be told about the inhibit.
struct InhibitNotice {
  enum class Kind {
    EXPLAINED,  ///< the first hold of this run: the screen stays awake, presence is not kept
    FAILING,    ///< a failure streak began; `cause` says why, in the desktop's terms
  };
  Kind kind = Kind::EXPLAINED;  ///< which notice
  std::string cause;            ///< for FAILING: why the inhibit is not in force
  friend bool operator==(const InhibitNotice&, const InhibitNotice&) = default;
};

/// Holds the desktop's idle inhibit while protection wants it.
class IdleInhibitor {
 public:
  /// An inhibitor on the platform's facility (null where nudges keep the session awake), on the
  /// clock; asks once whether the desktop offers an inhibit and logs what protection can do here.
  IdleInhibitor(IdleInhibitFacility* facility, Clock clock);

  /// Whether this session is kept awake by an inhibit rather than by nudges.
  bool in_use() const { return _facility != nullptr; }
  /// Asks the desktop afresh whether it offers an inhibit (false without a facility).
  bool offered();
  /// The last answer of offered(), or of a hold.
  bool offered_before() const { return _offered; }
  /// Protection wants the inhibit (true) or not: holds it or gives it back; no effect without a facility.
  void want(bool on);
  /// Once a second: a lost inhibit is asked for again at once, a failing one every INHIBIT_RETRY_SECONDS.
  void tick();
  /// Whether the inhibit is wanted and not in force.
  bool failing() const { return _wanted && !_held; }
  /// Why the inhibit is not in force while failing, in the desktop's terms (empty when unknown).
  std::string failing_cause() const { return failing() ? _cause : std::string(); }
  /// The notices gathered since the last call, in order.
  std::vector<InhibitNotice> take_notices();

 private:
  void _hold();

  IdleInhibitFacility* _facility;
  Clock _clock;
  bool _offered = false;
  bool _wanted = false;
  bool _held = false;
  bool _streak = false;     // a failure streak was told and has not ended
  bool _explained = false;  // the first hold's notice was given in this run
  double _retry_at = 0.0;
  std::string _cause;       // why the last hold failed, or why the held one was lost
  std::vector<InhibitNotice> _notices;
};

}  // namespace tarnwick
