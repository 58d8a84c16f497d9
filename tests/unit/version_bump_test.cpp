// The version bump tool, run as the developer runs it (a child process with its
// own exit status, standard output and standard error), plus its parts called
// directly where the exact error texts matter.

#include "version_bump.h"
#include "sandbox.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace tarnwick::version_bump {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// What a finished run of the tool left behind.
struct ToolRun {
  int status = -1;  ///< exit status, or minus the signal that ended it
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

/// A pipe whose ends close on exec (pipe2 is not offered everywhere, macOS lacks it).
bool make_cloexec_pipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  for (int i = 0; i < 2; ++i) ::fcntl(ends[i], F_SETFD, FD_CLOEXEC);
  return true;
}

/// Reads both pipes to their end, whichever has data, so neither can fill up and stall the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::vector<pollfd> open_fds{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  while (!open_fds.empty()) {
    if (::poll(open_fds.data(), static_cast<nfds_t>(open_fds.size()), -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (auto it = open_fds.begin(); it != open_fds.end();) {
      char buffer[4096];
      const ssize_t got = it->revents ? ::read(it->fd, buffer, sizeof buffer) : -1;
      if (got > 0) (it->fd == out_fd ? out : err).append(buffer, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && it->revents && errno != EINTR)) {
        ::close(it->fd);
        it = open_fds.erase(it);
      } else {
        ++it;
      }
    }
  }
}

/// Runs the built tool with `args` in `cwd`; `file_size_limit` caps the size of
/// any file it writes (a write beyond fails with "File too large"). Output is
/// captured through pipes, which the limit does not touch.
ToolRun run_tool(const std::vector<std::string>& args, const fs::path& cwd,
                 std::optional<rlim_t> file_size_limit = std::nullopt) {
  std::vector<std::string> storage{TARNWICK_VERSION_BUMP};
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out_pipe[2], err_pipe[2];
  if (!make_cloexec_pipe(out_pipe) || !make_cloexec_pipe(err_pipe)) throw std::runtime_error("pipe failed");

  const pid_t pid = ::fork();
  if (pid == 0) {  // child: only async-signal-safe calls until exec
    if (::dup2(out_pipe[1], STDOUT_FILENO) < 0 || ::dup2(err_pipe[1], STDERR_FILENO) < 0 || ::chdir(cwd.c_str()) != 0) {
      _exit(127);
    }
    if (file_size_limit) {
      const rlimit limit{*file_size_limit, *file_size_limit};
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of killing
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ToolRun result;
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    throw std::runtime_error("fork failed");
  }
  drain(out_pipe[0], err_pipe[0], result.out, result.err);
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  return result;
}

/// A fresh folder holding nothing but what a test puts there (the version file).
class VersionBumpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    project_version_before_ = slurp(DEFAULT_PATH);
  }
  void TearDown() override {
    EXPECT_EQ(slurp(DEFAULT_PATH), project_version_before_) << "the project's own version file was touched";
  }

  ToolRun run(const std::vector<std::string>& args, std::optional<rlim_t> file_size_limit = std::nullopt) {
    return run_tool(args, folder_, file_size_limit);
  }

  /// `args` with every "@" replaced by the version file's path.
  std::vector<std::string> with_path(std::vector<std::string> args) const {
    for (std::string& arg : args) {
      for (auto at = arg.find('@'); at != std::string::npos; at = arg.find('@')) arg.replace(at, 1, file_.string());
    }
    return args;
  }

  testing::TempDir temp_{"tarnwick-bump"};
  fs::path root_ = temp_.path();
  fs::path folder_ = root_ / "work";
  fs::path file_ = folder_ / "version.txt";
  std::string project_version_before_;
};

struct BumpCase {
  std::string content;
  std::vector<std::string> args;  // "@" stands for the version file's path
  std::string printed;
};

TEST_F(VersionBumpTool, RaisesTheRequestedNumberAndWritesExactlyTheNewVersion) {
  const std::vector<BumpCase> cases{
      {"1.2.3\n", {"--file", "@"}, "1.2.4"},
      {"1.2.3\n", {"--patch", "--file", "@"}, "1.2.4"},
      {"1.2.3\n", {"--file=@", "--minor"}, "1.3.0"},
      {"1.2.3\n", {"--major", "--file", "@"}, "2.0.0"},
      {"1.9.9\n", {"--patch", "--file", "@"}, "1.9.10"},
      {"01.002.3\n", {"--patch", "--file", "@"}, "1.2.4"},
      {"000000000000000000000000007.0.0\n", {"--file", "@"}, "7.0.1"},
      {"0.0.0", {"--major", "--file", "@"}, "1.0.0"},
      {"1.2.3", {"--file", "@"}, "1.2.4"},
      {"\n\n  1.2.3  \r\n\n", {"--file", "@"}, "1.2.4"},
      {"\t1.2.3\r", {"--minor", "--file", "@"}, "1.3.0"},
      {"\xc2\xa0" "1.2.3\xe2\x80\x83\n", {"--file", "@"}, "1.2.4"},  // no-break space, em space
      {"18446744073709551614.7.7\n", {"--major", "--file", "@"}, "18446744073709551615.0.0"},
      {"18446744073709551615.7.7\n", {"--minor", "--file", "@"}, "18446744073709551615.8.0"},
      {"1.2.3\n", {"--patch", "--patch", "--file", "@"}, "1.2.4"},
      {"1.2.3\n", {"--ma", "--fi", "@"}, "2.0.0"},
      {"1.2.3\n", {"--fi=@", "--mi"}, "1.3.0"},
      {"1.2.3\n", {"--pa", "--f=@"}, "1.2.4"},
  };
  for (const BumpCase& c : cases) {
    SCOPED_TRACE("content " + quoted_literal(c.content) + ", first option " + c.args.front());
    put(file_, c.content);
    const ToolRun result = run(with_path(c.args));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.printed + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(slurp(file_), c.printed + "\n");
    EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"version.txt"}) << "a temporary file was left behind";
  }
}

TEST_F(VersionBumpTool, DryRunPrintsButLeavesTheFileByteForByte) {
  for (const auto& args : {std::vector<std::string>{"--dry-run", "--major", "--file", "@"},
                           std::vector<std::string>{"--major", "--dry", "--fi=@"}}) {
    put(file_, "  01.2.3\r\n");
    const ToolRun result = run(with_path(args));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "2.0.0\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(slurp(file_), "  01.2.3\r\n");
    EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"version.txt"});
  }
}

TEST_F(VersionBumpTool, ContentThatIsNotAVersionFailsNamingTheTrimmedContent) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "''"},
      {"\n \r\n", "''"},
      {"1.2\n", "'1.2'"},
      {"1.2.3.4\n", "'1.2.3.4'"},
      {"1..3\n", "'1..3'"},
      {"1.2.3.\n", "'1.2.3.'"},
      {"v1.2.3\n", "'v1.2.3'"},
      {"+1.2.3\n", "'+1.2.3'"},
      {"1.-2.3\n", "'1.-2.3'"},
      {"1.2. 3\n", "'1.2. 3'"},
      {"1.2.3-beta\n", "'1.2.3-beta'"},
      {"1.2.3\n4.5.6\n", "'1.2.3\\n4.5.6'"},
      {"1.2.3\t4\n", "'1.2.3\\t4'"},
      {"1.2.x\\y\n", "'1.2.x\\\\y'"},
      {"1.2.x'y\n", "'1.2.x\\'y'"},
      {"1.2.x'\"y\n", "'1.2.x\\'\"y'"},
      {"1.2.3\x07\n", "'1.2.3\\x07'"},
      {"1.2.\xd9\xa3\n", "'1.2.\\u0663'"},                  // ARABIC-INDIC DIGIT THREE is not 0-9
      {"\xef\xbb\xbf" "1.2.3\n", "'\\ufeff1.2.3'"},       // a byte order mark is no white space
      {"1.2.3\xe2\x80\x8b\n", "'1.2.3\\u200b'"},          // nor is a zero-width space
  };
  for (const auto& [content, literal] : cases) {
    SCOPED_TRACE("content " + quoted_literal(content));
    put(file_, content);
    const ToolRun result = run(with_path({"--file", "@"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "VERSION must be MAJOR.MINOR.PATCH, got: " + literal + "\n");
    EXPECT_EQ(slurp(file_), content);
  }
}

TEST_F(VersionBumpTool, NumbersBeyondTheLargestFailWithoutWrappingOrWriting) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases{
      {"18446744073709551616.0.0\n", "--patch",
       "VERSION number too large (the largest is 18446744073709551615), got: '18446744073709551616.0.0'\n"},
      {"1.99999999999999999999999.0\n", "--patch",
       "VERSION number too large (the largest is 18446744073709551615), got: '1.99999999999999999999999.0'\n"},
      {"1.2.18446744073709551615\n", "--patch", "Cannot raise the patch number past 18446744073709551615\n"},
      {"1.18446744073709551615.2\n", "--minor", "Cannot raise the minor number past 18446744073709551615\n"},
      {"18446744073709551615.1.2\n", "--major", "Cannot raise the major number past 18446744073709551615\n"},
  };
  for (const auto& [content, level, message] : cases) {
    SCOPED_TRACE(content);
    put(file_, content);
    const ToolRun result = run(with_path({level, "--file", "@"}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, message);
    EXPECT_EQ(slurp(file_), content);
  }
}

TEST_F(VersionBumpTool, MissingFileFailsAndCreatesNothing) {
  const ToolRun result = run(with_path({"--file", "@"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cannot read the version file " + file_.string() + ": No such file or directory\n");
  EXPECT_TRUE(entries_of(folder_).empty());
}

TEST_F(VersionBumpTool, UnreadableOrUndecodableFileFailsWithTheReason) {
  put(file_, "1.\xff.3\n");
  ToolRun result = run(with_path({"--file", "@"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "The version file " + file_.string() + " is not valid UTF-8\n");
  EXPECT_EQ(slurp(file_), "1.\xff.3\n");

  put(file_, "1.2.3\xe2\x82");
  result = run(with_path({"--file", "@"}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "The version file " + file_.string() + " is not valid UTF-8\n");

  result = run({"--file", folder_.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cannot read the version file " + folder_.string() + ": Is a directory\n");
}

TEST_F(VersionBumpTool, UsageErrorsEndWithStatusTwoBeforeAnythingIsRead) {
  // The version file does not exist: had the tool got as far as reading, it would end with status 1.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--major", "--minor", "--file", "@"}, "choose at most one of --major, --minor and --patch"},
      {{"--patch", "--file", "@", "--major"}, "choose at most one of --major, --minor and --patch"},
      {{"--m", "--file", "@"}, "option '--m' is ambiguous (--major, --minor)"},
      {{"--file", "@", "--bogus=1"}, "unknown option '--bogus'"},
      {{"-x", "--file", "@"}, "unknown option '-x'"},
      {{"--file", "@", "extra", "more"}, "unexpected argument 'extra'"},
      {{"--file", "@", "--", "-x"}, "unexpected argument '-x'"},
      {{"--file"}, "--file needs a path"},
      {{"--file", "--major"}, "--file needs a path"},
      {{"--file", "-h"}, "--file needs a path"},
      {{"--fi", "--", "--major"}, "--file needs a path"},
      {{"--file=-x"}, "--file needs a path"},
      {{"--dry-run=yes", "--file", "@"}, "option --dry-run takes no value"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.front());
    const ToolRun result = run(with_path(args));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "version_bump: " + message + "\n" + usage_text());
    EXPECT_TRUE(entries_of(folder_).empty());
  }
}

TEST_F(VersionBumpTool, HelpPrintsUsageAndOptionsAndReadsNothing) {
  for (const char* help : {"--help", "-h", "--he"}) {
    const ToolRun result = run(with_path({"--file", "@", help}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, help_text());
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(entries_of(folder_).empty());
  }
  const std::string text = help_text();
  EXPECT_EQ(text.rfind(usage_text(), 0), 0u);
  for (const char* option : {"--help", "--file PATH", "--dry-run", "--major", "--minor", "--patch"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
}

TEST_F(VersionBumpTool, LastFileOptionWins) {
  const fs::path first = folder_ / "first.txt";
  put(first, "1.0.0\n");
  put(file_, "5.0.0\n");
  const ToolRun result = run({"--file", first.string(), "--minor", "--file=" + file_.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "5.1.0\n");
  EXPECT_EQ(slurp(file_), "5.1.0\n");
  EXPECT_EQ(slurp(first), "1.0.0\n");
}

TEST_F(VersionBumpTool, DefaultFileIsTheProjectsNotTheCurrentFolders) {
  if (!fs::exists(DEFAULT_PATH)) GTEST_SKIP() << "the project has no version file";
  fs::create_directories(folder_ / "docs");
  put(folder_ / "docs" / "version.txt", "7.7.7\n");
  put(file_, "7.7.7\n");
  const ToolRun result = run({"--dry-run"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, bumped_version(read_version(DEFAULT_PATH), "patch") + "\n");
  EXPECT_EQ(slurp(folder_ / "docs" / "version.txt"), "7.7.7\n");
}

// A write that fails part way must not cost the old version: the new content goes
// to a temporary file beside the version file and only a complete one replaces it.
TEST_F(VersionBumpTool, FailedWriteLeavesTheOldFileWholeAndNoLeftovers) {
  put(file_, "1.2.3\n");
  const ToolRun result = run(with_path({"--file", "@"}), /*file_size_limit=*/3);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Cannot write the version file " + file_.string() + ": File too large\n");
  EXPECT_EQ(slurp(file_), "1.2.3\n");
  EXPECT_EQ(entries_of(folder_), std::vector<std::string>{"version.txt"});
}

TEST_F(VersionBumpTool, RewriteKeepsPermissionsAndFollowsASymbolicLink) {
  const fs::path real = folder_ / "real.txt";
  put(real, "3.4.5\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, file_);
  const ToolRun result = run(with_path({"--file", "@"}));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(slurp(real), "3.4.6\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(VersionBumpParts, ParseSemverTrimsAndDropsLeadingZeros) {
  EXPECT_EQ(parse_semver(" \t01.002.0003\r\n"), (VersionNumbers{1, 2, 3}));
  EXPECT_EQ(parse_semver("0.0.0"), (VersionNumbers{0, 0, 0}));
  EXPECT_EQ(parse_semver("18446744073709551615.0.1"), (VersionNumbers{18446744073709551615u, 0, 1}));
}

TEST(VersionBumpParts, ParseSemverNamesTheTextAsReceivedBeforeTrimming) {
  try {
    parse_semver(" 1.2\n");
    FAIL() << "no error";
  } catch (const VersionError& error) {
    EXPECT_STREQ(error.what(), "VERSION must be MAJOR.MINOR.PATCH, got: ' 1.2\\n'");
  }
}

TEST(VersionBumpParts, BumpedVersionRejectsOtherLevelsByName) {
  for (const char* level : {"build", "Major", "", "patch "}) {
    try {
      bumped_version("1.2.3", level);
      FAIL() << "no error for " << level;
    } catch (const VersionError& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown bump level: " + std::string(level));
    }
  }
  // The version is checked first: a bad version names the version, not the level.
  EXPECT_THROW(
      {
        try {
          bumped_version("x", "build");
        } catch (const VersionError& error) {
          EXPECT_STREQ(error.what(), "VERSION must be MAJOR.MINOR.PATCH, got: 'x'");
          throw;
        }
      },
      VersionError);
}

TEST(VersionBumpParts, QuotedLiteralAlwaysUsesSingleQuotesAndEscapesAllButPrintableAscii) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"", "''"},
      {"a b ~\"", "'a b ~\"'"},
      {"back\\slash", "'back\\\\slash'"},
      {"\t\n\r", "'\\t\\n\\r'"},
      {std::string("\0\x1b\x7f", 3), "'\\x00\\x1b\\x7f'"},
      {"it's", "'it\\'s'"},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"caf\xc3\xa9 \xe2\x86\x92 \xf0\x9f\x98\x80", "'caf\\u00e9 \\u2192 \\U0001f600'"},
      {"\xc2\x85\xc2\xa0", "'\\u0085\\u00a0'"},
      {"\xe2\x80\xa8\xef\xbb\xbf", "'\\u2028\\ufeff'"},
      {"\xf3\xa0\x80\x81", "'\\U000e0001'"},
      {"\xff", "'\\xff'"},
      {"\xed\xa0\x80", "'\\xed\\xa0\\x80'"},  // an encoded surrogate is no character
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(quoted_literal(text), literal);
}

TEST(VersionBumpParts, ParseArgsCanRunRepeatedlyInOneProcess) {
  EXPECT_THROW(parse_args({"--m"}), UsageError);
  const ParsedArgs defaults = parse_args({});
  EXPECT_EQ(defaults.file, DEFAULT_PATH);
  EXPECT_FALSE(defaults.dry_run || defaults.major || defaults.minor || defaults.patch || defaults.help);
  EXPECT_EQ(bump_level_from_args(defaults), "patch");
  const ParsedArgs parsed = parse_args({"--dry-run", "--file", "a", "--minor", "--file=b"});
  EXPECT_EQ(parsed.file, "b");
  EXPECT_TRUE(parsed.dry_run);
  EXPECT_EQ(bump_level_from_args(parsed), "minor");
  EXPECT_EQ(bump_level_from_args(parse_args({"--major", "--major"})), "major");
  EXPECT_EQ(parse_args({"--file", "-"}).file, "-");  // "-" alone is a file of that name
}

TEST(VersionBumpParts, WriteVersionCreatesAMissingFileAndReportsAMissingFolder) {
  const testing::TempDir temp("tarnwick-bump");
  const fs::path& folder = temp.path();
  write_version(folder / "version.txt", "2.0.0");
  EXPECT_EQ(slurp(folder / "version.txt"), "2.0.0\n");
  const fs::path nowhere = folder / "missing" / "version.txt";
  try {
    write_version(nowhere, "2.0.0");
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot write the version file " + nowhere.string() + ": No such file or directory");
  }
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"version.txt"});
}

}  // namespace
}  // namespace tarnwick::version_bump
