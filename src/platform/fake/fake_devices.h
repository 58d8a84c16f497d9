#pragma once
// Fake input devices: the pointer the guard thread reads and moves, and the
// keyboard event tap. The pointer is thread-safe (the guard thread uses it);
// the tap, like the real one, lives on the main thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_event_log.h"
#include "platform/input_idle.h"
#include "platform/key_tap.h"
#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick::fake {

/// The system's input idle clock, on the fake clock: the user's input resets it,
/// and so do the pointer's moves unless the system is made to drop them.
/// Thread-safe (the guard thread asks it).
class FakeInputIdle : public InputIdleFacility {
 public:
  /// An idle clock reset at the clock's reading now; `not_reset` is the system's words for a lost nudge.
  FakeInputIdle(Clock clock, std::string not_reset);

  InputIdleSupport support() override;
  bool may_post_input() override;
  double seconds_since_input() override;
  std::string idle_time_not_reset() const override { return _not_reset; }

  /// The user's input: the idle time starts again.
  void note_input();
  /// A move of the pointer posted by Tarnwick: counts as input unless moves are dropped.
  void note_move();
  /// Makes the system drop (true) or count (false) the moves Tarnwick posts.
  void drop_moves(bool drop);
  /// Makes the system refuse (true) or grant (false) the right to post input.
  void refuse_posting(bool refuse);
  /// Makes the system unable to tell its idle time, for this reason (empty: able again).
  void set_unavailable(std::string reason);
  /// Makes every later question fail (true) or answer again (false).
  void fail_questions(bool fail);
  /// How many times the idle time was asked.
  int questions() const;

 private:
  Clock _clock;
  std::string _not_reset;
  mutable std::mutex _lock;
  double _last_input = 0.0;
  bool _drop = false;
  bool _refuse = false;
  bool _fail = false;
  std::string _unavailable;
  int _questions = 0;
};

/// A pointer with a position that moves only when told; records every move.
class FakePointer : public PointerFacility {
 public:
  /// A pointer standing at `start`, recording moves into the event log; the
  /// clock dates moves that land late. Moves and the user's motion are input to `system_idle`.
  FakePointer(std::shared_ptr<FakeEventLog> events, PointerPosition start, Clock clock = {},
              std::shared_ptr<FakeInputIdle> system_idle = nullptr);

  PointerPosition position() override;
  void move_to(PointerPosition target) override;

  /// The user moves the pointer (not recorded as a move of the system).
  void user_moves_to(PointerPosition target);
  /// Every move the system made, in order.
  std::vector<PointerPosition> moves() const;
  /// How many times the position was read.
  int reads() const;
  /// Makes every later move fail (true) or succeed again (false).
  void fail_moves(bool fail);
  /// Makes later moves land late (true), as posted events do: a reading at the
  /// moment of the move still sees the position before it; the move has landed
  /// once the clock has moved on, or when the next move is made.
  void land_moves_late(bool late);

 private:
  std::shared_ptr<FakeEventLog> _events;
  mutable std::mutex _lock;
  PointerPosition _position;
  std::vector<PointerPosition> _moves;
  int _reads = 0;
  bool _fail = false;
  Clock _clock;
  bool _late = false;
  std::optional<PointerPosition> _in_flight;
  double _sent_at = 0.0;
  std::shared_ptr<FakeInputIdle> _system_idle;
};

/// A keyboard tap that can be made (or not) and fed key presses by the test.
class FakeKeyTap : public KeyTapFacility {
 public:
  bool create(KeyTapHandler handler) override;
  void enable(bool on) override;
  void attach() override;

  /// The user presses a key: the tap's handler hears of a key-down.
  void press_key();
  /// Whether a tap was made, switched on and attached.
  bool installed() const { return _created && _enabled && _attached; }

  bool refuse = false;  ///< when true, no tap can be made (as without the permission)
  std::shared_ptr<FakeEventLog> events;  ///< where the tap records being made ("tap"), when set

 private:
  KeyTapHandler _handler;
  bool _created = false;
  bool _enabled = false;
  bool _attached = false;
};

}  // namespace tarnwick::fake
