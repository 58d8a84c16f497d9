#pragma once
// What the tarnwick program does with its command line before any desktop is
// touched: print help or the version, refuse a usage error, hand a command to
// the running instance, or become the user's one instance. Then, once the
// controller runs, serve the commands of later launches through it.

#include <memory>
#include <optional>
#include <utility>

#include "platform/command_source.h"
#include "platform/common/control_socket.h"

namespace tarnwick {

class StatusBarShell;

/// The outcome of a launch's first step.
struct Launch {
  std::optional<int> exit_status;     ///< set: the launch is over (help, version, a command, a usage error)
  std::optional<InstanceClaim> claim; ///< otherwise: this process is the user's one instance
};

/// Reads the command line and does what needs no desktop, printing on standard output and
/// standard error. Needs no display and no session bus.
Launch begin_launch(int argc, const char* const* argv);

/// How long a command waits for the running instance's answer, in milliseconds (a start may wait
/// on the permission alert).
inline constexpr int COMMAND_TIMEOUT_MS = 30000;

/// The commands of later launches, read from the control socket of the instance's claim; each
/// runs on the shell's main thread once the controller serves them.
class CommandServer final : public CommandSource {
 public:
  /// Holds the claim; nothing is read before serve.
  CommandServer(InstanceClaim claim, StatusBarShell& shell) : _claim(std::move(claim)), _shell(shell) {}
  /// Starts reading the socket on a thread of its own (once).
  void serve(Answer answer) override;

 private:
  std::optional<InstanceClaim> _claim;
  StatusBarShell& _shell;
  std::unique_ptr<ControlServer> _server;
};

}  // namespace tarnwick
