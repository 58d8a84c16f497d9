#include "platform/common/posix_process.h"
#include "sandbox.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>


namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(PosixProcessRunner, ReportsExitStatuses) {
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"/usr/bin/true", {}, 0},  // where both Debian and macOS keep it
      {"/usr/bin/false", {}, 1},
      {"/bin/sh", {"-c", "exit 3"}, 3},
      {"/bin/sh", {"-c", "kill -TERM $$"}, 128 + 15},
  };
  PosixProcessRunner runner;
  for (const auto& c : cases) {
    for (bool capture : {false, true}) {
      const auto result = runner.run(c.program, c.args, capture);
      EXPECT_EQ(result.exit_status, c.status) << c.program << (c.args.empty() ? "" : " " + c.args.back());
    }
  }
}

TEST(PosixProcessRunner, CapturesStandardOutputAndErrorApart) {
  PosixProcessRunner runner;
  const auto result = runner.run("/bin/sh", {"-c", "printf out; printf err >&2; exit 2"}, true);
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(result.out, "out");
  EXPECT_EQ(result.err, "err");

  const auto inherited = runner.run("/bin/sh", {"-c", "printf ''"}, false);
  EXPECT_TRUE(inherited.out.empty());
  EXPECT_TRUE(inherited.err.empty());
}

TEST(PosixProcessRunner, ArgumentsReachTheProgramUntouchedByAnyShell) {
  PosixProcessRunner runner;
  const auto result = runner.run("/bin/echo", {"a  b", "$HOME", "*", "; true"}, true);
  EXPECT_EQ(result.out, "a  b $HOME * ; true\n");
}

TEST(PosixProcessRunner, LargeOutputOnBothStreamsDoesNotDeadlock) {
  // Far more than a pipe holds, on both streams, interleaved.
  PosixProcessRunner runner;
  const auto result = runner.run(
      "/bin/sh", {"-c", "i=0; while [ $i -lt 4000 ]; do echo eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee >&2; "
                        "echo oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo; i=$((i+1)); done"},
      true);
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.out.size(), 4000u * 61);
  EXPECT_EQ(result.err.size(), 4000u * 41);
}

TEST(PosixProcessRunner, ProgramsThatCannotStartRaiseProcessStartError) {
  const testing::TempDir temp("tarnwick-spawn");
  const std::string dir = temp.path().string();
  const fs::path plain = temp / "not-executable";
  std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    std::string program;
    std::string reason;
  };
  const Case cases[] = {
      {"/nonexistent/tarnwick-tool", "No such file or directory: '/nonexistent/tarnwick-tool'"},
      {dir, "Is a directory"},
      {"true", "Not an absolute program path: 'true'"},
      {"", "Not an absolute program path"},
  };
  PosixProcessRunner runner;
  for (const auto& c : cases) {
    try {
      runner.run(c.program, {}, true);
      ADD_FAILURE() << c.program << " started";
    } catch (const ProcessStartError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  // A file without any execute bit runs for nobody, root included.
  EXPECT_THROW(runner.run(plain.string(), {}, false), ProcessStartError);
}

TEST(PosixProcessImage, KnowsItsExecutableAndArguments) {
  const char* argv[] = {"tarnwick", "x", nullptr};
  PosixProcessImage image(2, argv);
  EXPECT_EQ(image.arguments(), (std::vector<std::string>{"tarnwick", "x"}));
  const std::string executable = image.executable_path();
  ASSERT_FALSE(executable.empty());
  EXPECT_TRUE(fs::path(executable).is_absolute());
  EXPECT_EQ(fs::path(executable), fs::canonical(running_executable_path()));
}

TEST(PosixProcessImage, FailedReplaceThrowsAndLeavesTheProcessRunning) {
  const char* argv[] = {"tarnwick", nullptr};
  PosixProcessImage image(1, argv);
  try {
    image.replace("/nonexistent/tarnwick", {"/nonexistent/tarnwick", "tarnwick"});
    FAIL() << "replace returned";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
  }
}

}  // namespace
}  // namespace tarnwick
