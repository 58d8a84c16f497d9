#pragma once
// The Accessibility trust functions of ApplicationServices, loaded at run time.

#include "platform/accessibility.h"

namespace tarnwick::macos {

/// Loads ApplicationServices by absolute path and makes NSDictionary options.
class MacAccessibility final : public AccessibilityApi {
 public:
  std::unique_ptr<AccessibilityLibrary> load(const std::string& path) override;
  std::shared_ptr<TrustOptions> make_options(bool prompt) override;
  bool has_permission_records() const override { return true; }
};

}  // namespace tarnwick::macos
