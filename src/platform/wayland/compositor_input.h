#pragma once
// Tarnwick's input parts on a Wayland compositor, apart from the wire: the
// nudge is relative pointer motion, and the user's activity and the
// compositor's idle time come from its idle notification (see
// CompositorActivity). The compositor itself is reached through a
// CompositorLink: libwayland's in the program, a simulated one in the tests.
//
// The compositor tells no client where the pointer is. Positions here are in
// a frame of Tarnwick's own: they follow Tarnwick's moves, and each time the
// user's input is seen the position steps one to the right, so the guard sees
// the user's activity as motion and keeps its rules. Moving to a position
// read here restores the pointer, since every move is sent as the difference
// from the last one.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_idle.h"
#include "platform/pointer.h"
#include "platform/time_source.h"
#include "platform/wayland/compositor_activity.h"

namespace tarnwick::wayland {

/// How long without input the idle notification waits before the compositor says "idle".
inline constexpr double IDLE_NOTIFICATION_SECONDS = 2.0;

/// What an idle notification reports.
enum class IdleEvent { idle, resumed };

/// One client connection to a compositor, as the input parts use it; used by one thread at a time.
/// Every operation throws std::runtime_error when the connection is lost.
class CompositorLink {
 public:
  virtual ~CompositorLink() = default;
  /// Whether the compositor made this client a virtual pointer.
  virtual bool can_move() const = 0;
  /// Whether the compositor made this client an idle notification of IDLE_NOTIFICATION_SECONDS.
  virtual bool has_idle_notification() const = 0;
  /// Sends one relative pointer motion, dated at (seconds, the link's clock), as one frame.
  virtual void send_motion(int dx, int dy, double at) = 0;
  /// Handles the events that have arrived, without waiting.
  virtual void dispatch_arrived() = 0;
  /// Waits until the compositor has handled everything sent so far, handling its events.
  virtual void roundtrip() = 0;
  /// The idle notification's events handled since the last call, oldest first.
  virtual std::vector<IdleEvent> take_events() = 0;
};

/// Opens a link; throws std::runtime_error when no compositor answers.
using LinkOpener = std::function<std::unique_ptr<CompositorLink>()>;

/// Pointer and idle facility on one link, opened by the first call and opened again after a
/// loss. Safe to call from any thread; calls are serialised.
class CompositorInput final : public PointerFacility, public InputIdleFacility {
 public:
  /// Input parts on the links that open makes; nothing is opened yet.
  CompositorInput(LinkOpener open, Clock clock);

  /// The position in Tarnwick's frame, one step on when the user's input was seen since the
  /// last reading; throws std::runtime_error when the link cannot be opened or is lost.
  PointerPosition position() override;
  /// Sends the difference to target as one relative motion and waits until the compositor has
  /// handled it; throws std::runtime_error when the compositor made no virtual pointer, the link
  /// cannot be opened, or it is lost.
  void move_to(PointerPosition target) override;

  /// Available when the compositor made an idle notification; else why not.
  InputIdleSupport support() override;
  /// Seconds since the compositor last counted input, after a round trip; throws
  /// std::runtime_error when it cannot be asked.
  double seconds_since_input() override;
  /// "the compositor did not count the move as input".
  std::string idle_time_not_reset() const override;

 private:
  CompositorLink& link();
  // Hands the link's events to the activity, dated at `at`.
  void take_events(double at);
  // Runs a step on the link; a failure drops the link (the next call opens a new one) and is rethrown.
  template <typename Step>
  auto guarded(Step step);

  std::mutex _lock;
  LinkOpener _open;
  Clock _clock;
  std::unique_ptr<CompositorLink> _link;
  std::optional<CompositorActivity> _activity;
  PointerPosition _at{};
};

}  // namespace tarnwick::wayland
