#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "about.h"
#include "app_version.h"
#include "sandbox.h"
#include "unprivileged.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

/// A fresh temporary folder per test, removed afterwards.
class VersionFileTest : public ::testing::Test {
 protected:
  // The unprivileged child reaches into the folder.
  void SetUp() override { fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec); }
  /// Writes the bytes to dir/version.txt and returns its path.
  fs::path write(const std::string& bytes) {
    const fs::path path = dir / "version.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  testing::TempDir temp{"tarnwick-version"};
  fs::path dir = temp.path();
};

TEST(DisplayVersion, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string text;
    std::string shown;
  } table[] = {
      {"", "0.0.0"},
      {" ", "0.0.0"},
      {" \t\n\r\v\f", "0.0.0"},
      {"\x1c\x1d\x1e\x1f", "0.0.0"},
      {"\u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F\u205F\u3000", "0.0.0"},
      {"1.2.3", "1.2.3"},
      {"1.2.3\n", "1.2.3"},
      {"\n\n  1.2.3  \r\n\n", "1.2.3"},
      {"\u00A0\u30001.2.3\u2009\u0085", "1.2.3"},
      {"\x1f" "1.0\x1c", "1.0"},
      {"1.0\nbeta\n", "1.0\nbeta"},
      {"  release  candidate ", "release  candidate"},
      {"\u200B1.0\u200B", "\u200B1.0\u200B"},  // zero-width space is not white space
      {"\uFEFF1.0", "\uFEFF1.0"},              // nor is the byte-order mark
      {" Versión ünïcode – 2 ", "Versión ünïcode – 2"},
      {" \xff" "1.0 ", "\xff" "1.0"},  // stray bytes count as text
  };
  for (const auto& row : table) EXPECT_EQ(display_version(row.text), row.shown) << "for '" << row.text << "'";
}

TEST_F(VersionFileTest, ReadsTheTrimmedContent) {
  const struct {
    std::string content;
    std::string version;
  } table[] = {
      {"1.4.2\n", "1.4.2"},
      {"\n  2.0.0  \n\n", "2.0.0"},
      {"", "0.0.0"},
      {" \n\t\n", "0.0.0"},
      {"1.0\nsecond line\n", "1.0\nsecond line"},
      {"  not a version at all \n", "not a version at all"},
      {"\u00A0\u00E9t\u00E9 2026\u3000", "\u00E9t\u00E9 2026"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(read_version_file(write(row.content)), row.version) << "for '" << row.content << "'";
  }
}

TEST_F(VersionFileTest, AnythingButARegularFileGivesTheFallback) {
  EXPECT_EQ(read_version_file(dir / "missing.txt"), "0.0.0");
  EXPECT_EQ(read_version_file(dir), "0.0.0");
  fs::create_symlink(dir / "nowhere.txt", dir / "dangling.txt");
  EXPECT_EQ(read_version_file(dir / "dangling.txt"), "0.0.0");
  EXPECT_EQ(read_version_file(""), "0.0.0");
}

TEST_F(VersionFileTest, FollowsALinkToARegularFile) {
  write("3.1.4\n");
  fs::create_symlink(dir / "version.txt", dir / "link.txt");
  EXPECT_EQ(read_version_file(dir / "link.txt"), "3.1.4");
}

TEST_F(VersionFileTest, BytesThatAreNotUtf8FailWithAClearMessage) {
  for (const std::string bytes : {"1.0\xff\n", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "1.0\xe2\x80"}) {
    const fs::path path = write(bytes);
    try {
      read_version_file(path);
      ADD_FAILURE() << "no error for bytes of size " << bytes.size();
    } catch (const VersionFileError& error) {
      EXPECT_EQ(std::string(error.what()), "Version file " + path.string() + " is not valid UTF-8");
    }
  }
}

TEST_F(VersionFileTest, AFileThatCannotBeReadFails) {
  const fs::path path = write("1.0.0\n");
  fs::permissions(path, fs::perms::none);
  testing::run_unprivileged([&] {
    try {
      read_version_file(path);
      ADD_FAILURE() << "no error";
    } catch (const VersionFileError& error) {
      EXPECT_EQ(std::string(error.what()), "Cannot read version file " + path.string() + ": Permission denied");
    }
  });
}

TEST(VersionFile, AReadErrorAfterOpeningFails) {
  // The kernel lists this as a regular file, but reading it from the start fails.
  const fs::path path = "/proc/self/mem";
  if (!fs::is_regular_file(path)) GTEST_SKIP() << "no /proc here";
  try {
    read_version_file(path);
    ADD_FAILURE() << "no error";
  } catch (const VersionFileError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot read version file /proc/self/mem: ", 0), 0u) << error.what();
  }
}

TEST(BundleShortVersion, GivesTheTrimmedEntryOrNothing) {
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(bundle_short_version(std::nullopt), "");
  EXPECT_EQ(bundle_short_version(Map{}), "");
  EXPECT_EQ(bundle_short_version(Map{{"CFBundleVersion", "42"}}), "");
  EXPECT_EQ(bundle_short_version(Map{{"CFBundleShortVersionString", ""}}), "");
  EXPECT_EQ(bundle_short_version(Map{{"CFBundleShortVersionString", " \n\u00A0"}}), "");
  EXPECT_EQ(bundle_short_version(Map{{"CFBundleShortVersionString", " 2.3.4\n"}}), "2.3.4");
}

TEST_F(VersionFileTest, BundleVersionWinsWithoutReadingTheFile) {
  const fs::path unreadable = write("\xff\xfe");
  const BundleInfo bundle = std::map<std::string, std::string>{{"CFBundleShortVersionString", "  2.3.4 \n"}};
  EXPECT_EQ(local_version(bundle, unreadable), "2.3.4");
}

TEST_F(VersionFileTest, FileDecidesWhenTheBundleGivesNothing) {
  const fs::path path = write("1.9.0\n");
  using Map = std::map<std::string, std::string>;
  const BundleInfo cases[] = {std::nullopt,
                              Map{},
                              Map{{"CFBundleName", "Tarnwick"}},
                              Map{{"CFBundleShortVersionString", ""}},
                              Map{{"CFBundleShortVersionString", " \t "}}};
  for (const auto& bundle : cases) EXPECT_EQ(local_version(bundle, path), "1.9.0");
  EXPECT_EQ(local_version(std::nullopt, dir / "missing.txt"), "0.0.0");
}

TEST(VersionFilePath, IsDocsVersionTxtUnderTheResourceDirectoryAndTouchesNothing) {
  EXPECT_EQ(version_file_path("/nowhere/share/tarnwick"), fs::path("/nowhere/share/tarnwick/docs/version.txt"));
  EXPECT_FALSE(fs::exists("/nowhere"));
}

TEST(About, VersionLineShowsTheTrimmedVersion) {
  EXPECT_EQ(about_version_line(""), "Version 0.0.0");
  EXPECT_EQ(about_version_line(" \n"), "Version 0.0.0");
  EXPECT_EQ(about_version_line("  1.2.3\n"), "Version 1.2.3");
}

TEST_F(VersionFileTest, AboutVersionLineFromAFile) {
  EXPECT_EQ(about_version_line(read_version_file(dir / "missing.txt")), "Version 0.0.0");
  EXPECT_EQ(about_version_line(read_version_file(write("4.5.6\n"))), "Version 4.5.6");
}

TEST(About, CopyHoldsTheFourLinesInOrder) {
  const BundleInfo bundle = std::map<std::string, std::string>{{"CFBundleShortVersionString", "2.3.4"}};
  const auto [name, version, description, copyright] = about_copy("/nowhere/version.txt", bundle);
  EXPECT_EQ(name, "Tarnwick");
  EXPECT_EQ(version, "Version 2.3.4");
  EXPECT_EQ(description, "A discreet macOS menu bar utility that keeps your login session awake.");
  EXPECT_EQ(copyright, ABOUT_COPYRIGHT);
  EXPECT_NE(copyright.find("Tarnwick"), std::string::npos);
  EXPECT_EQ(copyright.find('\n'), std::string::npos);
}

TEST_F(VersionFileTest, CopyWithoutBundleReadsTheVersionFileAndLetsItsErrorsThrough) {
  EXPECT_EQ(about_copy(write(" 3.1.4\n")).version, "Version 3.1.4");
  EXPECT_EQ(about_copy(dir / "missing.txt").version, "Version 0.0.0");
  EXPECT_THROW(about_copy(write("\xff\xfe")), VersionFileError);
}

}  // namespace
}  // namespace tarnwick
