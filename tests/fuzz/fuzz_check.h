#pragma once
// What every fuzz target shares: a failed expectation ends the run as a crash,
// so libFuzzer keeps the input that shows it.

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarnwick::fuzz {

/// Aborts with `what` when `holds` is false.
inline void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

/// The fuzzer's bytes as text.
inline std::string_view as_text(const unsigned char* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tarnwick::fuzz
