#pragma once
// The developer tool that raises the version number stored in docs/version.txt.
// It is a program of its own: nothing of the application links it, and of the
// application's code it links only the small file and text library
// (tarnwick_files). These declarations let the tests call its parts.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifndef TARNWICK_PROJECT_ROOT
#error "TARNWICK_PROJECT_ROOT must name the project root (the directory that holds src)"
#endif

namespace tarnwick::version_bump {

/// The version file under the project root, fixed when the tool is built.
inline constexpr std::string_view DEFAULT_PATH = TARNWICK_PROJECT_ROOT "/docs/version.txt";

/// A version text that is not MAJOR.MINOR.PATCH, a number out of range, or an unknown level.
class VersionError : public std::runtime_error {
 public:
  /// An error whose what() is exactly `message`.
  explicit VersionError(const std::string& message) : std::runtime_error(message) {}
};

/// The version file could not be read, decoded or written.
class FileError : public std::runtime_error {
 public:
  /// An error whose what() is exactly `message`.
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

/// A bad command line: unknown or ambiguous option, missing path (also "--file" followed by
/// another option), positional argument, clashing levels.
class UsageError : public std::runtime_error {
 public:
  /// An error whose what() is exactly `message`.
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

/// The three numbers of a version text.
struct VersionNumbers {
  std::uint64_t major = 0;  ///< MAJOR
  std::uint64_t minor = 0;  ///< MINOR
  std::uint64_t patch = 0;  ///< PATCH
  /// Equal when all three numbers are equal.
  friend bool operator==(const VersionNumbers&, const VersionNumbers&) = default;
};

/// The command line after parsing.
struct ParsedArgs {
  std::string file = std::string(DEFAULT_PATH);  ///< the version file to read and write
  bool dry_run = false;                          ///< print the new version but do not write it
  bool major = false;                            ///< "--major" was given
  bool minor = false;                            ///< "--minor" was given
  bool patch = false;                            ///< "--patch" was given
  bool help = false;                             ///< "-h"/"--help" was given; nothing else counts then
};

/// `text` in single quotes, plain printable ASCII as it is; a backslash escape for the
/// backslash and the single quote, \t \n \r, \xHH for other controls and for bytes that are
/// not UTF-8, and \uXXXX or \UXXXXXXXX for every character outside ASCII.
std::string quoted_literal(std::string_view text);

/// The three numbers of a version text; throws VersionError naming `text` when it is not one.
VersionNumbers parse_semver(std::string_view text);

/// The version text raised by `level` ("major", "minor" or "patch"); throws VersionError.
std::string bumped_version(std::string_view version, std::string_view level);

/// The file's whole content, checked as UTF-8 and trimmed; throws FileError.
std::string read_version(const std::filesystem::path& path);

/// Replaces the file's content with `version` and one line feed, atomically; throws FileError.
void write_version(const std::filesystem::path& path, std::string_view version);

/// Parses the arguments that follow the program name; throws UsageError.
ParsedArgs parse_args(const std::vector<std::string>& args);

/// The bump level the parsed options ask for: "major", "minor" or (by default) "patch".
std::string bump_level_from_args(const ParsedArgs& args);

/// The usage line, followed by a line feed.
std::string usage_text();

/// The usage line, a description and the list of options.
std::string help_text();

/// Runs the tool on the arguments that follow the program name; gives the exit status
/// (0 success, 1 file or version error, 2 usage error).
int run(const std::vector<std::string>& args);

}  // namespace tarnwick::version_bump
