#pragma once
// What a Wayland compositor's idle notifications tell about the user. The
// compositor says "idle" once no input has come for the timeout and
// "resumed" at the first input after that; this turns those two events into
// what the guard asks once per cycle (was the user active since the last
// look?) and what the nudge check asks (how long since any input?).
//
// Tarnwick's own nudges are input to the compositor as well. A "resumed"
// that comes within MASK_SECONDS of input Tarnwick sent is taken for the
// nudge's, and the active spell it opens is explained by the nudge until
// the timeout (plus SLACK_SECONDS) has run from Tarnwick's last input. A
// spell that lasts beyond that is the user's: someone kept the compositor
// busy. Events are dated by when they are handled; a handler that reads the
// compositor's queue just before asking keeps that date close.
//
// No platform calls and no clock of its own: every time is handed in.

namespace tarnwick::wayland {

/// How long after input Tarnwick sent a "resumed" is taken for that input's.
inline constexpr double MASK_SECONDS = 0.5;
/// How late the compositor's "idle" may come after its timeout has run.
inline constexpr double SLACK_SECONDS = 1.0;

/// The state of one idle notification of the compositor, seen through its events.
class CompositorActivity {
 public:
  /// Watching starts at now with a notification of timeout_seconds; the
  /// compositor counts from its creation, so the spell open then is explained
  /// like a nudge's: it becomes the user's once it outlasts the timeout.
  CompositorActivity(double timeout_seconds, double now);

  /// Tarnwick sent input at now (a nudge's move).
  void on_own_input(double now);
  /// The compositor said "idle": no input for the timeout.
  void on_idle(double now);
  /// The compositor said "resumed": input after an "idle".
  void on_resumed(double now);

  /// Whether the user's input was seen since the last call: a "resumed" of
  /// the user's, or an active spell that is the user's. Clears the record.
  bool take_user_activity(double now);
  /// Seconds since the compositor last counted input of anyone's (Tarnwick's
  /// included): 0 in an active spell, else the timeout plus the time since
  /// "idle" was handled, which is a lower bound.
  double seconds_since_input(double now) const;
  /// Whether the compositor counts the session as active now (no "idle" since the last input).
  bool active() const { return _active; }

 private:
  bool spell_is_users(double now) const;

  double _timeout;
  bool _active = true;
  bool _spell_ours = true;      // the spell open now began with Tarnwick's input (or with watching)
  double _explained_until;      // an active spell of ours is explained up to this time
  double _own_input_at;         // when Tarnwick last sent input (or watching began)
  double _idle_since = 0.0;     // when "idle" was handled
  bool _user_seen = false;      // a "resumed" of the user's since the last take
};

}  // namespace tarnwick::wayland
