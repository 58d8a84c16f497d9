#pragma once
// Trust on X11. X11 has no Accessibility permission: any client of the display
// may watch key presses and move the pointer, provided that the display offers
// the two extensions Tarnwick works through. So the process counts as trusted
// exactly when the display offers XTEST and XInput 2.2. That is asked once per
// connection; each question then only checks, without a round trip, that the
// server is still there, and asks a new server afresh.

#include <memory>
#include <string>
#include <utility>

#include "platform/accessibility.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_offers.h"

namespace tarnwick::x11 {

class X11DisplayProbe;

/// Answers trust questions from the display; keeps no permission records.
class X11Trust final : public AccessibilityFacility {
 public:
  /// Trust on the named display ("" means $DISPLAY); the connection opens with the first question.
  explicit X11Trust(std::string display_name = {});
  ~X11Trust() override;

  /// The display's answer, asked now (X11 has no prompt to show).
  bool trusted_with_options(bool prompt) override;
  /// The display's answer, asked now.
  bool trusted() override;
  /// False: there are no permission records to reset and no settings pane to open.
  bool has_permission_records() const override { return false; }

 private:
  std::shared_ptr<X11DisplayProbe> _probe;
};

/// Whether the display offers what Tarnwick needs (XTEST and XInput 2.2), asked on a kept connection.
class X11DisplayProbe {
 public:
  /// A probe of the named display ("" means $DISPLAY); nothing is opened yet.
  explicit X11DisplayProbe(std::string display_name) : _connection(std::move(display_name)) {}

  /// What the display offers; false when it cannot be reached or lacks either extension. Learned
  /// once per connection; a lost server is noticed without blocking and a new one is asked.
  bool offers_input_control();

 private:
  X11Connection _connection;
  bool _offers = false;  // what the server of the open connection offers
};

/// What the named display ("" means $DISPLAY) offers, asked now on a connection of its own.
X11Offers ask_display(const std::string& display_name = {});

}  // namespace tarnwick::x11
