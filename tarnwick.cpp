// The tarnwick program: makes the backend it was built with, starts the one
// application controller on that backend's facilities and runs the event loop
// on the main thread until the user quits.

#include <cstdio>
#include <exception>

#include "app.h"
#include "platform/platform.h"
#include "program/launch.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  tarnwick::open_closed_standard_streams();  // before anything takes descriptor 0, 1 or 2
  // Help, the version, usage errors and commands for the running Tarnwick end
  // here, with no desktop touched; a plain launch goes on only as the user's
  // one instance, which then serves the commands of later launches.
  tarnwick::Launch launch = tarnwick::begin_launch(argc, argv);
  if (launch.exit_status) return *launch.exit_status;
  try {
    auto backend = tarnwick::make_backend(argc, argv);
    tarnwick::CommandServer commands(std::move(*launch.claim), *backend->platform().shell);
    backend->platform().commands = &commands;
    tarnwick::TarnwickApp app(backend->platform());
    app.run();
  } catch (const std::exception& error) {
    // A start-up that cannot complete ends the program with its reason.
    std::fprintf(stderr, "tarnwick: %s\n", error.what());
    return 1;
  } catch (...) {
    // Anything else (on macOS also an Objective-C exception) ends it the same way.
    std::fprintf(stderr, "tarnwick: unknown exception\n");
    return 1;
  }
  return 0;
}
