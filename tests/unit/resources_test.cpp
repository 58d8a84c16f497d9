#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/executable_path.h"
#include "resources.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder per test (links resolved), with helpers to lay out installs in it.
class PackagingLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp = fs::temp_directory_path() /
          ("tarnwick-packaging-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(tmp);
    tmp = fs::canonical(tmp);
    root = tmp / "source";
    fs::create_directories(root / "src");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(tmp, ignored);
  }
  /// Creates an empty executable file at the path, with its folders.
  fs::path executable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "";
    return path;
  }

  fs::path tmp;
  fs::path root;
};

TEST_F(PackagingLayout, ApplicationBundleUsesItsResourcesFolder) {
  const fs::path exe = executable(tmp / "Applications/Tarnwick.app/Contents/MacOS/Tarnwick");
  const Packaging p = detect_packaging(exe, root);
  EXPECT_TRUE(p.packaged);
  EXPECT_EQ(p.resource_dir, tmp / "Applications/Tarnwick.app/Contents/Resources");
  EXPECT_EQ(p.executable, exe);
}

TEST_F(PackagingLayout, InstalledPrefixUsesShareTarnwick) {
  const fs::path exe = executable(tmp / "usr/local/bin/tarnwick");
  fs::create_directories(tmp / "usr/local/share/tarnwick");
  const Packaging p = detect_packaging(exe, root);
  EXPECT_TRUE(p.packaged);
  EXPECT_EQ(p.resource_dir, tmp / "usr/local/share/tarnwick");
  EXPECT_EQ(p.executable, exe);
}

TEST_F(PackagingLayout, OtherLayoutsRunFromTheProjectRoot) {
  const struct {
    const char* exe;
    const char* also_file;  // a file made next to it, or ""
  } table[] = {
      {"build/dev/tarnwick", ""},
      {"usr/bin/tarnwick", ""},                            // no share/tarnwick
      {"opt/bin/tarnwick", "opt/share/tarnwick"},          // share/tarnwick is a file
      {"Tarnwick/Contents/MacOS/Tarnwick", ""},            // not a .app
      {"Tarnwick.app/MacOS/Tarnwick", ""},                 // no Contents
      {"Tarnwick.app/Contents/Resources/Tarnwick", ""},    // wrong folder
      {"Tarnwick.app/Contents/MacOS/bin/Tarnwick", ""},    // too deep
  };
  for (const auto& row : table) {
    const fs::path exe = executable(tmp / row.exe);
    if (*row.also_file) executable(tmp / row.also_file);
    const Packaging p = detect_packaging(exe, root);
    EXPECT_FALSE(p.packaged) << row.exe;
    EXPECT_EQ(p.resource_dir, root) << row.exe;
  }
}

TEST_F(PackagingLayout, LinkToTheBundledExecutableCountsAsTheBundle) {
  const fs::path exe = executable(tmp / "Tarnwick.app/Contents/MacOS/Tarnwick");
  fs::create_directories(tmp / "links/bin");
  fs::create_symlink(exe, tmp / "links/bin/tarnwick");
  const Packaging p = detect_packaging(tmp / "links/bin/tarnwick", root);
  EXPECT_TRUE(p.packaged);
  EXPECT_EQ(p.resource_dir, tmp / "Tarnwick.app/Contents/Resources");
  EXPECT_EQ(p.executable, exe);
}

TEST_F(PackagingLayout, LinkIntoABinFolderOfTheSourceTreeIsNotPackaged) {
  // A link from an installed-looking place to a build in the source tree.
  const fs::path exe = executable(root / "build/tarnwick");
  fs::create_directories(tmp / "usr/bin");
  fs::create_directories(tmp / "usr/share/tarnwick");
  fs::create_symlink(exe, tmp / "usr/bin/tarnwick");
  const Packaging p = detect_packaging(tmp / "usr/bin/tarnwick", root);
  EXPECT_FALSE(p.packaged);
  EXPECT_EQ(p.resource_dir, root);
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
  EXPECT_TRUE(p.executable.empty());
}

TEST(Packaging, TestRunFromTheBuildTreeUsesTheProjectRoot) {
  const fs::path project_root = fs::canonical(TARNWICK_PROJECT_ROOT);
  EXPECT_FALSE(is_packaged());
  EXPECT_EQ(resource_dir(), project_root);
  EXPECT_TRUE(fs::is_directory(resource_dir() / "src"));
  EXPECT_EQ(&packaging(), &packaging());
  EXPECT_EQ(packaging().executable, fs::canonical(running_executable_path()));
}

TEST(RunningExecutablePath, NamesThisTestProgram) {
  const fs::path exe = running_executable_path();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "tarnwick_tests");
  EXPECT_TRUE(fs::is_regular_file(exe));
}

}  // namespace
}  // namespace tarnwick
