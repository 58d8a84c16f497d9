// A launch whose answer cannot be written (`tarnwick --status >/dev/full`)
// has not done what it was asked: it says so on standard error and ends with
// status 1, whatever the answer was; the same launch to a file succeeds.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "command_line.h"
#include "control_protocol.h"
#include "platform/common/control_socket.h"
#include "program/launch.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class LaunchStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnwick-launch-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) saved_runtime = runtime;
    setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  }
  void TearDown() override {
    if (saved_runtime) setenv("XDG_RUNTIME_DIR", saved_runtime->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(root);
  }

  struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
  };

  // Runs begin_launch with the arguments, standard output going to `to` and standard error to a file.
  Outcome launch(std::vector<const char*> args, const std::string& to) {
    args.insert(args.begin(), "tarnwick");
    const std::string out_path = to.empty() ? (root / "out").string() : to;
    const std::string err_path = (root / "err").string();
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    close(out_fd);
    close(err_fd);
    Outcome outcome;
    Launch result = begin_launch(static_cast<int>(args.size()), args.data());
    std::fflush(stdout);
    std::clearerr(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    outcome.status = result.exit_status.value_or(-1);
    outcome.out = to.empty() ? read(root / "out") : "";
    outcome.err = read(root / "err");
    return outcome;
  }

  static std::string read(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  fs::path root;
  std::optional<std::string> saved_runtime;
};

TEST_F(LaunchStreams, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
  // A running instance that answers (its tasks run on its own thread here).
  auto claim = claim_instance(root / "tarnwick");
  ASSERT_TRUE(claim.has_value());
  ControlServer server(
      std::move(*claim), ControlMessages{MAX_CONTROL_MESSAGE, control_reply_error("refused")},
      [](std::function<void()> task) { task(); },
      [](std::string_view) { return control_reply_ok({SessionState::INACTIVE, std::nullopt, true}); });

  struct Case {
    std::vector<const char*> args;
    int status;  // to a file
    std::string out;
  };
  const Case cases[] = {
      {{"--status"}, EXIT_DONE, "Protection is off.\n"},
      {{"--status", "--json"}, EXIT_DONE, "{\"running\": true"},
      {{"--stop"}, EXIT_DONE, "Protection is off.\n"},
      {{"--help"}, EXIT_DONE, "Usage: tarnwick"},
      {{}, EXIT_DONE, "Tarnwick is already running.\n"},
  };
  for (const Case& c : cases) {
    const Outcome written = launch(c.args, "");
    EXPECT_EQ(written.status, c.status) << written.err;
    EXPECT_EQ(written.out.rfind(c.out, 0), 0u) << written.out;
    const Outcome full = launch(c.args, "/dev/full");
    EXPECT_EQ(full.status, EXIT_FAILED) << (c.args.empty() ? "" : c.args[0]);
    EXPECT_NE(full.err.find("cannot write on standard output: No space left on device"), std::string::npos) << full.err;
  }
}

TEST_F(LaunchStreams, NotRunningToAFullOutputIsAFailureToo) {
  EXPECT_EQ(launch({"--status"}, "").status, EXIT_NOT_RUNNING);
  EXPECT_EQ(launch({"--status"}, "/dev/full").status, EXIT_FAILED);
}

}  // namespace
}  // namespace tarnwick
