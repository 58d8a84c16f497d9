#include "platform/macos/mac_input.h"

#include <ApplicationServices/ApplicationServices.h>

#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform/macos/mac_guard.h"

namespace tarnwick::macos {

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

// CoreGraphics' callback, translated into the tap's reports: a key-down, or
// the tap switched off (by timeout or by user input). Other types, which the
// mask does not ask for, are not reported. The event is never read and goes
// on unchanged. The user-info pointer is the MacKeyTap that made the tap.
CGEventRef MacKeyTap::_callback(CGEventTapProxy /*proxy*/, CGEventType type, CGEventRef event, void* user_info) {
  const auto* tap = static_cast<const MacKeyTap*>(user_info);
  if (tap == nullptr || !tap->_handler) return event;
  // Nothing may unwind through CoreGraphics' frames; the event always goes on.
  guarded([tap, type] {
    if (type == kCGEventKeyDown) {
      tap->_handler(KeyTapEvent::key_down);
    } else if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
      tap->_handler(KeyTapEvent::tap_disabled);
    }
  });
  return event;
}

bool MacKeyTap::create(KeyTapHandler handler) {
  _handler = std::move(handler);
  // The key-down type's bit alone (1 << 10): key-ups and modifier changes are not asked for.
  const CGEventMask key_down_mask = CGEventMaskBit(kCGEventKeyDown);
  _tap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly, key_down_mask,
                          &MacKeyTap::_callback, this);
  return _tap != nullptr;
}

void MacKeyTap::enable(bool on) {
  if (_tap != nullptr) CGEventTapEnable(_tap, on);
}

void MacKeyTap::attach() {
  if (_tap == nullptr) return;
  CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, _tap, 0);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  // The run loop holds the source from here on.
  CFRelease(source);
}

bool MacKeyTap::may_listen() noexcept { return CGPreflightListenEventAccess(); }

}  // namespace tarnwick::macos
