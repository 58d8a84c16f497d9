// The RemoteDesktop portal's restore token on disk: kept with mode 0600 and
// replaced in one step; a file that is not plainly the user's own token is
// ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/wayland/restore_token.h"
#include "sandbox.h"

namespace tarnwick::wayland {
namespace {

namespace fs = std::filesystem;

void put(const fs::path& path, const std::string& text, fs::perms mode = fs::perms::owner_read | fs::perms::owner_write) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

TEST(RestoreToken, IsKeptWithMode0600InANewFolderAndReplacedWhole) {
  testing::TempDir dir;
  const fs::path path = dir.path() / "config" / "tarnwick" / RESTORE_TOKEN_FILE;
  write_restore_token(path, "0b7c3a52-5d1e-4b7a-9f1e-3c1f2a9d8e01");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(read_restore_token(path), "0b7c3a52-5d1e-4b7a-9f1e-3c1f2a9d8e01");

  write_restore_token(path, "second_token");
  EXPECT_EQ(read_restore_token(path), "second_token");
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

  forget_restore_token(path);
  EXPECT_FALSE(read_restore_token(path));
  forget_restore_token(path);  // twice is fine
}

TEST(RestoreToken, AFileThatIsNotPlainlyTheUsersTokenIsIgnored) {
  testing::TempDir dir;
  const fs::path path = dir.path() / RESTORE_TOKEN_FILE;
  EXPECT_FALSE(read_restore_token(path)) << "missing";

  struct Row {
    const char* what;
    std::string text;
    fs::perms mode;
  };
  const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
  for (const Row& row : {Row{"empty", "", own}, Row{"garbage", "\x01\xff\n", own},
                         Row{"two lines", "abc\ndef\n", own}, Row{"spaces", "abc def", own},
                         Row{"too long", std::string(129, 'a'), own}, Row{"open to the group", "abc", own | fs::perms::group_read},
                         Row{"open to others", "abc", own | fs::perms::others_read}}) {
    put(path, row.text, row.mode);
    EXPECT_FALSE(read_restore_token(path)) << row.what;
  }
  put(path, "abc\n");
  EXPECT_EQ(read_restore_token(path), "abc") << "one token and its line feed";

  // A link, even to a good token file, and a folder are not read.
  const fs::path link = dir.path() / "link";
  fs::create_symlink(path, link);
  EXPECT_FALSE(read_restore_token(link));
  EXPECT_FALSE(read_restore_token(dir.path()));
  // Another user's file is not read (checkable only with a user to give it to).
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(read_restore_token(path));
  }
}

TEST(RestoreToken, OnlyATokenIsWrittenAndAFailedWriteLeavesTheOldFile) {
  testing::TempDir dir;
  const fs::path path = dir.path() / RESTORE_TOKEN_FILE;
  write_restore_token(path, "old");
  EXPECT_THROW(write_restore_token(path, "../../etc/passwd"), std::runtime_error);
  put(dir.path() / "a-file", "x");
  EXPECT_THROW(write_restore_token(dir.path() / "a-file" / RESTORE_TOKEN_FILE, "abc"), std::runtime_error);
  EXPECT_EQ(read_restore_token(path), "old");
}

}  // namespace
}  // namespace tarnwick::wayland
