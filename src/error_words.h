#pragma once
// Error words: what a person is told when a change they chose could not be
// made. The log keeps each error's own text; the notification says, in plain
// words, what was not kept and why, naming the folder or file concerned.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwick {

/// The reason given when no home folder is known, so nothing of the user's can be kept.
inline constexpr std::string_view NO_HOME_REASON = "no home folder is known for your account";

/// An error that carries its reason in the person's words beside the text it is logged with.
class ExplainedError : public std::runtime_error {
 public:
  /// An error logged as `logged` whose reason, for the person, is `reason` (a clause, no final stop).
  ExplainedError(const std::string& logged, std::string reason);
  /// Why it failed, in the person's words.
  const std::string& reason() const noexcept { return _reason; }

 private:
  std::string _reason;
};

/// An error that reaches the shell with the whole notice to show; logged with the text of the error it stands for.
class NoticedError : public std::runtime_error {
 public:
  /// An error logged as `logged` and shown as `notice`.
  NoticedError(const std::string& logged, std::string notice);
  /// The notification text.
  const std::string& notice() const noexcept { return _notice; }

 private:
  std::string _notice;
};

/// Why a change to a file or folder failed, as a clause for the person, with the
/// home folder written as "~": "the folder ~/.config/tarnwick is read-only".
/// An ExplainedError gives its own reason; an error of no known kind its text,
/// without the standard library's "filesystem error: " prefix.
std::string failure_reason(const std::exception& error);

/// "Your choice was not saved: <reason>."
std::string not_saved_notice(const std::exception& error);

/// What the person is shown for an error that reached the shell: a NoticedError's
/// notice, else the error's text without the standard library's "filesystem error: " prefix.
std::string error_notice(const std::exception& error);

}  // namespace tarnwick
