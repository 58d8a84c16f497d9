#include "app_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "resources.h"
#include "utf8.h"

namespace tarnwick {
namespace {

/// White space as Unicode defines it (the characters Python's str.isspace() accepts).
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

/// The text without Unicode white space at either end; bytes that are not UTF-8 count as text.
std::string_view trim(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    char32_t cp = 0;
    // A byte that is not UTF-8 counts as text, one byte long.
    const bool valid = next_code_point(text, pos, cp);
    if (!valid) ++pos;
    if (!valid || !is_unicode_space(cp)) {
      if (first == text.size()) first = start;
      end = pos;
    }
  }
  if (first == text.size()) return {};
  return text.substr(first, end - first);
}

/// Closes a file opened with fopen.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

/// The file's bytes; a failure to open or to read it (not only to open it) throws VersionFileError.
std::string read_whole_file(const std::filesystem::path& path) {
  const auto fail = [&path] {
    return VersionFileError("Cannot read version file " + path.string() + ": " + std::strerror(errno));
  };
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  if (!file) throw fail();
  std::string content;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, count);
  if (std::ferror(file.get())) throw fail();
  return content;
}

}  // namespace

std::string display_version(std::string_view text) {
  const std::string_view trimmed = trim(text);
  if (trimmed.empty()) return std::string(FALLBACK_VERSION);
  return std::string(trimmed);
}

std::filesystem::path version_file_path() { return resource_dir() / "docs" / "version.txt"; }

std::string read_version_file(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::string(FALLBACK_VERSION);

  const std::string content = read_whole_file(path);
  if (!is_valid_utf8(content)) throw VersionFileError("Version file " + path.string() + " is not valid UTF-8");
  return display_version(content);
}

std::string bundle_short_version(const BundleInfo& info) {
  if (!info || info->empty()) return {};
  const auto entry = info->find(std::string(SHORT_VERSION_KEY));
  if (entry == info->end()) return {};
  return std::string(trim(entry->second));
}

std::string local_version(const BundleInfo& info, const std::optional<std::filesystem::path>& path) {
  std::string from_bundle = bundle_short_version(info);
  if (!from_bundle.empty()) return from_bundle;
  return read_version_file(path ? *path : version_file_path());
}

}  // namespace tarnwick
