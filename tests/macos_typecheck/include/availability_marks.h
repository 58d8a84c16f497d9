// Availability marks for our own declarations, in the form clang reads on a
// macOS target: a symbol Apple documents as introduced in a later macOS than
// the deployment target, or as not available on macOS at all, is an error in
// the type check as it is on a Mac. Not Apple's header.
#pragma once

/// Introduced in the given macOS version (for example 10.14).
#define TW_MACOS(version) __attribute__((availability(macos, introduced = version)))
/// Documented for other Apple systems only: never usable on macOS.
#define TW_MACOS_UNAVAILABLE __attribute__((availability(macos, unavailable)))
