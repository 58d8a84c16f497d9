#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/posix_process.h"
#include "platform/common/packaging.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder per test (links resolved), with helpers to lay out installs in it.
class PackagingLayout : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root / "src"); }
  /// Creates an empty executable file at the path, with its folders.
  fs::path executable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
    return path;
  }

  testing::TempDir temp{"tarnwick-packaging"};
  fs::path tmp = temp.path();
  fs::path root = tmp / "source";
};

// Where an executable lies decides whether Tarnwick runs packaged and where
// its resources are; each case is laid out in a folder of its own.
TEST_F(PackagingLayout, TheExecutablesPlaceDecidesPackagingAndResources) {
  const struct {
    const char* name;
    const char* exe;                   // the executable, made under the case's folder
    std::vector<const char*> folders;  // folders made beside it
    const char* also_file;             // a plain file made beside it, or ""
    const char* run_as;                // a link to the executable that is run instead, or ""
    const char* resources;             // expected resource folder, or "" for the project root
  } cases[] = {
      {"application bundle", "Applications/Tarnwick.app/Contents/MacOS/Tarnwick", {}, "", "",
       "Applications/Tarnwick.app/Contents/Resources"},
      {"installed prefix", "usr/local/bin/tarnwick", {"usr/local/share/tarnwick"}, "", "", "usr/local/share/tarnwick"},
      {"link to the bundled executable", "Tarnwick.app/Contents/MacOS/Tarnwick", {}, "", "links/bin/tarnwick",
       "Tarnwick.app/Contents/Resources"},
      {"build folder", "build/dev/tarnwick", {}, "", "", ""},
      {"bin without share/tarnwick", "usr/bin/tarnwick", {}, "", "", ""},
      {"share/tarnwick is a file", "opt/bin/tarnwick", {}, "opt/share/tarnwick", "", ""},
      {"bundle without .app", "Tarnwick/Contents/MacOS/Tarnwick", {}, "", "", ""},
      {"bundle without Contents", "Tarnwick.app/MacOS/Tarnwick", {}, "", "", ""},
      {"bundle, wrong folder", "Tarnwick.app/Contents/Resources/Tarnwick", {}, "", "", ""},
      {"bundle, too deep", "Tarnwick.app/Contents/MacOS/bin/Tarnwick", {}, "", "", ""},
      {"installed-looking link to a build", "build/tarnwick", {"usr/bin", "usr/share/tarnwick"}, "",
       "usr/bin/tarnwick", ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = tmp / ("case" + std::to_string(index++));
    const fs::path exe = executable(base / c.exe);
    for (const char* folder : c.folders) fs::create_directories(base / folder);
    if (*c.also_file) executable(base / c.also_file);
    fs::path run = exe;
    if (*c.run_as) {
      run = base / c.run_as;
      fs::create_directories(run.parent_path());
      fs::create_symlink(exe, run);
    }
    const Packaging p = detect_packaging(run, root);
    EXPECT_EQ(p.packaged, *c.resources != '\0');
    EXPECT_EQ(p.resource_dir, *c.resources ? base / c.resources : root);
  }
}

TEST_F(PackagingLayout, ProjectRootIsResolvedThroughLinks) {
  fs::create_directory_symlink(root, tmp / "root-link");
  const Packaging p = detect_packaging(executable(tmp / "build/tarnwick"), tmp / "root-link");
  EXPECT_FALSE(p.packaged);
  EXPECT_EQ(p.resource_dir, root);
}

TEST_F(PackagingLayout, UnknownExecutableIsNotPackaged) {
  const Packaging p = detect_packaging(fs::path(), root);
  EXPECT_FALSE(p.packaged);
  EXPECT_EQ(p.resource_dir, root);
}

TEST(SystemPackaging, ATestRunFromTheBuildTreeFindsItsResourcesUnderTheProjectRoot) {
  SystemPackaging packaging(PosixProcessImage(0, nullptr).executable_path());
  EXPECT_FALSE(packaging.is_packaged());
  EXPECT_EQ(packaging.resource_dir(), fs::canonical(TARNWICK_PROJECT_ROOT));
  EXPECT_TRUE(fs::is_regular_file(packaging.resource_dir() / "assets/menu/shield-outline.png"));
  EXPECT_TRUE(fs::is_regular_file(packaging.resource_dir() / "docs/version.txt"));
}

TEST(RunningExecutablePath, NamesThisTestProgram) {
  const fs::path exe = running_executable_path();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "tarnwick_tests");
  EXPECT_TRUE(fs::is_regular_file(exe));
}

}  // namespace
}  // namespace tarnwick
