#include "platform/macos/mac_about_window.h"

#import <AppKit/AppKit.h>

#include <vector>

namespace tarnwick::macos {
namespace {

NSString* ns_string(const std::string& text) { return [NSString stringWithUTF8String:text.c_str()]; }

class MacAboutWindow final : public AboutWindow {
 public:
  explicit MacAboutWindow(NSWindow* window) : _window(window) {}
  void show() override {
    [_window center];
    [_window makeKeyAndOrderFront:nil];
    [NSApp activateIgnoringOtherApps:YES];
  }

 private:
  NSWindow* _window;
};

NSTextField* make_label(const AboutLabelLayout& layout, double view_width) {
  // A wrapping label: a text wider than its span (the description at 13 pt)
  // goes on to a second line inside the margins instead of being clipped.
  NSTextField* label = [NSTextField wrappingLabelWithString:ns_string(layout.text)];
  [label setSelectable:NO];
  [label setPreferredMaxLayoutWidth:view_width - 2 * layout.side_inset];
  [label setFont:layout.bold ? [NSFont boldSystemFontOfSize:layout.font_size] : [NSFont systemFontOfSize:layout.font_size]];
  // The named constant is right on every architecture (its raw value differs
  // between arm64 and x86_64).
  [label setAlignment:NSTextAlignmentCenter];
  [label setTranslatesAutoresizingMaskIntoConstraints:NO];
  return label;
}

void pin_horizontal(NSTextField* label, NSView* view, double inset) {
  [[[label leadingAnchor] constraintEqualToAnchor:[view leadingAnchor] constant:inset] setActive:YES];
  [[[label trailingAnchor] constraintEqualToAnchor:[view trailingAnchor] constant:-inset] setActive:YES];
}

NSView* build_about_view(const AboutWindowLayout& layout) {
  NSView* view = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, layout.width, layout.height)];
  std::vector<NSTextField*> labels;
  for (const AboutLabelLayout& label_layout : layout.labels) labels.push_back(make_label(label_layout, layout.width));
  for (size_t i = 0; i < labels.size(); ++i) {
    if (layout.labels[i].secondary) [labels[i] setTextColor:[NSColor secondaryLabelColor]];
  }
  for (NSTextField* label : labels) [view addSubview:label];
  NSTextField* previous = nil;
  for (size_t i = 0; i < labels.size(); ++i) {
    const AboutLabelLayout& label_layout = layout.labels[i];
    NSTextField* label = labels[i];
    if (label_layout.from_bottom) {
      [[[label bottomAnchor] constraintEqualToAnchor:[view bottomAnchor] constant:-label_layout.offset] setActive:YES];
    } else {
      NSLayoutYAxisAnchor* above = previous == nil ? [view topAnchor] : [previous bottomAnchor];
      [[[label topAnchor] constraintEqualToAnchor:above constant:label_layout.offset] setActive:YES];
      previous = label;
    }
    pin_horizontal(label, view, label_layout.side_inset);
  }
  return view;
}

}  // namespace

std::unique_ptr<AboutWindow> MacAboutWindowFactory::make(const AboutWindowLayout& layout) {
  NSView* view = build_about_view(layout);
  NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, layout.width, layout.height)
                                                 styleMask:(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable)
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setTitle:ns_string(layout.title)];
  [window setContentView:view];
  [window setReleasedWhenClosed:NO];
  [window setLevel:NSFloatingWindowLevel];
  [window setContentSize:[view frame].size];
  return std::make_unique<MacAboutWindow>(window);
}

}  // namespace tarnwick::macos
