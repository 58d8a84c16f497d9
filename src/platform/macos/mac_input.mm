#include "platform/macos/mac_input.h"

#include <ApplicationServices/ApplicationServices.h>

#include <cmath>
#include <stdexcept>

#include "platform/macos/mac_guard.h"

namespace tarnwick::macos {
namespace {

// The core's tap handler and the tap, written on the main thread when the tap
// is made. The tap is kept for the life of the process.
KeyTapHandler g_tap_handler = nullptr;
CFMachPortRef g_tap = nullptr;

// CoreGraphics' callback, translated into the tap's reports: a key-down, or
// the tap switched off (by timeout or by user input). Other types, which the
// mask does not ask for, are not reported. The event is never read and goes
// on unchanged.
CGEventRef tap_callback(CGEventTapProxy /*proxy*/, CGEventType type, CGEventRef event, void* /*user_info*/) {
  if (g_tap_handler == nullptr) return event;
  // Nothing may unwind through CoreGraphics' frames; the event always goes on.
  guarded([type] {
    if (type == kCGEventKeyDown) {
      g_tap_handler(KeyTapEvent::key_down);
    } else if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
      g_tap_handler(KeyTapEvent::tap_disabled);
    }
  });
  return event;
}

}  // namespace

PointerPosition MacPointer::position() {
  CGEventRef event = CGEventCreate(nullptr);
  if (event == nullptr) throw std::runtime_error("cannot read the pointer position");
  const CGPoint point = CGEventGetLocation(event);
  CFRelease(event);
  return {static_cast<int>(std::lround(point.x)), static_cast<int>(std::lround(point.y))};
}

void MacPointer::move_to(PointerPosition target) {
  // A posted mouse-moved event reaches the login session as real pointer
  // motion (a warp alone would not count as activity).
  const CGPoint point = CGPointMake(target.x, target.y);
  CGEventRef event = CGEventCreateMouseEvent(nullptr, kCGEventMouseMoved, point, kCGMouseButtonLeft);
  if (event == nullptr) throw std::runtime_error("cannot create a mouse-moved event");
  CGEventPost(kCGHIDEventTap, event);
  CFRelease(event);
}

bool MacKeyTap::create(KeyTapHandler handler) {
  g_tap_handler = handler;
  // The key-down type's bit alone (1 << 10): key-ups and modifier changes are not asked for.
  const CGEventMask key_down_mask = CGEventMaskBit(kCGEventKeyDown);
  g_tap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, key_down_mask,
                           tap_callback, nullptr);
  return g_tap != nullptr;
}

void MacKeyTap::enable(bool on) {
  if (g_tap != nullptr) CGEventTapEnable(g_tap, on);
}

void MacKeyTap::attach() {
  if (g_tap == nullptr) return;
  CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, g_tap, 0);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  // The run loop holds the source from here on.
  CFRelease(source);
}

bool MacKeyTap::may_listen() noexcept { return CGPreflightListenEventAccess(); }

}  // namespace tarnwick::macos
