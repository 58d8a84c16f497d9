#include "platform/wayland/wayland_trust.h"

#include <exception>
#include <utility>

#include "platform/wayland/wayland_connection.h"

namespace tarnwick::wayland {

bool offers_virtual_pointer(const WaylandConnection& connection) {
  return connection.offers("zwlr_virtual_pointer_manager_v1") || connection.offers("org_kde_kwin_fake_input");
}

WaylandTrust::WaylandTrust(std::string display_name) : _display_name(std::move(display_name)) {}

WaylandTrust::~WaylandTrust() = default;

bool WaylandTrust::offers_virtual_pointer() {
  // A kept connection is read without waiting (globals come and go, and a
  // compositor that went away shows as a failed read); a lost one is dropped
  // and a new one is tried before answering.
  if (_connection) {
    try {
      _connection->dispatch_arrived();
      return wayland::offers_virtual_pointer(*_connection);
    } catch (const std::exception&) {
      _connection.reset();
    }
  }
  try {
    _connection = std::make_unique<WaylandConnection>(_display_name);
    return wayland::offers_virtual_pointer(*_connection);
  } catch (const std::exception&) {
    return false;
  }
}

// Both trust questions get the same answer: the compositor's, read now.
bool WaylandTrust::trusted_with_options(bool /*prompt*/) { return offers_virtual_pointer(); }

bool WaylandTrust::trusted() { return offers_virtual_pointer(); }

}  // namespace tarnwick::wayland
