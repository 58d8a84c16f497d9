#include "program/launch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/status_bar_shell.h"
#include "app_version.h"
#include "command_line.h"
#include "control_protocol.h"
#include "platform/common/posix_process.h"
#include "platform/common/packaging.h"

namespace tarnwick {
namespace {

void err(const std::string& text) {
  std::fputs(("tarnwick: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Writes on standard output; false, said on standard error, when the text could not be written
// (a full disk, a closed pipe): a launch whose answer is lost has not done what it was asked.
[[nodiscard]] bool out(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (!written) {
    const int error = errno;
    std::clearerr(stdout);
    err(std::string("cannot write on standard output: ") + (error != 0 ? std::strerror(error) : "write error"));
  }
  return written;
}

int done_if(bool written) { return written ? EXIT_DONE : EXIT_FAILED; }

int print_version() {
  try {
    SystemPackaging packaging(running_executable_path());
    return done_if(out(version_text(local_version(std::nullopt, version_file_path(packaging.resource_dir())))));
  } catch (const std::exception& error) {
    err(error.what());
    return EXIT_FAILED;
  }
}

int send_command(const CommandLine& line) {
  AskResult asked;
  try {
    asked = ask_instance(user_control_folder(), control_request_text(line), MAX_CONTROL_REPLY, COMMAND_TIMEOUT_MS);
  } catch (const ControlFolderError& error) {
    err(error.what());
    return EXIT_FAILED;
  }
  if (asked.outcome == AskOutcome::NOT_RUNNING) {
    if (line.action != LaunchAction::STATUS) {
      err("Tarnwick is not running.");
      return EXIT_NOT_RUNNING;
    }
    if (!out(line.json ? std::string("{\"running\": false}\n") : std::string("Tarnwick is not running.\n")))
      return EXIT_FAILED;
    return EXIT_NOT_RUNNING;
  }
  if (asked.outcome == AskOutcome::FAILED) {
    err(asked.text);
    return EXIT_FAILED;
  }
  ControlReply reply;
  try {
    reply = parse_control_reply(asked.text);
  } catch (const ControlMessageError& error) {
    err(std::string("unreadable answer from Tarnwick: ") + error.what());
    return EXIT_FAILED;
  }
  if (!reply.ok) {
    err(reply.error);
    if (reply.status) static_cast<void>(out(describe_status(*reply.status) + "\n"));  // failed either way
    return EXIT_FAILED;
  }
  const ControlStatus status = reply.status.value_or(ControlStatus{});
  return done_if(out(line.json ? status_json(status) : describe_status(status) + "\n"));
}

}  // namespace

Launch begin_launch(int argc, const char* const* argv) {
  CommandLine line;
  try {
    line = parse_command_line(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const UsageError& error) {
    err(error.what());
    std::fputs("Try 'tarnwick --help' for more information.\n", stderr);
    return {EXIT_USAGE, std::nullopt};
  }
  switch (line.action) {
    case LaunchAction::HELP:
      return {done_if(out(usage_text())), std::nullopt};
    case LaunchAction::VERSION:
      return {print_version(), std::nullopt};
    case LaunchAction::START:
    case LaunchAction::STOP:
    case LaunchAction::STATUS:
      return {send_command(line), std::nullopt};
    case LaunchAction::RUN:
      break;
  }
  try {
    std::optional<InstanceClaim> claim = claim_instance(user_control_folder());
    if (!claim) {
      return {done_if(out("Tarnwick is already running.\n")), std::nullopt};
    }
    Launch launch;
    launch.claim.emplace(std::move(*claim));
    return launch;
  } catch (const std::exception& error) {
    err(error.what());
    return {EXIT_FAILED, std::nullopt};
  }
}

void CommandServer::serve(Answer answer) {
  if (_server || !_claim) return;
  StatusBarShell& shell = _shell;
  _server = std::make_unique<ControlServer>(
      std::move(*_claim), ControlMessages{MAX_CONTROL_MESSAGE, control_reply_error("refused: not this session's user")},
      [&shell](std::function<void()> task) { shell.post_to_main(std::move(task)); },
      std::move(answer));
  _claim.reset();
}

}  // namespace tarnwick
