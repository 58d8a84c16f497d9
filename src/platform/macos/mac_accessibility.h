#pragma once
// The Accessibility trust functions of ApplicationServices, loaded at run time.

#include "platform/accessibility.h"

namespace tarnwick::macos {

/// Loads ApplicationServices by absolute path once and asks it afresh for every question; no answer is kept.
class MacAccessibility final : public AccessibilityFacility {
 public:
  /// AXIsProcessTrustedWithOptions with an options dictionary holding the prompt flag.
  bool trusted_with_options(bool prompt) override;
  /// AXIsProcessTrusted.
  bool trusted() override;
  bool has_permission_records() const override { return true; }
};

}  // namespace tarnwick::macos
