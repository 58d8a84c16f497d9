#include "platform/common/packaging.h"

#include <system_error>


#ifndef TARNWICK_PROJECT_ROOT
#error "TARNWICK_PROJECT_ROOT must name the source tree's root directory"
#endif

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

/// The path made absolute with every symbolic link resolved, as far as it exists.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  auto result = fs::weakly_canonical(path, error);
  if (error) return fs::absolute(path, error).lexically_normal();
  return result;
}

bool is_existing_directory(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

Packaging detect_packaging(const fs::path& executable, const fs::path& project_root) {
  const fs::path root = resolved(project_root);
  if (executable.empty()) return {false, root};

  const fs::path exe = resolved(executable);
  const fs::path folder = exe.parent_path();

  // An application bundle: <X>.app/Contents/MacOS/<executable>.
  const fs::path contents = folder.parent_path();
  const fs::path bundle = contents.parent_path();
  if (folder.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app") {
    return {true, contents / "Resources"};
  }

  // An installed program: <prefix>/bin/<executable> with <prefix>/share/tarnwick.
  if (folder.filename() == "bin") {
    const fs::path shared = folder.parent_path() / "share" / "tarnwick";
    if (is_existing_directory(shared)) return {true, shared};
  }

  return {false, root};
}

SystemPackaging::SystemPackaging(const fs::path& executable)
    : _packaging(detect_packaging(executable, TARNWICK_PROJECT_ROOT)) {}

}  // namespace tarnwick
