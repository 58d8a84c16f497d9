// What the user is told when a change they chose could not be made: words with
// the folder or file and the reason, never the standard library's prefix or
// the temporary file a save writes first.

#include "error_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "sandbox.h"
#include "settings.h"
#include "unprivileged.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

fs::filesystem_error file_error(const std::string& what, const fs::path& path, int code) {
  return fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

TEST(ErrorWords, SayWhatWasNotSavedWhereAndWhy) {
  TempDir home;
  ScopedEnv home_env("HOME", home.path().string());
  fs::create_directories(home / ".config" / "tarnwick");
  std::ofstream(home / "file") << "x";
  const fs::path settings = home / ".config" / "tarnwick" / "settings.json";
  const std::string temporary = "Cannot create a temporary file for the settings file";
  struct Case {
    const char* name;
    std::exception_ptr error;
    std::string words;
  };
  const Case cases[] = {
      {"folder read-only", std::make_exception_ptr(file_error(temporary, settings, EACCES)),
       "Your choice was not saved: the folder ~/.config/tarnwick is read-only."},
      {"not permitted", std::make_exception_ptr(file_error(temporary, settings, EPERM)),
       "Your choice was not saved: the folder ~/.config/tarnwick is read-only."},
      {"read-only disk", std::make_exception_ptr(file_error(temporary, settings, EROFS)),
       "Your choice was not saved: the folder ~/.config/tarnwick is on a read-only disk."},
      {"disk full", std::make_exception_ptr(file_error("Cannot write the settings file", settings, ENOSPC)),
       "Your choice was not saved: the disk that holds ~/.config/tarnwick is full."},
      {"missing folder made in a read-only one",
       std::make_exception_ptr(file_error("cannot create directories", home / ".config" / "new" / "deeper", EACCES)),
       "Your choice was not saved: the folder ~/.config is read-only."},
      {"a file where a folder must be",
       std::make_exception_ptr(file_error("cannot create directories", home / "file" / "tarnwick", ENOTDIR)),
       "Your choice was not saved: ~/file is a file, not a folder."},
      {"the folder itself a file", std::make_exception_ptr(file_error("cannot create directories", home / "file", EEXIST)),
       "Your choice was not saved: ~/file is a file, not a folder."},
      {"a folder where the file must be", std::make_exception_ptr(file_error("Cannot write the settings file", settings, EISDIR)),
       "Your choice was not saved: ~/.config/tarnwick/settings.json is a folder, not a file."},
      {"outside the home folder", std::make_exception_ptr(file_error(temporary, "/proc/tarnwick/settings.json", EACCES)),
       "Your choice was not saved: the folder /proc is read-only."},
      {"any other reason", std::make_exception_ptr(file_error(temporary, settings, EBADF)),
       "Your choice was not saved: ~/.config/tarnwick/settings.json: bad file descriptor."},
      {"no home", std::make_exception_ptr(ExplainedError("Could not determine home directory",
                                                         "no home folder is known for your account")),
       "Your choice was not saved: no home folder is known for your account."},
      {"an error of no known kind", std::make_exception_ptr(std::runtime_error("filesystem error: out of luck")),
       "Your choice was not saved: out of luck."},
  };
  for (const auto& c : cases) {
    try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      EXPECT_EQ(not_saved_notice(error), c.words) << c.name;
    }
  }
}

// A real failed save, as the settings file meets it: the words name the folder
// and the reason, and none of the library's or the save's own inner workings.
TEST(ErrorWords, ARealFailedSaveIsToldInPlainWords) {
  run_unprivileged([] {
    TempDir home;
    ScopedEnv home_env("HOME", home.path().string());
    const fs::path folder = home / ".config" / "tarnwick";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    try {
      save_settings(Settings(), folder / "settings.json");
      ADD_FAILURE() << "the save into a read-only folder did not fail";
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find("filesystem error"), std::string::npos) << "the log keeps the text";
      EXPECT_EQ(not_saved_notice(error), "Your choice was not saved: the folder ~/.config/tarnwick is read-only.");
    }
  });
}

TEST(ErrorWords, TheShellShowsANoticeOrTheTextWithoutTheLibraryPrefix) {
  EXPECT_EQ(error_notice(NoticedError("filesystem error: x [/a]", "Your choice was not saved: y.")),
            "Your choice was not saved: y.");
  EXPECT_EQ(error_notice(file_error("Cannot read the version file", "/a/version.txt", EACCES)),
            "Cannot read the version file: Permission denied [/a/version.txt]");
  EXPECT_EQ(error_notice(std::runtime_error("disk full")), "disk full");
  EXPECT_STREQ(NoticedError("logged", "shown").what(), "logged");
}

}  // namespace
}  // namespace tarnwick::testing
