#include "platform/macos/mac_accessibility.h"

#import <Foundation/Foundation.h>

#include <dlfcn.h>

#include <stdexcept>

namespace tarnwick::macos {
namespace {

using TrustedWithOptions = unsigned char (*)(const void*);
using Trusted = unsigned char (*)();

class LoadedLibrary final : public AccessibilityLibrary {
 public:
  explicit LoadedLibrary(void* handle) : _handle(handle) {}
  ~LoadedLibrary() override { dlclose(_handle); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  std::uint8_t is_process_trusted_with_options(const void* options) override {
    auto function = reinterpret_cast<TrustedWithOptions>(symbol("AXIsProcessTrustedWithOptions"));
    return function(options);
  }
  std::uint8_t is_process_trusted() override {
    auto function = reinterpret_cast<Trusted>(symbol("AXIsProcessTrusted"));
    return function();
  }

 private:
  void* symbol(const char* name) {
    void* address = dlsym(_handle, name);
    if (address == nullptr) throw std::runtime_error(std::string(name) + " missing");
    return address;
  }
  void* _handle;
};

class DictionaryOptions final : public TrustOptions {
 public:
  explicit DictionaryOptions(bool prompt)
      : _prompt(prompt),
        _dictionary([NSDictionary dictionaryWithObject:[NSNumber numberWithBool:prompt ? YES : NO]
                                                forKey:@"AXTrustedCheckOptionPrompt"]) {}
  bool prompt() const override { return _prompt; }
  // NSDictionary and CFDictionaryRef are toll-free bridged.
  const void* cf_ptr() const override { return (__bridge const void*)_dictionary; }

 private:
  bool _prompt;
  NSDictionary* _dictionary;
};

}  // namespace

std::unique_ptr<AccessibilityLibrary> MacAccessibility::load(const std::string& path) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw std::runtime_error("ApplicationServices missing");
  return std::make_unique<LoadedLibrary>(handle);
}

std::shared_ptr<TrustOptions> MacAccessibility::make_options(bool prompt) {
  return std::make_shared<DictionaryOptions>(prompt);
}

}  // namespace tarnwick::macos
