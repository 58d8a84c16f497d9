#include "platform/macos/mac_input.h"

#include <ApplicationServices/ApplicationServices.h>

#include <cmath>
#include <stdexcept>

namespace tarnwick::macos {
namespace {

// The core's tap callback, reached from CoreGraphics through a trampoline of
// CoreGraphics' own callback type. Written once on the main thread.
KeyTapCallback g_tap_callback = nullptr;

CGEventRef tap_trampoline(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* user_info) {
  if (g_tap_callback == nullptr) return event;
  return static_cast<CGEventRef>(
      g_tap_callback(proxy, static_cast<std::uint32_t>(type), static_cast<void*>(event), user_info));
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

KeyTapRef MacKeyTap::create(std::uint64_t event_mask, KeyTapCallback callback) {
  g_tap_callback = callback;
  CFMachPortRef tap = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionListenOnly,
                                       static_cast<CGEventMask>(event_mask), tap_trampoline, nullptr);
  return static_cast<KeyTapRef>(tap);
}

void MacKeyTap::enable(KeyTapRef tap, bool on) { CGEventTapEnable(static_cast<CFMachPortRef>(tap), on); }

void MacKeyTap::attach(KeyTapRef tap) {
  CFRunLoopSourceRef source = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, static_cast<CFMachPortRef>(tap), 0);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source, kCFRunLoopCommonModes);
  // The run loop holds the source from here on.
  CFRelease(source);
}

}  // namespace tarnwick::macos
