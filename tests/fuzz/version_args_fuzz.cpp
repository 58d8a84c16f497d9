// The version tool's command line: any argument list is either a usage error
// or options that make sense: at most one level, and never an option taken for
// the version file's path.

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "version_bump.h"

using namespace tarnwick::version_bump;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  // Arguments are separated by NUL bytes, as in a process's argument vector.
  std::vector<std::string> args;
  std::string current;
  for (const char c : tarnwick::fuzz::as_text(data, size)) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  args.push_back(current);
  if (args.size() > 16) return 0;

  ParsedArgs parsed;
  try {
    parsed = parse_args(args);
  } catch (const UsageError& error) {
    tarnwick::fuzz::check(*error.what() != '\0', "a usage error without a message");
    return 0;
  }
  if (parsed.help) return 0;
  tarnwick::fuzz::check(int(parsed.major) + int(parsed.minor) + int(parsed.patch) <= 1, "two levels accepted");
  tarnwick::fuzz::check(parsed.file == DEFAULT_PATH || parsed.file == "-" || parsed.file.rfind('-', 0) != 0,
                        "an option was taken for the file's path");
  const std::string level = bump_level_from_args(parsed);
  tarnwick::fuzz::check(level == (parsed.major ? "major" : parsed.minor ? "minor" : "patch"), "wrong level");
  return 0;
}
