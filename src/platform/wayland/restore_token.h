#pragma once
// The RemoteDesktop portal's restore token, kept so that the user's consent
// holds across restarts: a file of the user's own, mode 0600, replaced
// atomically. A token file that is not exactly that (another owner, open to
// others, a link, too long, not a token) is ignored, never trusted.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::wayland {

/// The token file's name inside Tarnwick's config folder.
inline constexpr char RESTORE_TOKEN_FILE[] = "remote-desktop-token";

/// Whether text has a token's form: 1 to 128 letters, digits, '-' or '_' (the portal hands out UUIDs).
bool is_restore_token(std::string_view text);

/// The token kept at path; nothing when the file is missing or is not a regular file of this
/// user's, closed to others, holding one token. Never throws.
std::optional<std::string> read_restore_token(const std::filesystem::path& path);

/// Keeps token at path with mode 0600, replacing any earlier file in one step (a file written
/// beside it, then renamed); makes a missing folder with mode 0700. Throws std::runtime_error.
void write_restore_token(const std::filesystem::path& path, const std::string& token);

/// Removes the token file, if any. Never throws.
void forget_restore_token(const std::filesystem::path& path);

}  // namespace tarnwick::wayland
