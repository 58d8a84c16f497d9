#pragma once
// Trust on Wayland. A Wayland session has no Accessibility permission: what
// the compositor offers a client decides whether it may move the pointer. The
// process counts as trusted when the compositor offers a virtual pointer:
// wlroots' zwlr_virtual_pointer_manager_v1, or KWin's org_kde_kwin_fake_input,
// which KWin lists only to a program whose desktop entry names it. The answer
// is read from a connection of the trust questions' own (the main thread's),
// kept open: each question only reads, without waiting, what the compositor
// has announced since, and asks a new compositor afresh after a loss.

#include <memory>
#include <string>

#include "platform/accessibility.h"

namespace tarnwick::wayland {

class WaylandConnection;

/// Answers trust questions from the compositor's globals; keeps no permission records.
class WaylandTrust final : public AccessibilityFacility {
 public:
  /// Trust on the named compositor ("" means $WAYLAND_DISPLAY); the connection opens with the
  /// first question.
  explicit WaylandTrust(std::string display_name = {});
  ~WaylandTrust() override;
  WaylandTrust(const WaylandTrust&) = delete;
  WaylandTrust& operator=(const WaylandTrust&) = delete;

  /// The compositor's answer, read now (Wayland has no prompt to show).
  bool trusted_with_options(bool prompt) override;
  /// The compositor's answer, read now.
  bool trusted() override;
  /// False: there are no permission records to reset and no settings pane to open.
  bool has_permission_records() const override { return false; }

 private:
  bool offers_virtual_pointer();

  std::string _display_name;
  std::unique_ptr<WaylandConnection> _connection;
};

/// Whether a compositor's globals include a virtual pointer Tarnwick can nudge through.
bool offers_virtual_pointer(const WaylandConnection& connection);

}  // namespace tarnwick::wayland
