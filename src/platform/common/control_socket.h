#pragma once
// The control socket on POSIX systems: one Tarnwick per user session, and the
// channel through which `tarnwick --start/--stop/--status` reach it.
//
// The socket lies in a folder of the user's own (mode 0700, see
// control_folder_for) that no cleaner empties and no other user can take
// first; the socket is made with mode 0600, and both ends check that the peer
// is the same user (SO_PEERCRED / getpeereid). The running instance holds an
// exclusive lock on the folder itself, opened, for its whole life: removing the
// files in it lets no second instance start. Where the system cannot lock a
// folder (a network file system), the lock file in it is what is held. Every
// second the instance checks that its folder, lock file and socket are still
// its own and puts back what was taken away.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/log_throttle.h"
#include "platform/time_source.h"

namespace tarnwick {

/// The systems whose control folder differs.
enum class ControlSystem { LINUX, MACOS };

/// What decides where the control folder lies.
struct ControlPlaces {
  ControlSystem system = ControlSystem::LINUX;  ///< the system Tarnwick runs on
  std::string runtime_dir;                      ///< XDG_RUNTIME_DIR (Linux), empty when unset
  std::string state_home;                       ///< XDG_STATE_HOME (Linux), empty when unset
  std::filesystem::path home;                   ///< the user's home folder; empty when none is known
};

/// The longest socket path each system takes, its terminating NUL excluded (sun_path holds 108
/// bytes on Linux, 104 on macOS).
std::size_t socket_path_limit(ControlSystem system);

/// The control folder cannot be placed; what() says why, in words for the user.
class ControlFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Where the control socket's folder lies:
/// - macOS: "<home>/Library/Application Support/Tarnwick/control", where nothing cleans it (the
///   per-user temporary folder loses files not touched for three days);
/// - Linux: "<runtime_dir>/tarnwick" when runtime_dir is an absolute path; otherwise a folder under
///   the home that no other user can take first, "<state_home>/tarnwick/control" when state_home is
///   absolute, else "<home>/.local/state/tarnwick/control".
/// Throws ControlFolderError when it needs a home and none is known, or when the socket's path in it
/// would be longer than the system takes.
std::filesystem::path control_folder_for(const ControlPlaces& places);

/// The socket's name inside the folder.
inline constexpr std::string_view CONTROL_SOCKET_NAME = "control";
/// The lock file held by the running instance, inside the folder (what a folder that cannot be
/// locked leaves to stand for it, and what earlier Tarnwicks lock).
inline constexpr std::string_view INSTANCE_LOCK_NAME = "instance.lock";

/// What the server needs to know of the messages it carries, as the protocol above it defines them.
struct ControlMessages {
  std::size_t max_request = 0;  ///< the longest request read, line feed included
  std::string refused;          ///< the whole reply a peer of another user gets
};

/// The control folder's path for this process's user and environment (nothing is created).
/// Throws ControlFolderError as control_folder_for does.
std::filesystem::path user_control_folder();

/// Creates the folder (mode 0700, and its missing parents 0700) when missing; throws
/// std::runtime_error when it is not a real folder of this user (a link, another owner) and sets
/// its mode to 0700 when it is any other.
void prepare_control_folder(const std::filesystem::path& folder);

/// A file's identity: its device and inode.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

/// What the running instance holds: the locked folder, the lock file and the listening socket.
class InstanceClaim {
 public:
  InstanceClaim(InstanceClaim&& other) noexcept;
  InstanceClaim& operator=(InstanceClaim&&) = delete;
  InstanceClaim(const InstanceClaim&) = delete;
  /// Removes the socket when it is still this instance's own, then lets go of everything.
  ~InstanceClaim();
  /// The listening socket's descriptor (non-blocking).
  int listen_fd() const { return _listen_fd; }
  /// The folder.
  const std::filesystem::path& folder() const { return _folder; }

  /// Checks that the folder, the lock file and the socket are still this instance's own and puts
  /// back what was removed or replaced, saying so in the log; connections already waiting on a
  /// socket that is replaced are handed to adopt. Run on the server's tick.
  void keep(const std::function<void(int)>& adopt);

 private:
  explicit InstanceClaim(std::filesystem::path folder) : _folder(std::move(folder)) {}
  friend std::optional<InstanceClaim> claim_instance(const std::filesystem::path& folder);
  bool _take_folder(bool patient);
  bool _take_lock_file(bool patient);
  void _bind_socket();

  std::filesystem::path _folder;
  int _folder_fd = -1;         ///< the folder, opened (and locked where the system can lock folders)
  int _lock_fd = -1;           ///< the lock file, locked
  int _listen_fd = -1;         ///< the listening socket
  FileId _folder_id;           ///< the folder this instance made or found
  FileId _lock_id;             ///< the lock file it holds
  FileId _socket_id;           ///< the socket it bound
  bool _lost = false;          ///< another instance took the folder over: nothing more is put back
  std::string _last_failure;   ///< what could not be put back on the last tick (logged once)
};

/// Becomes the user's one instance: locks the folder and the lock file, removes what in the folder
/// is not this user's regular file or socket, and listens on the socket (replacing a stale one).
/// No value when another instance holds the lock. Throws std::runtime_error on failures, in words.
std::optional<InstanceClaim> claim_instance(const std::filesystem::path& folder);

/// Serves the control socket on a thread of its own. Every connection is read inside one poll
/// loop, so a peer that sends nothing holds up no other: a message (bounded in size, and in time
/// by READ_TIMEOUT_MS) of a peer of the same user goes to the main thread with post; there the
/// handler's answer goes back to the peer. Peers of another user are refused on the spot, and
/// the refusals logged at most once a second. Every second the claim is kept (InstanceClaim::keep).
class ControlServer {
 public:
  /// Runs a task on the main thread (the shell's post_to_main).
  using Post = std::function<void(std::function<void()>)>;
  /// Answers the bytes a peer sent with a reply line; runs on the main thread.
  using Handler = std::function<std::string(std::string_view)>;

  /// Starts serving at once: requests are read up to messages.max_request bytes, each for at most
  /// read_timeout_ms; clock times the refusals' log.
  ControlServer(InstanceClaim claim, ControlMessages messages, Post post, Handler handler,
                int read_timeout_ms = READ_TIMEOUT_MS, Clock clock = monotonic_seconds);
  /// Stops the thread; the socket goes with the claim.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  /// How long a peer may take to send its message, in milliseconds.
  static constexpr int READ_TIMEOUT_MS = 2000;

 private:
  struct Peer;
  void serve();
  bool accept_all(int listener, std::vector<Peer>& peers);
  void hand_on(Peer& peer);

  InstanceClaim _claim;
  ControlMessages _messages;
  Post _post;
  Handler _handler;
  int _read_timeout_ms;
  LogThrottle _refusals;
  std::size_t _max_peers;
  int _wake[2] = {-1, -1};
  std::thread _thread;
};

/// How asking the running instance went.
enum class AskOutcome {
  ANSWERED,     ///< the instance replied (the reply is in text)
  NOT_RUNNING,  ///< no instance holds the folder's lock
  FAILED,       ///< it could not be asked or did not answer (why is in text)
};

/// The outcome of ask_instance.
struct AskResult {
  AskOutcome outcome = AskOutcome::FAILED;  ///< how it went
  std::string text;                         ///< the reply, or why there is none
};

/// What a command says when the instance did not answer in time.
inline constexpr std::string_view NOT_ANSWERING = "Tarnwick is not answering";

/// Sends a request to the instance of the folder and reads its reply (at most max_reply bytes).
/// Never waits past timeout_ms: the connection is made without blocking and tried again while the
/// instance's lock is held (a full queue, a socket being put back); at the deadline the text is
/// NOT_ANSWERING with the seconds waited. Refuses an instance that belongs to another user.
AskResult ask_instance(const std::filesystem::path& folder, std::string_view request, std::size_t max_reply,
                       int timeout_ms);

/// Whether a running instance holds the folder's lock (the lock file's where folders cannot be locked).
bool instance_lock_held(const std::filesystem::path& folder);

/// The uid of the peer of a connected Unix socket; no value when the system cannot tell.
std::optional<unsigned long> socket_peer_uid(int fd);

}  // namespace tarnwick
