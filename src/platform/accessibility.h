#pragma once
// The Accessibility facility: loading the library that answers whether the
// process is trusted, its two trust functions and the trust-check options.

#include <cstdint>
#include <memory>
#include <string>

namespace tarnwick {

/// The trust-check options dictionary: one entry, the prompt flag.
class TrustOptions {
 public:
  virtual ~TrustOptions() = default;
  /// Whether the system prompt is asked for.
  virtual bool prompt() const = 0;
  /// The raw reference handed to the trust function.
  virtual const void* cf_ptr() const = 0;
};

/// A loaded Accessibility library.
class AccessibilityLibrary {
 public:
  virtual ~AccessibilityLibrary() = default;
  /// The options form of the trust question; throws when the function is missing or cannot be called.
  virtual std::uint8_t is_process_trusted_with_options(const void* options) = 0;
  /// The plain trust question; throws when the function is missing or cannot be called.
  virtual std::uint8_t is_process_trusted() = 0;
};

/// Loads the library and makes options.
class AccessibilityApi {
 public:
  virtual ~AccessibilityApi() = default;
  /// Loads the library at this absolute path; throws std::runtime_error when it is missing or cannot load.
  virtual std::unique_ptr<AccessibilityLibrary> load(const std::string& path) = 0;
  /// New trust-check options with the prompt flag.
  virtual std::shared_ptr<TrustOptions> make_options(bool prompt) = 0;
  /// Whether the system keeps permission records that a reset tool can clear (and a settings pane to open).
  virtual bool has_permission_records() const = 0;
};

}  // namespace tarnwick
