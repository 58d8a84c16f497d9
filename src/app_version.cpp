#include "app_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "utf8.h"

namespace tarnwick {
namespace {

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
  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.empty()) return std::string(FALLBACK_VERSION);
  return std::string(trimmed);
}

std::filesystem::path version_file_path(const std::filesystem::path& resource_dir) {
  return resource_dir / "docs" / "version.txt";
}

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
  return std::string(trim_unicode_space(entry->second));
}

std::string local_version(const BundleInfo& info, const std::filesystem::path& version_file) {
  std::string from_bundle = bundle_short_version(info);
  if (!from_bundle.empty()) return from_bundle;
  return read_version_file(version_file);
}

}  // namespace tarnwick
