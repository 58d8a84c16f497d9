#pragma once
// The About window on AppKit.

#include "platform/about_window_factory.h"

namespace tarnwick::macos {

/// Builds the About window as an NSWindow with four centred NSTextField labels.
class MacAboutWindowFactory final : public AboutWindowFactory {
 public:
  std::unique_ptr<AboutWindow> make(const AboutWindowLayout& layout) override;
};

}  // namespace tarnwick::macos
