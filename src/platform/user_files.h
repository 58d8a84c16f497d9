#pragma once
// The user's own files: where the home directory is, reading a file whole, and
// replacing a file whole so that a failed or interrupted write never leaves it
// empty, half written or beside a pile of temporary files.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

/// HOME when it is an absolute path, otherwise the account's home directory when
/// that is absolute; nothing when neither gives one (a relative HOME counts as unset).
std::optional<std::filesystem::path> home_directory();

/// Writes all of `text` to `fd` through partial writes and interruptions; false with errno set on failure.
bool write_all(int fd, std::string_view text);

/// Appends what `fd` holds up to its end to `out`, through interruptions; false with
/// errno set on a read error, or with errno EFBIG once more than `limit` bytes were read.
bool read_all(int fd, std::string& out, std::size_t limit);

/// The whole content of the file; throws std::filesystem::filesystem_error naming
/// "Cannot read the <what>" and the path.
std::string read_file(const std::filesystem::path& path, std::string_view what);

/// Where a write to `path` lands: the path with every symbolic link on its last
/// component followed (a link is kept and its target rewritten).
std::filesystem::path write_target(const std::filesystem::path& path);

/// Replaces the content of the file `path` names with `text`, atomically: a
/// nameless temporary file (a named one where the file system has none) in the
/// target's own folder is written, synced and renamed over the target. A symbolic
/// link stays a link and its target is replaced; an existing file keeps its mode,
/// a new one gets 0666 less the umask. Where no temporary file can be made beside
/// the target but the target itself is writable, it is rewritten in place. Stale
/// temporary files of earlier, interrupted replacements are removed first. Throws
/// std::filesystem::filesystem_error naming `what` and the path; no temporary
/// file stays behind.
void replace_file(const std::filesystem::path& path, std::string_view text, std::string_view what);

/// Removes temporary files that replace_file left beside `path`'s target when its
/// process was killed mid-write (files of processes still running are kept). Best effort.
void remove_stale_temporaries(const std::filesystem::path& path);

}  // namespace tarnwick
