#include "program/launch.h"

#include <cstdio>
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

void out(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void err(const std::string& text) {
  std::fputs(("tarnwick: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

int print_version() {
  try {
    SystemPackaging packaging(running_executable_path());
    out(version_text(local_version(std::nullopt, version_file_path(packaging.resource_dir()))));
    return EXIT_DONE;
  } catch (const std::exception& error) {
    err(error.what());
    return EXIT_FAILED;
  }
}

int send_command(const CommandLine& line) {
  const AskResult asked = ask_instance(user_control_folder(), control_request_text(line), MAX_CONTROL_REPLY, COMMAND_TIMEOUT_MS);
  if (asked.outcome == AskOutcome::NOT_RUNNING) {
    if (line.action == LaunchAction::STATUS)
      out(line.json ? std::string("{\"running\": false}\n") : std::string("Tarnwick is not running.\n"));
    else
      err("Tarnwick is not running.");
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
    if (reply.status) out(describe_status(*reply.status) + "\n");
    return EXIT_FAILED;
  }
  const ControlStatus status = reply.status.value_or(ControlStatus{});
  out(line.json ? status_json(status) : describe_status(status) + "\n");
  return EXIT_DONE;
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
      out(usage_text());
      return {EXIT_DONE, std::nullopt};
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
      out("Tarnwick is already running.\n");
      return {EXIT_DONE, std::nullopt};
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
