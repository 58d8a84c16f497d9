#pragma once
// The commands of later launches (`tarnwick --start/--stop/--status`) as the
// controller meets them: one request at a time, on the main thread, each
// answered with one reply line.

#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

/// Where the running instance receives the commands of later launches.
class CommandSource {
 public:
  /// Answers the bytes of one request with a reply line; runs on the main thread.
  using Answer = std::function<std::string(std::string_view request)>;
  virtual ~CommandSource() = default;
  /// From now on hands every request to answer and sends its reply back to the launch.
  virtual void serve(Answer answer) = 0;
};

}  // namespace tarnwick
