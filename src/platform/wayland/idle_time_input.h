#pragma once
// Tarnwick's input parts where the session tells its input idle time on
// request (Mutter's org.gnome.Mutter.IdleMonitor: GetIdletime) and the nudge
// goes through a service that sends relative motion (the RemoteDesktop
// portal), apart from the bus.
//
// Each reading of the idle time dates the last input the session counted.
// Input dated after the last look is the user's, unless it falls in the
// window of Tarnwick's own motion: from the nudge's first send until
// OWN_MOTION_MASK_SECONDS after its last send returned (the portal hands the
// motion on after it answers, so it lands a little later). Positions are in a
// frame of Tarnwick's own, as in CompositorInput: they follow Tarnwick's moves
// and step one to the right each time the user's input is seen.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/input_idle.h"
#include "platform/pointer.h"
#include "platform/time_source.h"

namespace tarnwick::wayland {

/// How long after Tarnwick's last motion returned input is still taken for that motion's.
inline constexpr double OWN_MOTION_MASK_SECONDS = 1.0;
/// How often the idle time is read again while Tarnwick's motion may still land.
inline constexpr double RECHECK_SECONDS = 0.05;

/// Reads the seconds since the session last counted input; throws std::runtime_error when it cannot.
using IdleTimeReader = std::function<double()>;

/// Where the nudge's relative motion goes; used by the guard thread.
class MotionSender {
 public:
  virtual ~MotionSender() = default;
  /// Whether motion may be sent now (the user granted it); never blocks.
  virtual bool may_send() = 0;
  /// Why motion cannot be sent, when may_send() is false.
  virtual std::string why_not() const = 0;
  /// Sends one relative motion; throws std::runtime_error when it cannot.
  virtual void send_motion(int dx, int dy) = 0;
};

/// Pointer and idle facility over an idle time reader and a motion sender. Calls are serialised.
class IdleTimeInput final : public PointerFacility, public InputIdleFacility {
 public:
  /// idle_name names the reader in messages ("Mutter's idle monitor"); sleep paces the re-readings
  /// of seconds_since_input.
  IdleTimeInput(IdleTimeReader read_idle, std::shared_ptr<MotionSender> motion, Clock clock, std::string idle_name,
                Sleeper sleep = sleep_seconds);

  /// The position in Tarnwick's frame, one step on when the user's input was seen since the
  /// last reading; throws std::runtime_error when the idle time cannot be read.
  PointerPosition position() override;
  /// Sends the difference to target as one relative motion; throws std::runtime_error when
  /// motion may not be sent or the send fails.
  void move_to(PointerPosition target) override;

  /// Available when the idle time can be read now; else why not.
  InputIdleSupport support() override;
  /// Whether the motion sender may send now (the user's consent).
  bool may_post_input() override;
  /// The idle time, read now; right after Tarnwick's motion, read again (every
  /// RECHECK_SECONDS) until the session has counted input since the motion began or the motion's
  /// mask has run out, since the motion is handed on and lands a little later.
  double seconds_since_input() override;
  /// "<idle_name> did not count the move as input".
  std::string idle_time_not_reset() const override;

 private:
  std::mutex _lock;
  IdleTimeReader _read_idle;
  std::shared_ptr<MotionSender> _motion;
  Clock _clock;
  std::string _idle_name;
  Sleeper _sleep;
  std::optional<double> _known_input_until;  // the latest input seen dates no later than this
  double _own_from = 0.0;                     // the window of Tarnwick's own motion
  double _own_until = -1.0;
  PointerPosition _at{};
};

}  // namespace tarnwick::wayland
