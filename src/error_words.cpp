#include "error_words.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/user_files.h"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

/// The path as the person knows it: under their home folder, "~/..." .
std::string shown(const fs::path& path) {
  const std::string text = path.lexically_normal().string();
  if (const auto home = home_directory()) {
    std::string prefix = home->lexically_normal().string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    if (text == prefix) return "~";
    if (prefix != "/" && text.starts_with(prefix + "/")) return "~" + text.substr(prefix.size());
  }
  return text;
}

/// The nearest folder that exists at or above path's parent (the folder a change is made in).
fs::path existing_folder(const fs::path& path) {
  fs::path folder = path.parent_path();
  std::error_code error;
  while (!folder.empty() && folder != folder.parent_path() && !fs::is_directory(folder, error))
    folder = folder.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

/// The first part of path that exists but is no folder (the path itself included), where a folder is needed.
std::optional<fs::path> file_in_the_way(const fs::path& path) {
  fs::path part;
  for (const auto& piece : path) {
    part /= piece;
    std::error_code error;
    const auto status = fs::symlink_status(part, error);
    if (error || !fs::exists(status)) return std::nullopt;
    if (!fs::is_directory(fs::status(part, error))) return part;
  }
  return std::nullopt;
}

std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string file_reason(const fs::filesystem_error& error) {
  const fs::path& path = error.path1();
  if (path.empty()) return lower_first(error.code().message());
  const std::string folder = "the folder " + shown(existing_folder(path));
  const auto& code = error.code();
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    switch (code.value()) {
      case EACCES:
      case EPERM: return folder + " is read-only";
      case EROFS: return folder + " is on a read-only disk";
      case ENOSPC: return "the disk that holds " + shown(existing_folder(path)) + " is full";
#ifdef EDQUOT
      case EDQUOT: return "your disk quota is used up";
#endif
      case ENOTDIR:
      case EEXIST:
        if (const auto blocking = file_in_the_way(path)) return shown(*blocking) + " is a file, not a folder";
        break;
      case EISDIR: return shown(path) + " is a folder, not a file";
      case ELOOP: return shown(path) + " is a loop of symbolic links";
      case ENAMETOOLONG: return "the path " + shown(path) + " is too long";
      case EIO: return "the disk that holds " + shown(existing_folder(path)) + " reported an error";
      default: break;
    }
  }
  return shown(path) + ": " + lower_first(code.message());
}

}  // namespace

std::string failure_reason(const std::exception& error) {
  if (const auto* explained = dynamic_cast<const ExplainedError*>(&error)) return explained->reason();
  if (const auto* file_error = dynamic_cast<const fs::filesystem_error*>(&error)) return file_reason(*file_error);
  return without_library_prefix(error.what());
}

std::string not_saved_notice(const std::exception& error) {
  return "Your choice was not saved: " + failure_reason(error) + ".";
}

}  // namespace tarnwick
