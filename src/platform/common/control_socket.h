#pragma once
// The control socket on POSIX systems: one Tarnwick per user session, and the
// channel through which `tarnwick --start/--stop/--status` reach it.
//
// The socket and the instance lock lie in a folder of the user's own (mode
// 0700, see control_folder_for); the socket is made with mode 0600, and both
// ends check that the peer is the same user (SO_PEERCRED / getpeereid). The
// instance holds an exclusive lock on the lock file for its whole life, so a
// socket left behind by a killed instance is known stale and replaced.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace tarnwick {

/// Where the control socket's folder lies: "<runtime_dir>/tarnwick" when runtime_dir (XDG_RUNTIME_DIR)
/// is an absolute path, else "<temp_dir>/tarnwick-<uid>" (temp_dir "/tmp" when it is not absolute).
std::filesystem::path control_folder_for(std::string_view runtime_dir, std::string_view temp_dir, unsigned long uid);

/// The socket's name inside the folder.
inline constexpr std::string_view CONTROL_SOCKET_NAME = "control";
/// The lock file held by the running instance, inside the folder.
inline constexpr std::string_view INSTANCE_LOCK_NAME = "instance.lock";

/// What the server needs to know of the messages it carries, as the protocol above it defines them.
struct ControlMessages {
  std::size_t max_request = 0;  ///< the longest request read, line feed included
  std::string refused;          ///< the whole reply a peer of another user gets
};

/// The control folder's path for this process's user and environment (nothing is created).
std::filesystem::path user_control_folder();

/// Creates the folder (mode 0700) when missing; throws std::runtime_error when it is not a real
/// folder of this user (a link, another owner) and tightens its mode when it is looser.
void prepare_control_folder(const std::filesystem::path& folder);

/// What the running instance holds: the instance lock and the listening socket.
class InstanceClaim {
 public:
  /// Owns both descriptors; the socket's path is removed when the claim ends.
  InstanceClaim(int lock_fd, int listen_fd, std::string socket_path)
      : _lock_fd(lock_fd), _listen_fd(listen_fd), _socket_path(std::move(socket_path)) {}
  InstanceClaim(InstanceClaim&& other) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) = delete;
  InstanceClaim(const InstanceClaim&) = delete;
  ~InstanceClaim();
  /// The listening socket's descriptor.
  int listen_fd() const { return _listen_fd; }

 private:
  int _lock_fd;
  int _listen_fd;
  std::string _socket_path;
};

/// Becomes the user's one instance: takes the lock and listens on the socket (replacing a stale
/// one); no value when another instance holds the lock. Throws std::runtime_error on failures.
std::optional<InstanceClaim> claim_instance(const std::filesystem::path& folder);

/// Serves the control socket on a thread of its own. Each connection of the same user is read
/// (one message, bounded in size and time) and handed to the main thread with post; there the
/// handler's answer goes back to the peer. Peers of another user are refused on the spot.
class ControlServer {
 public:
  /// Runs a task on the main thread (the shell's post_to_main).
  using Post = std::function<void(std::function<void()>)>;
  /// Answers the bytes a peer sent with a reply line; runs on the main thread.
  using Handler = std::function<std::string(std::string_view)>;

  /// Starts serving at once: requests are read up to messages.max_request bytes.
  ControlServer(InstanceClaim claim, ControlMessages messages, Post post, Handler handler);
  /// Stops the thread; the socket stays until the lock is released with the claim.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  /// How long a peer may take to send its message, in milliseconds.
  static constexpr int READ_TIMEOUT_MS = 2000;

 private:
  void serve();
  void serve_one(int client);

  InstanceClaim _claim;
  ControlMessages _messages;
  Post _post;
  Handler _handler;
  int _wake[2] = {-1, -1};
  std::thread _thread;
};

/// How asking the running instance went.
enum class AskOutcome {
  ANSWERED,     ///< the instance replied (the reply is in text)
  NOT_RUNNING,  ///< no instance listens
  FAILED,       ///< it could not be asked or did not answer (why is in text)
};

/// The outcome of ask_instance.
struct AskResult {
  AskOutcome outcome = AskOutcome::FAILED;  ///< how it went
  std::string text;                         ///< the reply, or why there is none
};

/// Sends a request to the instance listening in the folder and reads its reply (at most max_reply
/// bytes, for at most timeout_ms milliseconds); refuses an instance that belongs to another user.
AskResult ask_instance(const std::filesystem::path& folder, std::string_view request, std::size_t max_reply,
                       int timeout_ms);

/// The uid of the peer of a connected Unix socket; no value when the system cannot tell.
std::optional<unsigned long> socket_peer_uid(int fd);

}  // namespace tarnwick
