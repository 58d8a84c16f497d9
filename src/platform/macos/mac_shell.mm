#include "platform/macos/mac_shell.h"

#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>

#include <exception>
#include <vector>

#include "logger.h"

using tarnwick::MenuItem;
using tarnwick::MenuItemPtr;

namespace {

NSString* ns_string(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

// Runs a callback of the core and reports an error that escapes it, so that
// the event loop goes on.
template <typename F>
void guarded(F&& body) {
  try {
    body();
  } catch (const std::exception& error) {
    tarnwick::setup_logger().error(std::string("Unhandled error: ") + error.what());
  }
}

}  // namespace

// Target of every menu item: forwards the choice to the core's item.
@interface TarnwickMenuTarget : NSObject {
 @public
  std::vector<MenuItemPtr> items;
}
- (void)chooseItem:(NSMenuItem*)sender;
@end

@implementation TarnwickMenuTarget
- (void)chooseItem:(NSMenuItem*)sender {
  const NSInteger index = [sender tag];
  if (index < 0 || static_cast<size_t>(index) >= items.size()) return;
  MenuItemPtr item = items[static_cast<size_t>(index)];
  guarded([&] { item->choose(); });
}
@end

// Target of the repeating timer.
@interface TarnwickTimerTarget : NSObject {
 @public
  std::function<void()> callback;
}
- (void)fire:(NSTimer*)timer;
@end

@implementation TarnwickTimerTarget
- (void)fire:(NSTimer*)timer {
  (void)timer;
  guarded([&] {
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
};

namespace {

class MacTimer final : public RepeatingTimer {
 public:
  MacTimer(double interval, std::function<void()> callback) : _interval(interval) {
    _target = [[TarnwickTimerTarget alloc] init];
    _target->callback = std::move(callback);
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
  _state->status_item = [[NSStatusBar systemStatusBar] statusItemWithLength:NSVariableStatusItemLength];
  _state->target = [[TarnwickMenuTarget alloc] init];
  set_icon(options.icon);
  // The application name is not shown anywhere by a status item; nothing to do with it.
}

void MacShell::set_icon(const std::string& path) {
  NSImage* image = [[NSImage alloc] initWithContentsOfFile:ns_string(path)];
  [image setTemplate:_state->template_icon ? YES : NO];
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
  return std::make_unique<MacTimer>(interval_seconds, std::move(callback));
}

int MacShell::alert(const std::string& title, const std::string& message, const std::string& ok,
                    const std::string& cancel) {
  NSAlert* box = [[NSAlert alloc] init];
  [box setMessageText:ns_string(title)];
  [box setInformativeText:ns_string(message)];
  [box addButtonWithTitle:ns_string(ok)];
  [box addButtonWithTitle:ns_string(cancel)];
  [NSApp activateIgnoringOtherApps:YES];
  const NSModalResponse response = [box runModal];
  return response == NSAlertFirstButtonReturn ? 1 : static_cast<int>(response);
}

int MacShell::alert(const std::string& title, const std::string& message) {
  NSAlert* box = [[NSAlert alloc] init];
  [box setMessageText:ns_string(title)];
  [box setInformativeText:ns_string(message)];
  [NSApp activateIgnoringOtherApps:YES];
  const NSModalResponse response = [box runModal];
  return response == NSAlertFirstButtonReturn ? 1 : static_cast<int>(response);
}

void MacShell::abort_modal() { [NSApp abortModal]; }

void MacShell::notify(const std::string& title, const std::string& subtitle, const std::string& message) {
  UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  [content setTitle:ns_string(title)];
  [content setSubtitle:ns_string(subtitle)];
  [content setBody:ns_string(message)];
  UNNotificationRequest* request =
      [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString] content:content trigger:nil];
  [center requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionSound)
                        completionHandler:^(BOOL granted, NSError* error) {
                          (void)error;
                          if (granted) [center addNotificationRequest:request withCompletionHandler:nil];
                        }];
}

void MacShell::run() { [NSApp run]; }

void MacShell::quit() { [NSApp terminate:nil]; }

}  // namespace tarnwick::macos
