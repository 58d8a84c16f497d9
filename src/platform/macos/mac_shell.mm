#include "platform/macos/mac_shell.h"

#import <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

#include <map>
#include <vector>

#include "platform/macos/mac_guard.h"
#include "platform/shell_errors.h"

using tarnwick::MenuItem;
using tarnwick::MenuItemPtr;
using tarnwick::macos::MacShell;

namespace {

NSString* ns_string(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

// The status item's height in points: every icon is drawn at this size.
constexpr CGFloat MENU_BAR_ICON_POINTS = 18;

// Runs a callback of the core; an error that escapes it (Objective-C or C++)
// is logged and shown to the user, and the event loop goes on.
template <typename F>
void guarded_in_shell(MacShell* shell, F&& body) {
  const auto reason = tarnwick::macos::run_catching([&] {
    try {
      body();
    } catch (const std::exception& error) {
      tarnwick::report_shell_error(shell->error_notice(), error);  // shown in the core's own words
    }
  });
  if (reason) tarnwick::report_shell_error(shell->error_notice(), *reason);
}

// The @2x file beside an icon file: "shield.png" -> "shield@2x.png".
std::string double_size_path(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "@2x";
  return path.substr(0, dot) + "@2x" + path.substr(dot);
}

}  // namespace

// Target of every menu item: forwards the choice to the core's item.
@interface TarnwickMenuTarget : NSObject {
 @public
  std::vector<MenuItemPtr> items;
  MacShell* shell;
}
- (void)chooseItem:(NSMenuItem*)sender;
@end

@implementation TarnwickMenuTarget
- (void)chooseItem:(NSMenuItem*)sender {
  const NSInteger index = [sender tag];
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
  MenuItemPtr item = items[static_cast<size_t>(index)];
  guarded_in_shell(shell, [&] { item->choose(); });
}
@end

// Target of the repeating timer.
@interface TarnwickTimerTarget : NSObject {
 @public
  std::function<void()> callback;
  MacShell* shell;
}
- (void)fire:(NSTimer*)timer;
@end

@implementation TarnwickTimerTarget
- (void)fire:(NSTimer*)timer {
  (void)timer;
  guarded_in_shell(shell, [&] {
    if (callback) callback();
  });
}
@end

namespace tarnwick::macos {

struct MacShell::State {
  NSStatusItem* status_item = nil;
  NSMenu* menu = nil;
  TarnwickMenuTarget* target = nil;
  bool template_icon = true;
  std::map<std::string, NSImage*> images;  // each icon made once, by path
  ErrorNotice error_notice;                // how an error that escaped a callback is shown
};

namespace {

class MacTimer final : public RepeatingTimer {
 public:
  MacTimer(double interval, std::function<void()> callback, MacShell* shell) : _interval(interval) {
    _target = [[TarnwickTimerTarget alloc] init];
    _target->callback = std::move(callback);
    _target->shell = shell;
  }
  void start() override {
    // Common modes keep the timer firing while an NSAlert runs its modal loop.
    _timer = [NSTimer timerWithTimeInterval:_interval
                                     target:_target
                                   selector:@selector(fire:)
                                   userInfo:nil
                                    repeats:YES];
    [[NSRunLoop mainRunLoop] addTimer:_timer forMode:NSRunLoopCommonModes];
  }

 private:
  double _interval;
  TarnwickTimerTarget* _target = nil;
  NSTimer* _timer = nil;
};

NSMenuItem* build_item(const MenuItemPtr& item, TarnwickMenuTarget* target) {
  NSMenuItem* native = [[NSMenuItem alloc] initWithTitle:ns_string(item->title())
                                                  action:nil
                                           keyEquivalent:ns_string(item->key_equivalent())];
  [native setState:item->state() ? NSControlStateValueOn : NSControlStateValueOff];
  if (!item->submenu().empty()) {
    NSMenu* submenu = [[NSMenu alloc] initWithTitle:ns_string(item->title())];
    [submenu setAutoenablesItems:NO];
    for (const MenuItemPtr& child : item->submenu()) [submenu addItem:build_item(child, target)];
    [native setSubmenu:submenu];
  } else if (item->has_callback()) {
    target->items.push_back(item);
    [native setTag:static_cast<NSInteger>(target->items.size() - 1)];
    [native setTarget:target];
    [native setAction:@selector(chooseItem:)];
  }
  [native setEnabled:YES];
  __weak NSMenuItem* weak_native = native;
  item->set_observer([weak_native](const MenuItem& changed) {
    NSMenuItem* strong = weak_native;
    if (strong == nil) return;
    [strong setTitle:ns_string(changed.title())];
    [strong setState:changed.state() ? NSControlStateValueOn : NSControlStateValueOff];
  });
  return native;
}

}  // namespace

MacShell::MacShell() : _state(std::make_unique<State>()) {}
MacShell::~MacShell() = default;

void MacShell::init_app(const ShellAppOptions& options) {
  [NSApplication sharedApplication];
  _state->template_icon = options.template_icon;
  _state->error_notice = options.error_notice;
  _state->status_item = [[NSStatusBar systemStatusBar] statusItemWithLength:NSVariableStatusItemLength];
  _state->target = [[TarnwickMenuTarget alloc] init];
  _state->target->shell = this;
  // The countdown title stands to the right of the shield, never over it.
  [[_state->status_item button] setImagePosition:NSImageLeft];
  set_icon(options.icon);
  // The application name is not shown anywhere by a status item; nothing to do with it.
}

const ErrorNotice& MacShell::error_notice() const { return _state->error_notice; }

void MacShell::set_icon(const std::string& path) {
  NSImage* __strong& image = _state->images[path];
  if (image == nil) {
    // One image at the menu-bar size holding the 1x and the @2x drawing, so
    // that the menu bar picks the sharp one for the screen's scale.
    image = [[NSImage alloc] initWithSize:NSMakeSize(MENU_BAR_ICON_POINTS, MENU_BAR_ICON_POINTS)];
    for (const std::string& file : {path, double_size_path(path)}) {
      NSImageRep* drawing = [NSImageRep imageRepWithContentsOfFile:ns_string(file)];
      if (drawing == nil) continue;
      [drawing setSize:NSMakeSize(MENU_BAR_ICON_POINTS, MENU_BAR_ICON_POINTS)];
      [image addRepresentation:drawing];
    }
    [image setTemplate:_state->template_icon ? YES : NO];
  }
  [[_state->status_item button] setImage:image];
}

void MacShell::set_title(const std::string& title) { [[_state->status_item button] setTitle:ns_string(title)]; }

void MacShell::set_menu(const std::vector<MenuRow>& rows) {
  NSMenu* menu = [[NSMenu alloc] initWithTitle:@""];
  [menu setAutoenablesItems:NO];
  for (const MenuRow& row : rows) {
    [menu addItem:row ? build_item(row, _state->target) : [NSMenuItem separatorItem]];
  }
  _state->menu = menu;
  [_state->status_item setMenu:menu];
}

std::unique_ptr<RepeatingTimer> MacShell::create_timer(double interval_seconds, std::function<void()> callback) {
  return std::make_unique<MacTimer>(interval_seconds, std::move(callback), this);
}

AlertChoice MacShell::alert(const std::string& title, const std::string& message, const std::string& ok,
                            const std::string& cancel) {
  NSAlert* box = [[NSAlert alloc] init];
  [box setMessageText:ns_string(title)];
  [box setInformativeText:ns_string(message)];
  [box addButtonWithTitle:ns_string(ok)];
  [box addButtonWithTitle:ns_string(cancel)];
  [NSApp activateIgnoringOtherApps:YES];
  // The first button added answers NSAlertFirstButtonReturn; abortModal breaks
  // the modal session with NSModalResponseAbort; anything else is not OK.
  const NSModalResponse response = [box runModal];
  if (response == NSAlertFirstButtonReturn) return AlertChoice::open_settings;
  if (response == NSModalResponseAbort) return AlertChoice::aborted;
  return AlertChoice::cancel;
}

void MacShell::alert(const std::string& title, const std::string& message) {
  NSAlert* box = [[NSAlert alloc] init];
  [box setMessageText:ns_string(title)];
  [box setInformativeText:ns_string(message)];
  [NSApp activateIgnoringOtherApps:YES];
  [box runModal];
}

void MacShell::abort_modal() { [NSApp abortModal]; }

void MacShell::run_in_background(std::function<void()> work, std::function<void()> done) {
  // The work may wait on the user (a consent prompt); the main queue is
  // drained by the main run loop, also while an alert runs its modal loop.
  MacShell* shell = this;
  dispatch_async(dispatch_get_global_queue(QOS_CLASS_UTILITY, 0), ^{
    guarded([&] { work(); });
    dispatch_async(dispatch_get_main_queue(), ^{
      guarded_in_shell(shell, [&] { done(); });
    });
  });
}

void MacShell::call_after(double seconds, std::function<void()> task) {
  MacShell* shell = this;
  auto held = std::make_shared<std::function<void()>>(std::move(task));
  const auto delay = static_cast<int64_t>(seconds * static_cast<double>(NSEC_PER_SEC));
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delay), dispatch_get_main_queue(), ^{
    guarded_in_shell(shell, [&] { (*held)(); });
  });
}

void MacShell::post_to_main(std::function<void()> task) {
  // From any thread: a block of the main run loop in its common modes, run
  // also inside an alert's modal loop. Not the main dispatch queue: it runs
  // one block at a time, so an alert shown from a task posted there (the
  // explanation that follows a command's answer) would hold back every later
  // task, the next command's answer included, until it is dismissed. The run
  // loop's blocks nest.
  MacShell* shell = this;
  auto held = std::make_shared<std::function<void()>>(std::move(task));
  CFRunLoopRef main_loop = CFRunLoopGetMain();
  CFRunLoopPerformBlock(main_loop, kCFRunLoopCommonModes, ^{
    guarded_in_shell(shell, [&] { (*held)(); });
  });
  CFRunLoopWakeUp(main_loop);
}

bool MacShell::open_menu() {
  // Behind the notch, or pushed out by other items, the status item is not on
  // screen and a click would open nothing the user could see.
  NSStatusItem* item = _state->status_item;
  NSStatusBarButton* button = [item button];
  NSWindow* window = [button window];
  if (item == nil || button == nil || window == nil || ![item isVisible]) return false;
  if (([window occlusionState] & NSWindowOcclusionStateVisible) == 0) return false;
  [button performClick:nil];
  return true;
}

void MacShell::run() { [NSApp run]; }

void MacShell::quit() { [NSApp terminate:nil]; }

}  // namespace tarnwick::macos
