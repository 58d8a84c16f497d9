#pragma once
// A test's sandbox: a temporary folder and environment variables, each undone
// when it goes out of scope.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tarnwick::testing {

/// A fresh, empty folder under the system's temporary folder (links resolved),
/// removed with everything in it when this goes.
class TempDir {
 public:
  /// Makes the folder; its name starts with the prefix. Throws when no folder can be made.
  explicit TempDir(const std::string& prefix = "tarnwick-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder at " + pattern);
    _path = std::filesystem::canonical(pattern);
  }
  /// Removes the folder; a test that took a permission away gets it back first.
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(
             _path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink(ignored)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                                 std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder.
  const std::filesystem::path& path() const { return _path; }
  /// A path inside the folder.
  std::filesystem::path operator/(const std::filesystem::path& relative) const { return _path / relative; }

 private:
  std::filesystem::path _path;
};

/// Sets (or, with no value, unsets) an environment variable and restores it when this goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : _name(name) {
    if (const char* old = std::getenv(name)) _old = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  /// A C string value; null unsets.
  ScopedEnv(const char* name, const char* value)
      : ScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  ~ScopedEnv() {
    if (_old) ::setenv(_name, _old->c_str(), 1);
    else ::unsetenv(_name);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* _name;
  std::optional<std::string> _old;
};

}  // namespace tarnwick::testing
