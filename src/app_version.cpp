#include "app_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "resources.h"

namespace tarnwick {
namespace {

/// One code point decoded from UTF-8 and the bytes it took.
struct Decoded {
  char32_t code_point;  ///< the code point, meaningful only when valid
  std::size_t length;   ///< bytes used (1 for an invalid byte)
  bool valid;           ///< false for a malformed, overlong or surrogate sequence
};

/// Decodes the UTF-8 sequence at text[pos], strictly (no overlong forms, surrogates or values past U+10FFFF).
Decoded decode_at(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t length = 0;
  char32_t code_point = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code_point = lead & 0x07u, minimum = 0x10000;
  } else {
    return {0, 1, false};
  }
  if (pos + length > text.size()) return {0, 1, false};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0u) != 0x80u) return {0, 1, false};
    code_point = (code_point << 6) | (next & 0x3Fu);
  }
  if (code_point < minimum || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return {0, 1, false};
  }
  return {code_point, length, true};
}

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
    const Decoded d = decode_at(text, pos);
    if (!d.valid || !is_unicode_space(d.code_point)) {
      if (first == text.size()) first = pos;
      end = pos + d.length;
    }
    pos += d.length;
  }
  if (first == text.size()) return {};
  return text.substr(first, end - first);
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = decode_at(text, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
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
