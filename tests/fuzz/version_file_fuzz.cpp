// The version file as the application and the version tool read it: the shown
// version is never empty and never has white space at its ends; a version the
// tool accepts prints back identically once normalised, and every bump of it
// is the bump of its normalised form.

#include <string>

#include "app_version.h"
#include "fuzz_check.h"
#include "utf8.h"
#include "version_bump.h"

using namespace tarnwick;
using namespace tarnwick::version_bump;

namespace {

std::string normalised(const VersionNumbers& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  const std::string shown = display_version(text);
  fuzz::check(!shown.empty(), "an empty version is shown");
  if (is_valid_utf8(text)) {
    fuzz::check(trim_unicode_space(shown) == shown, "the shown version has white space at an end");
    fuzz::check(shown == FALLBACK_VERSION || text.find(shown) != std::string_view::npos,
                "the shown version is not taken from the file");
  }

  VersionNumbers version;
  try {
    version = parse_semver(text);
  } catch (const VersionError& error) {
    // The message quotes the text in printable ASCII, whatever it held.
    for (const char c : std::string_view(error.what())) fuzz::check(c >= 0x20 && c <= 0x7E, "unprintable message");
    return 0;
  }
  const std::string normal = normalised(version);
  fuzz::check(parse_semver(normal) == version, "the normalised version reads back differently");
  fuzz::check(normalised(parse_semver(normal)) == normal, "the normalised version does not print back identically");
  for (const char* level : {"major", "minor", "patch"}) {
    std::string raised;
    try {
      raised = bumped_version(text, level);
    } catch (const VersionError&) {
      continue;  // a number already at the largest value
    }
    fuzz::check(raised == bumped_version(normal, level), "a bump depends on more than the numbers");
    const VersionNumbers after = parse_semver(raised);
    fuzz::check(normalised(after) == raised, "a bump is not written in normal form");
    const std::string_view which(level);
    fuzz::check(which == "major" ? after == VersionNumbers{version.major + 1, 0, 0}
                : which == "minor" ? after == VersionNumbers{version.major, version.minor + 1, 0}
                                   : after == VersionNumbers{version.major, version.minor, version.patch + 1},
                "a bump raised the wrong number");
  }
  return 0;
}
