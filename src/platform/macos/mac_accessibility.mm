#include "platform/macos/mac_accessibility.h"

#import <Foundation/Foundation.h>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace tarnwick::macos {
namespace {

/// The library, by absolute path (no library search is consulted).
constexpr const char* LIBRARY_PATH = "/System/Library/Frameworks/ApplicationServices.framework/ApplicationServices";

/// The key of the one trust-check option, the prompt flag.
NSString* const PROMPT_KEY = @"AXTrustedCheckOptionPrompt";

using TrustedWithOptions = unsigned char (*)(const void*);
using Trusted = unsigned char (*)();

/// ApplicationServices, loaded on the first question and kept for the life of
/// the process (the program links it anyway): a question is then two calls,
/// not a library search. The answers are never kept.
class LoadedLibrary {
 public:
  LoadedLibrary() : _handle(loaded()) {
    if (_handle == nullptr) throw std::runtime_error("ApplicationServices missing");
  }

  /// The named function's address; throws when the library lacks it.
  void* symbol(const char* name) {
    void* address = dlsym(_handle, name);
    if (address == nullptr) throw std::runtime_error(std::string(name) + " missing");
    return address;
  }

 private:
  static void* loaded() {
    static void* const handle = dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
  }
  void* _handle;
};

}  // namespace

// Both functions answer a Boolean, one unsigned byte: any value but 0 means trusted.
bool MacAccessibility::trusted_with_options(bool prompt) {
  LoadedLibrary library;
  auto function = reinterpret_cast<TrustedWithOptions>(library.symbol("AXIsProcessTrustedWithOptions"));
  NSDictionary* options = [NSDictionary dictionaryWithObject:[NSNumber numberWithBool:prompt ? YES : NO]
                                                      forKey:PROMPT_KEY];
  // NSDictionary and CFDictionaryRef are toll-free bridged.
  return function((__bridge const void*)options) != 0;
}

bool MacAccessibility::trusted() {
  LoadedLibrary library;
  auto function = reinterpret_cast<Trusted>(library.symbol("AXIsProcessTrusted"));
  return function() != 0;
}

}  // namespace tarnwick::macos
