#include "platform/wayland/wayland_connection.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tarnwick::wayland {

WaylandConnection::WaylandConnection(const std::string& name) {
  _display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (_display == nullptr) {
    const char* shown = name.empty() ? std::getenv("WAYLAND_DISPLAY") : name.c_str();
    throw std::runtime_error(std::string("no Wayland compositor answers on ") +
                             (shown != nullptr && *shown != '\0' ? shown : "wayland-0 (WAYLAND_DISPLAY is not set)"));
  }
  static const wl_registry_listener listener = {&WaylandConnection::on_global, &WaylandConnection::on_global_remove};
  _registry = wl_display_get_registry(_display);
  wl_registry_add_listener(_registry, &listener, this);
  try {
    roundtrip();
  } catch (...) {
    wl_registry_destroy(_registry);
    wl_display_disconnect(_display);
    throw;
  }
}

WaylandConnection::~WaylandConnection() {
  if (_registry != nullptr) wl_registry_destroy(_registry);
  if (_display != nullptr) wl_display_disconnect(_display);
}

void WaylandConnection::on_global(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
  static_cast<WaylandConnection*>(data)->_globals.push_back({name, interface, version});
}

void WaylandConnection::on_global_remove(void* data, wl_registry*, std::uint32_t name) {
  auto& globals = static_cast<WaylandConnection*>(data)->_globals;
  std::erase_if(globals, [name](const Global& global) { return global.name == name; });
}

bool WaylandConnection::offers(std::string_view interface) const {
  return std::any_of(_globals.begin(), _globals.end(),
                     [interface](const Global& global) { return global.interface == interface; });
}

void* WaylandConnection::bind(const wl_interface* interface, std::uint32_t max_version) {
  for (const Global& global : _globals) {
    if (global.interface == interface->name) {
      return wl_registry_bind(_registry, global.name, interface, std::min(global.version, max_version));
    }
  }
  return nullptr;
}

void WaylandConnection::fail(const char* doing) const {
  const int error = wl_display_get_error(_display);
  std::string why = std::strerror(error != 0 ? error : errno);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(_display, &interface, &id);
    why = "protocol error " + std::to_string(code) + " on " + (interface != nullptr ? interface->name : "an object");
  }
  throw std::runtime_error(std::string("the Wayland connection failed while ") + doing + ": " + why);
}

void WaylandConnection::roundtrip() {
  if (wl_display_roundtrip(_display) < 0) fail("waiting for the compositor");
}

void WaylandConnection::dispatch_arrived() {
  // The reading protocol of libwayland for a caller that must not block:
  // handle what is queued, announce a read, read only what the socket holds.
  while (wl_display_prepare_read(_display) != 0) {
    if (wl_display_dispatch_pending(_display) < 0) fail("handling events");
  }
  if (wl_display_flush(_display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(_display);
    fail("sending requests");
  }
  pollfd ready{wl_display_get_fd(_display), POLLIN, 0};
  if (poll(&ready, 1, 0) > 0) {
    if (wl_display_read_events(_display) < 0) fail("reading events");
  } else {
    wl_display_cancel_read(_display);
  }
  if (wl_display_dispatch_pending(_display) < 0) fail("handling events");
}

bool compositor_answers(const std::string& name, double limit_seconds) {
  wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (display == nullptr) return false;
  // One sync request; the compositor answers it once it has read everything before it.
  bool answered = false;
  static const wl_callback_listener listener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &listener, &answered);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_seconds);
  bool failed = false;
  while (!answered && !failed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
    if (left.count() <= 0 || wl_display_flush(display) < 0) break;
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno != EINTR) break;
    if (polled > 0) failed = wl_display_dispatch(display) < 0;
  }
  wl_callback_destroy(sync);
  wl_display_disconnect(display);
  return answered;
}

}  // namespace tarnwick::wayland
