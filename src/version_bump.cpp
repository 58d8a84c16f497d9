// The developer tool that raises the version number in docs/version.txt:
// reads the file, raises the major, minor or patch number, writes it back
// atomically and prints the new version.

#include "version_bump.h"

#include <getopt.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <limits>
#include <utility>

#include "platform/user_files.h"
#include "utf8.h"

namespace tarnwick::version_bump {
namespace {

constexpr std::string_view PROGRAM = "version_bump";
constexpr std::string_view WHAT = "version file";
constexpr std::uint64_t LARGEST = std::numeric_limits<std::uint64_t>::max();

std::string hex_escape(char prefix, unsigned long value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\%c%0*lx", prefix, digits, value);
  return buffer;
}

/// "Cannot read the version file PATH: reason", from the error of the shared file helpers.
FileError file_error(std::string_view doing, const std::filesystem::path& path, const std::error_code& code) {
  return FileError("Cannot " + std::string(doing) + " the " + std::string(WHAT) + " " + path.string() + ": " +
                   code.message());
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
    if (element.rfind("--", 0) == 0) return "option " + long_name(optopt_value) + " takes no value";
    return "unknown option " + quoted_literal("-" + std::string(1, static_cast<char>(optopt_value)));
  }
  const std::string name = element.substr(0, element.find('='));
  std::string matches;
  int count = 0;
  for (const option& entry : LONG_OPTIONS) {
    if (entry.name && name.size() > 2 && std::string_view(entry.name).starts_with(name.substr(2))) {
      matches += (count++ ? ", --" : "--") + std::string(entry.name);
    }
  }
  if (count > 1) return "option " + quoted_literal(name) + " is ambiguous (" + matches + ")";
  return "unknown option " + quoted_literal(name);
}

}  // namespace

// ---- text --------------------------------------------------------------------

std::string quoted_literal(std::string_view text) {
  std::string out = "'";
  for (std::size_t pos = 0; pos < text.size();) {
    char32_t c = 0;
    if (!next_code_point(text, pos, c)) {  // a byte that is not UTF-8: shown by its value
      out += hex_escape('x', static_cast<unsigned char>(text[pos]), 2);
      ++pos;
      continue;
    }
    if (c == '\'' || c == '\\') {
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
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c <= 0xFFFF) {
      out += hex_escape('u', c, 4);
    } else {
      out += hex_escape('U', c, 8);
    }
  }
  out += '\'';
  return out;
}

// ---- version -----------------------------------------------------------------

VersionNumbers parse_semver(std::string_view text) {
  const std::string_view trimmed = trim_unicode_space(text);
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
  std::string content;
  try {
    content = read_file(path, WHAT);
  } catch (const std::filesystem::filesystem_error& error) {
    throw file_error("read", path, error.code());
  }
  if (!is_valid_utf8(content)) throw FileError("The " + std::string(WHAT) + " " + path.string() + " is not valid UTF-8");
  return std::string(trim_unicode_space(content));
}

void write_version(const std::filesystem::path& path, std::string_view version) {
  // Replaced whole (the target of a link, keeping its mode): a failed write
  // never leaves the version file empty or half written.
  try {
    replace_file(path, std::string(version) + "\n", WHAT);
  } catch (const std::filesystem::filesystem_error& error) {
    throw file_error("write", path, error.code());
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
         "  -h, --help   print this help and exit\n"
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
      case OPT_FILE:
        // "--file --major" names no file: the next option is not taken for a path.
        if (optarg[0] == '-' && optarg[1] != '\0') throw UsageError("--file needs a path");
        parsed.file = optarg;
        break;
      case OPT_DRY_RUN: parsed.dry_run = true; break;
      case OPT_MAJOR: parsed.major = true; break;
      case OPT_MINOR: parsed.minor = true; break;
      case OPT_PATCH: parsed.patch = true; break;
      case ':': throw UsageError(long_name(optopt) + " needs a path");
      default: {
        const int index = optind - 1;
        const std::string element = index >= 1 && index < argc ? argv[static_cast<std::size_t>(index)] : "";
        throw UsageError(refused_option_message(element, optopt));
      }
    }
  }
  if (optind < argc) {
    throw UsageError("unexpected argument " + quoted_literal(argv[static_cast<std::size_t>(optind)]));
  }
  if (int(parsed.major) + int(parsed.minor) + int(parsed.patch) > 1) {
    throw UsageError("choose at most one of --major, --minor and --patch");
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
    std::cerr << PROGRAM << ": " << error.what() << "\n" << usage_text();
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
