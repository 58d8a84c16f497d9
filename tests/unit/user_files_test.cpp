// The user's files as people keep them: linked from a dotfiles folder, with
// their own permissions, in folders Tarnwick may not write, next to what a
// killed save left behind, and with a home directory that is relative or missing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/common/xdg_autostart.h"
#include "platform/common/xdg_folders.h"
#include "settings.h"
#include "platform/user_files.h"
#include "sandbox.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const char OLD_TEXT[] = R"({"idle_threshold_seconds": 120, "jiggle_interval": "every_30"})";
const char NEW_TEXT[] = R"({"idle_threshold_seconds": 15, "jiggle_interval": "every_10"})";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Runs `check` in a child process, as an ordinary user when the tests run as
// root (root may write anywhere, which hides permission faults); gives whether
// it returned true.
bool in_child_as(std::optional<uid_t> uid, const std::function<bool()>& check) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0)) _exit(3);
    bool ok = false;
    try {
      ok = check();
    } catch (...) {
      ok = false;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// With the tests running as root, the user id a permission check is run as.
std::optional<uid_t> unprivileged() { return ::geteuid() == 0 ? std::optional<uid_t>(65534) : std::nullopt; }

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(dir, fs::perms::all);  // the unprivileged child reaches into it
  }

  testing::TempDir temp{"tarnwick-files"};
  fs::path dir = temp.path();
};

TEST_F(UserFiles, SaveThroughALinkRewritesTheLinkedFileAndKeepsTheLink) {
  fs::create_directories(dir / "dotfiles");
  fs::create_directories(dir / "config");
  put(dir / "dotfiles" / "settings.json", OLD_TEXT);
  // One absolute link, one relative link through a second link.
  fs::create_symlink(dir / "dotfiles" / "settings.json", dir / "config" / "absolute.json");
  fs::create_symlink("../dotfiles/settings.json", dir / "config" / "relative.json");
  fs::create_symlink("relative.json", dir / "config" / "chained.json");
  for (const char* name : {"absolute.json", "chained.json"}) {
    SCOPED_TRACE(name);
    put(dir / "dotfiles" / "settings.json", OLD_TEXT);
    save_settings(Settings(15, "every_10"), dir / "config" / name);
    EXPECT_TRUE(fs::is_symlink(dir / "config" / name));
    EXPECT_EQ(slurp(dir / "dotfiles" / "settings.json"), NEW_TEXT);
    EXPECT_EQ(load_settings(dir / "config" / name), Settings(15, "every_10"));
    EXPECT_EQ(entries(dir / "dotfiles"), std::set<std::string>{"settings.json"});
  }
  // A link whose file does not exist yet: the file is made where the link points.
  fs::create_symlink(dir / "dotfiles" / "new.json", dir / "config" / "dangling.json");
  save_settings(Settings(15, "every_10"), dir / "config" / "dangling.json");
  EXPECT_TRUE(fs::is_symlink(dir / "config" / "dangling.json"));
  EXPECT_EQ(slurp(dir / "dotfiles" / "new.json"), NEW_TEXT);
}

TEST_F(UserFiles, SaveKeepsTheFilesModeAndANewFileFollowsTheUmask) {
  const fs::path path = dir / "settings.json";
  put(path, OLD_TEXT);
  ::chmod(path.c_str(), 0644);
  save_settings(Settings(15, "every_10"), path);
  EXPECT_EQ(mode_of(path), 0644u);
  ::chmod(path.c_str(), 0640);
  save_settings(Settings(15, "every_10"), path);
  EXPECT_EQ(mode_of(path), 0640u);

  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    fs::remove(path);
    const mode_t previous = ::umask(mask);
    save_settings(Settings(15, "every_10"), path);
    ::umask(previous);
    EXPECT_EQ(mode_of(path), 0666u & ~mask) << "umask " << mask;
  }
}

TEST_F(UserFiles, AWritableFileInAFolderThatIsNotWritableIsRewrittenInPlace) {
  const fs::path folder = dir / "locked";
  fs::create_directories(folder);
  const fs::path path = folder / "settings.json";
  put(path, OLD_TEXT);
  ::chmod(path.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  EXPECT_TRUE(in_child_as(unprivileged(), [&] {
    save_settings(Settings(15, "every_10"), path);
    return true;
  }));
  EXPECT_EQ(slurp(path), NEW_TEXT);
  EXPECT_EQ(entries(folder), std::set<std::string>{"settings.json"});

  // Neither the folder nor the file writable: the error reaches the caller and the file stays.
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(in_child_as(unprivileged(), [&] {
    try {
      save_settings(Settings(120, "every_30"), path);
    } catch (const fs::filesystem_error& error) {
      return error.code() == std::errc::permission_denied;
    }
    return false;
  }));
  EXPECT_EQ(slurp(path), NEW_TEXT);
  ::chmod(folder.c_str(), 0755);
}

TEST_F(UserFiles, StaleTemporaryFilesAreRemovedAtStartAndLiveOnesKept) {
  const fs::path path = dir / "settings.json";
  put(path, OLD_TEXT);
  // The process id of a process that has ended.
  const pid_t ended = ::fork();
  if (ended == 0) _exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string dead = ".settings.json.tmp-" + std::to_string(ended) + "-Ab12Cd";
  const std::string legacy = ".settings.json.tmp-Xy34Zw";  // before names carried a process id
  const std::string own = ".settings.json.tmp-" + std::to_string(::getpid()) + "-Ee56Ff";  // an earlier image
  const std::string live = ".settings.json.tmp-" + std::to_string(::getppid()) + "-Gh78Ij";
  const std::string other = ".other.json.tmp-Xy34Zw";
  for (const std::string& name : {dead, legacy, own, live, other}) put(dir / name, "{");

  EXPECT_EQ(load_settings(path), Settings(120, "every_30"));
  EXPECT_EQ(entries(dir), (std::set<std::string>{"settings.json", live, other}));

  // The version tool and the autostart entry share the same replacement, and so the cleanup.
  put(dir / dead, "{");
  replace_file(path, NEW_TEXT, "settings file");
  EXPECT_EQ(entries(dir), (std::set<std::string>{"settings.json", live, other}));
  // The autostart entry's leftovers go when the manager is made at start-up.
  const std::string entry_leftover = ".tarnwick.desktop.tmp-" + std::to_string(ended) + "-Kl90Mn";
  put(dir / entry_leftover, "[Desktop");
  XdgAutostartManager autostart(dir / "tarnwick.desktop", "/usr/bin/tarnwick");
  EXPECT_EQ(entries(dir).count(entry_leftover), 0u);
}

TEST_F(UserFiles, ARelativeHomeCountsAsUnset) {
  const char* old = std::getenv("HOME");
  const std::string saved = old ? old : "";
  for (const char* home : {"relhome", "", "./x"}) {
    ::setenv("HOME", home, 1);
    const std::optional<fs::path> found = home_directory();
    ASSERT_TRUE(found.has_value()) << home;
    EXPECT_TRUE(found->is_absolute()) << home << " gave " << *found;
    EXPECT_TRUE(default_settings_path().is_absolute()) << home;
    EXPECT_TRUE(xdg_settings_path().is_absolute()) << home;
    EXPECT_TRUE(xdg_autostart_path().is_absolute()) << home;
  }
  if (old) ::setenv("HOME", saved.c_str(), 1); else ::unsetenv("HOME");
}

TEST_F(UserFiles, WithoutAnyHomeLoadingGivesDefaultsAndSavingReportsWhy) {
  // No HOME and an account without a password entry.
  if (::geteuid() != 0 && ::getpwuid(::geteuid()) != nullptr) GTEST_SKIP() << "needs root to run as an unknown user";
  EXPECT_TRUE(in_child_as(::geteuid() == 0 ? std::optional<uid_t>(54321) : std::nullopt, [] {
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    if (home_directory() || !default_settings_path().empty() || !xdg_settings_path().empty()) return false;
    if (!(load_settings() == Settings()) || !(load_settings(xdg_settings_path()) == Settings())) return false;
    XdgAutostartManager autostart(xdg_autostart_path(), "/usr/bin/tarnwick");
    if (autostart.is_autostart_enabled()) return false;
    for (const std::function<void()>& save : std::initializer_list<std::function<void()>>{
             [] { save_settings(Settings(15, "every_10"), xdg_settings_path()); },
             [&] { autostart.enable_autostart(); }}) {
      try {
        save();
        return false;
      } catch (const std::runtime_error& error) {
        if (std::string(error.what()) != "Could not determine home directory") return false;
      }
    }
    return true;
  }));
}

}  // namespace
}  // namespace tarnwick
