// The developer tool that raises the version number in docs/version.txt:
// reads the file, raises the major, minor or patch number, writes it back
// atomically and prints the new version.

#include "version_bump.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <utility>

namespace tarnwick::version_bump {
namespace {

constexpr std::string_view PROGRAM = "version_bump";
constexpr std::uint64_t LARGEST = std::numeric_limits<std::uint64_t>::max();

// ---- UTF-8 ----------------------------------------------------------------

/// A decoded code point and the number of bytes it took.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;
};

/// Where a byte sequence stops being UTF-8: how many bytes of it were still
/// acceptable, and why it failed.
struct DecodeFault {
  std::size_t valid_bytes = 0;
  const char* reason = "";
};

unsigned byte_at(std::string_view text, std::size_t pos) { return static_cast<unsigned char>(text[pos]); }

/// Decodes one strict UTF-8 sequence at `pos` (no overlong forms, no surrogates,
/// nothing above U+10FFFF); gives the fault when the bytes there are not one.
std::optional<CodePoint> decode_at(std::string_view text, std::size_t pos, DecodeFault* fault = nullptr) {
  const unsigned lead = byte_at(text, pos);
  if (lead < 0x80) return CodePoint{lead, 1};
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2; value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3; value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4; value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    if (fault) *fault = {1, "invalid start byte"};
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) {
      if (fault) *fault = {i, "unexpected end of data"};
      return std::nullopt;
    }
    const unsigned byte = byte_at(text, pos + i);
    const unsigned lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
    if (byte < lo || byte > hi) {
      if (fault) *fault = {i, "invalid continuation byte"};
      return std::nullopt;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  return CodePoint{value, length};
}

/// The decoder's message for the first fault in `bytes`, or nothing when all is UTF-8.
std::optional<std::string> utf8_fault(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    DecodeFault fault;
    if (auto cp = decode_at(bytes, pos, &fault)) {
      pos += cp->length;
      continue;
    }
    char where[96];
    if (fault.valid_bytes == 1) {
      std::snprintf(where, sizeof where, "byte 0x%02x in position %zu", byte_at(bytes, pos), pos);
    } else {
      std::snprintf(where, sizeof where, "bytes in position %zu-%zu", pos, pos + fault.valid_bytes - 1);
    }
    return "'utf-8' codec can't decode " + std::string(where) + ": " + fault.reason;
  }
  return std::nullopt;
}

/// White space as Unicode's trimming rules see it: the ASCII controls \t \n \v \f \r,
/// the information separators U+001C-001F, the spaces and the line/paragraph separators.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

/// Whether a non-ASCII code point is shown as itself in a quoted literal. Controls,
/// format characters, separators other than the plain space, private-use and
/// non-characters are escaped instead.
bool is_printable(char32_t c) {
  if (c <= 0x9F) return false;  // C1 controls (ASCII is handled by the caller)
  if (is_white_space(c)) return false;
  constexpr std::array<std::pair<char32_t, char32_t>, 20> hidden{{
      {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD},
      {0x070F, 0x070F}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x202A, 0x202E},
      {0x2060, 0x2064}, {0x2066, 0x206F}, {0xE000, 0xF8FF}, {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x110BD, 0x110BD}, {0x1D173, 0x1D17A},
      {0xE0001, 0xE0001}, {0xE0020, 0xE007F}, {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
  }};
  for (const auto& [first, last] : hidden) {
    if (c >= first && c <= last) return false;
  }
  return (c & 0xFFFE) != 0xFFFE;  // U+xFFFE and U+xFFFF are non-characters
}

std::string hex_escape(char prefix, unsigned long value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\%c%0*lx", prefix, digits, value);
  return buffer;
}

// ---- files -----------------------------------------------------------------

/// The operating system's message for `error` on `path`, as "[Errno 2] No such file or directory: 'x'".
std::string os_message(int error, const std::filesystem::path& path) {
  return "[Errno " + std::to_string(error) + "] " + std::strerror(error) + ": " + quoted_literal(path.string());
}

/// Closes `fd` on every way out of a scope.
class FdCloser {
 public:
  explicit FdCloser(int fd) : _fd(fd) {}
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  ~FdCloser() {
    if (_fd >= 0) ::close(_fd);
  }
  /// Closes now and gives close()'s result; the destructor then does nothing.
  int close_now() {
    const int result = ::close(_fd);
    _fd = -1;
    return result;
  }

 private:
  int _fd;
};

/// Writes all of `data` to `fd`, through partial writes and interruptions; false with errno set on failure.
bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

/// The file the path finally names: a symbolic link is followed, so the link
/// stays a link and its target gets the new content.
std::filesystem::path write_target(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    auto resolved = std::filesystem::canonical(path, error);
    if (!error) return resolved;
  }
  return path;
}

/// Creates a fresh temporary file beside `target`; gives its descriptor and path, or -1 with errno set.
std::pair<int, std::filesystem::path> create_temporary_beside(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string stem = "." + target.filename().string() + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = folder / (stem + std::to_string(attempt) + ".tmp");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) return {-1, {}};
  }
  errno = EEXIST;
  return {-1, {}};
}

// ---- command line ------------------------------------------------------------

enum OptionId : int { OPT_HELP = 'h', OPT_FILE = 256, OPT_DRY_RUN, OPT_MAJOR, OPT_MINOR, OPT_PATCH };

constexpr std::array<option, 7> LONG_OPTIONS{{
    {"file", required_argument, nullptr, OPT_FILE},
    {"dry-run", no_argument, nullptr, OPT_DRY_RUN},
    {"major", no_argument, nullptr, OPT_MAJOR},
    {"minor", no_argument, nullptr, OPT_MINOR},
    {"patch", no_argument, nullptr, OPT_PATCH},
    {"help", no_argument, nullptr, OPT_HELP},
    {nullptr, 0, nullptr, 0},
}};

std::string long_name(int id) {
  for (const option& entry : LONG_OPTIONS) {
    if (entry.name && entry.val == id) return std::string("--") + entry.name;
  }
  return "?";
}

/// The message for an option that the parser refused: ambiguous, unknown, or given a value it takes none of.
std::string refused_option_message(const std::string& element, int optopt_value) {
  if (optopt_value != 0) {
    if (element.rfind("--", 0) == 0) return "option " + long_name(optopt_value) + " takes no value: " + element;
    return "unrecognized option: -" + std::string(1, static_cast<char>(optopt_value));
  }
  const std::string name = element.substr(0, element.find('='));
  std::string matches;
  int count = 0;
  for (const option& entry : LONG_OPTIONS) {
    if (entry.name && name.size() > 2 && std::string_view(entry.name).starts_with(name.substr(2))) {
      matches += (count++ ? ", --" : "--") + std::string(entry.name);
    }
  }
  if (count > 1) return "ambiguous option: " + name + " could match " + matches;
  return "unrecognized option: " + element;
}

}  // namespace

// ---- text --------------------------------------------------------------------

std::string quoted_literal(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto cp = decode_at(text, pos);
    if (!cp) {  // a byte that is not UTF-8: shown by its value
      out += hex_escape('x', byte_at(text, pos), 2);
      ++pos;
      continue;
    }
    const char32_t c = cp->value;
    if (c == static_cast<char32_t>(quote) || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      out += hex_escape('x', c, 2);
    } else if (c < 0x80 || is_printable(c)) {
      out += text.substr(pos, cp->length);
    } else if (c <= 0xFF) {
      out += hex_escape('x', c, 2);
    } else if (c <= 0xFFFF) {
      out += hex_escape('u', c, 4);
    } else {
      out += hex_escape('U', c, 8);
    }
    pos += cp->length;
  }
  out += quote;
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const auto cp = decode_at(text, 0);
    if (!cp || !is_white_space(cp->value)) break;
    text.remove_prefix(cp->length);
  }
  while (!text.empty()) {
    std::size_t start = text.size() - 1;  // back up over continuation bytes to the lead byte
    while (start > 0 && text.size() - start < 4 && (byte_at(text, start) & 0xC0) == 0x80) --start;
    const auto cp = decode_at(text, start);
    if (!cp || start + cp->length != text.size() || !is_white_space(cp->value)) break;
    text.remove_suffix(cp->length);
  }
  return text;
}

// ---- version -----------------------------------------------------------------

VersionNumbers parse_semver(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  const auto malformed = [&] {
    return VersionError("VERSION must be MAJOR.MINOR.PATCH, got: " + quoted_literal(text));
  };
  std::array<std::uint64_t, 3> numbers{};
  std::size_t piece_start = 0;
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    const std::size_t dot = trimmed.find('.', piece_start);
    const bool last = index + 1 == numbers.size();
    if (last != (dot == std::string_view::npos)) throw malformed();
    const std::string_view piece = trimmed.substr(piece_start, last ? std::string_view::npos : dot - piece_start);
    if (piece.empty()) throw malformed();
    std::uint64_t value = 0;
    for (const char digit : piece) {
      if (digit < '0' || digit > '9') throw malformed();
      const auto d = static_cast<std::uint64_t>(digit - '0');
      if (value > (LARGEST - d) / 10) {
        throw VersionError("VERSION number too large (the largest is " + std::to_string(LARGEST) +
                           "), got: " + quoted_literal(text));
      }
      value = value * 10 + d;
    }
    numbers[index] = value;
    piece_start = dot + 1;
  }
  return {numbers[0], numbers[1], numbers[2]};
}

std::string bumped_version(std::string_view version, std::string_view level) {
  const VersionNumbers v = parse_semver(version);
  const auto raised = [](std::uint64_t number, std::string_view which) {
    if (number == LARGEST) {
      throw VersionError("Cannot raise the " + std::string(which) + " number past " + std::to_string(LARGEST));
    }
    return std::to_string(number + 1);
  };
  if (level == "major") return raised(v.major, level) + ".0.0";
  if (level == "minor") return std::to_string(v.major) + "." + raised(v.minor, level) + ".0";
  if (level == "patch") return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + raised(v.patch, level);
  throw VersionError("Unknown bump level: " + std::string(level));
}

std::string read_version(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError(os_message(errno, path));
  FdCloser closer(fd);
  std::string content;
  std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(os_message(errno, path));
    }
    if (got == 0) break;
    content.append(buffer.data(), static_cast<std::size_t>(got));
  }
  if (auto fault = utf8_fault(content)) throw FileError(*fault);
  return std::string(trim_white_space(content));
}

void write_version(const std::filesystem::path& path, std::string_view version) {
  // The new content goes to a temporary file in the same folder, which then
  // replaces the version file in one rename: a failed write never leaves the
  // version file empty or half written.
  const std::filesystem::path target = write_target(path);
  auto [fd, temporary] = create_temporary_beside(target);
  if (fd < 0) throw FileError(os_message(errno, path));
  FdCloser closer(fd);
  const auto fail = [&, temp = temporary](int error) {
    ::unlink(temp.c_str());
    return FileError(os_message(error, path));
  };
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0) throw fail(errno);
  const std::string content = std::string(version) + "\n";
  if (!write_all(fd, content) || ::fsync(fd) != 0) throw fail(errno);
  if (closer.close_now() != 0) throw fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) throw fail(errno);
  // Make the rename itself durable; a folder that cannot be synced changes nothing above.
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
}

// ---- command line ------------------------------------------------------------

std::string usage_text() {
  return "usage: " + std::string(PROGRAM) + " [-h] [--file PATH] [--dry-run] [--major | --minor | --patch]\n";
}

std::string help_text() {
  return usage_text() +
         "\n"
         "Raise the version number stored in the version file and print the new version.\n"
         "\n"
         "options:\n"
         "  -h, --help   show this help message and exit\n"
         "  --file PATH  version file to read and write (default: " + std::string(DEFAULT_PATH) + ")\n"
         "  --dry-run    print the new version without writing the file\n"
         "  --major      raise the major number; minor and patch become 0\n"
         "  --minor      raise the minor number; patch becomes 0\n"
         "  --patch      raise the patch number (the default)\n"
         "\n"
         "Long options may be shortened to any unambiguous leading part.\n";
}

ParsedArgs parse_args(const std::vector<std::string>& args) {
  // getopt_long wants a mutable, null-terminated argv whose first entry is the program name.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back(PROGRAM);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(storage.size());

  ParsedArgs parsed;
  optind = 0;  // a full re-initialisation, so the parser can run again in one process
  opterr = 0;  // the messages below replace the parser's own
  for (;;) {
    const int id = getopt_long(argc, argv.data(), ":h", LONG_OPTIONS.data(), nullptr);
    if (id == -1) break;
    switch (id) {
      case OPT_HELP: parsed.help = true; return parsed;
      case OPT_FILE: parsed.file = optarg; break;
      case OPT_DRY_RUN: parsed.dry_run = true; break;
      case OPT_MAJOR: parsed.major = true; break;
      case OPT_MINOR: parsed.minor = true; break;
      case OPT_PATCH: parsed.patch = true; break;
      case ':': throw UsageError("option " + long_name(optopt) + " expects a path");
      default: {
        const int index = optind - 1;
        const std::string element = index >= 1 && index < argc ? argv[static_cast<std::size_t>(index)] : "";
        throw UsageError(refused_option_message(element, optopt));
      }
    }
  }
  if (optind < argc) {
    std::string extra;
    for (int i = optind; i < argc; ++i) extra += (i > optind ? " " : "") + std::string(argv[static_cast<std::size_t>(i)]);
    throw UsageError("unrecognized arguments: " + extra);
  }
  if (int(parsed.major) + int(parsed.minor) + int(parsed.patch) > 1) {
    throw UsageError("only one of --major, --minor and --patch may be given");
  }
  return parsed;
}

std::string bump_level_from_args(const ParsedArgs& args) {
  if (args.major) return "major";
  if (args.minor) return "minor";
  return "patch";
}

int run(const std::vector<std::string>& args) {
  ParsedArgs parsed;
  try {
    parsed = parse_args(args);
  } catch (const UsageError& error) {
    std::cerr << usage_text() << PROGRAM << ": error: " << error.what() << "\n";
    return 2;
  }
  if (parsed.help) {
    std::cout << help_text() << std::flush;
    return 0;
  }
  std::string version;
  try {
    const std::string level = bump_level_from_args(parsed);
    version = bumped_version(read_version(parsed.file), level);
    if (!parsed.dry_run) write_version(parsed.file, version);
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  std::cout << version << "\n" << std::flush;
  return 0;
}

}  // namespace tarnwick::version_bump

#ifndef TARNWICK_VERSION_BUMP_NO_MAIN
int main(int argc, char** argv) {
  return tarnwick::version_bump::run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
