#pragma once
// The user's own files: where the home directory is, and replacing a file
// whole so that a failed write never leaves it empty or half written.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tarnwick {

/// HOME when it is set and not empty, otherwise the account's home directory;
/// throws std::runtime_error when there is none.
std::filesystem::path home_directory();

/// Replaces the file's content with text: writes a temporary file in the same
/// folder, syncs it and renames it over the file. The new file gets `mode`
/// when given (0600 otherwise). Throws std::filesystem::filesystem_error
/// naming `what` and the path; no temporary file stays behind.
void replace_file(const std::filesystem::path& path, std::string_view text, std::string_view what,
                  std::optional<unsigned> mode = std::nullopt);

}  // namespace tarnwick
