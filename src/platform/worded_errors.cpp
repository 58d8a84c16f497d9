#include "platform/worded_errors.h"

namespace tarnwick {

namespace {
constexpr std::string_view LIBRARY_PREFIX = "filesystem error: ";
}

std::string without_library_prefix(std::string_view text) {
  if (text.starts_with(LIBRARY_PREFIX)) text.remove_prefix(LIBRARY_PREFIX.size());
  return std::string(text);
}

std::string error_notice(const std::exception& error) {
  if (const auto* noticed = dynamic_cast<const NoticedError*>(&error)) return noticed->notice();
  return without_library_prefix(error.what());
}

}  // namespace tarnwick
