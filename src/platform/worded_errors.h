#pragma once
// Errors that cross the seam with the person's words: a backend's facility
// (the login items, say) throws an ExplainedError and the core tells the
// person why their choice did not stick; an error that reaches a shell is
// shown in the words error_notice gives.

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwick {

/// An error that carries its reason in the person's words beside the text it is logged with.
class ExplainedError : public std::runtime_error {
 public:
  /// An error logged as `logged` whose reason, for the person, is `reason` (a clause, no final stop).
  ExplainedError(const std::string& logged, std::string reason)
      : std::runtime_error(logged), _reason(std::move(reason)) {}
  /// Why it failed, in the person's words.
  const std::string& reason() const noexcept { return _reason; }

 private:
  std::string _reason;
};

/// An error the core has already put in words, reaching the shell with the whole notice to show. The
/// shell logs its text as it is (the core's own log line: nothing unforeseen happened) and shows the notice.
class NoticedError : public std::runtime_error {
 public:
  /// An error logged as `logged` and shown as `notice`.
  NoticedError(const std::string& logged, std::string notice)
      : std::runtime_error(logged), _notice(std::move(notice)) {}
  /// The notification text.
  const std::string& notice() const noexcept { return _notice; }

 private:
  std::string _notice;
};

/// The error's text without the standard library's "filesystem error: " prefix.
std::string without_library_prefix(std::string_view text);

/// What the person is shown for an error that reached the shell: a NoticedError's
/// notice, else the error's text without the standard library's "filesystem error: " prefix.
std::string error_notice(const std::exception& error);

/// What is logged when something of the user's must be kept and no home folder is known.
inline constexpr std::string_view NO_HOME_MESSAGE = "Could not determine home directory";

/// The reason given when no home folder is known, so nothing of the user's can be kept.
inline constexpr std::string_view NO_HOME_REASON = "no home folder is known for your account";

/// The error for a change that needs the home folder when none is known.
inline ExplainedError no_home_error() { return ExplainedError(std::string(NO_HOME_MESSAGE), std::string(NO_HOME_REASON)); }

}  // namespace tarnwick
