#pragma once
// Descriptors 0, 1 and 2 belong to standard input, output and error. A program
// started with one of them closed hands that number to the next file or
// connection it opens; a log line written to "standard output" would then land
// in that file or connection (the display server's, for one) and corrupt it.

namespace tarnwick {

/// Points each of descriptors 0, 1 and 2 that is closed at /dev/null. Call it
/// first in main, before anything opens a file or a connection. Best effort:
/// where /dev/null cannot be opened, nothing changes.
void open_closed_standard_streams() noexcept;

}  // namespace tarnwick
