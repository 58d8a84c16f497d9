#pragma once
// Some behaviours show only across processes: what reaches the real standard
// output, what differs from one run to the next. A probe is a small piece of
// this test program that runs instead of the tests when the program is started
// again with TARNWICK_TEST_PROBE naming it; it writes to standard output and
// exits before any test runs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/common/posix_process.h"

namespace tarnwick::testing {

/// Registers a probe: when this program was started to run `name`, runs it,
/// flushes standard output and ends the process. Use at namespace scope:
/// `const bool registered = register_probe("name", [] { ... });`
inline bool register_probe(const char* name, void (*probe)()) {
  const char* wanted = std::getenv("TARNWICK_TEST_PROBE");
  if (wanted == nullptr || std::strcmp(wanted, name) != 0) return false;
  probe();
  std::fflush(stdout);
  std::_Exit(0);
}

/// Starts this program again to run the named probe and returns its standard output.
inline std::string run_probe(const std::string& name) {
  const std::string command =
      "TARNWICK_TEST_PROBE='" + name + "' '" + running_executable_path().string() + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start the probe " + name);
  std::string out;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, count);
  if (::pclose(pipe) != 0) throw std::runtime_error("the probe " + name + " failed");
  return out;
}

}  // namespace tarnwick::testing
