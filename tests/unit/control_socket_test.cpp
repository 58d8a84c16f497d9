// The control socket: one instance per folder, a stale socket replaced, a
// private folder, requests handed to the main thread and answered, bad peers
// and bad messages refused while the server keeps serving; no silent peer
// holding up another, no command waiting past its deadline, and one instance
// whatever is removed or planted in the folder.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <algorithm>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "control_protocol.h"
#include "log_capture.h"
#include "platform/common/control_socket.h"
#include "unprivileged.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A main thread of the test's own: tasks posted from the server thread wait
// here until the test runs them.
struct MainQueue {
  std::mutex lock;
  std::deque<std::function<void()>> tasks;
  void post(std::function<void()> task) {
    std::lock_guard guard(lock);
    tasks.push_back(std::move(task));
  }
  bool run_one() {
    std::function<void()> task;
    {
      std::lock_guard guard(lock);
      if (tasks.empty()) return false;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    task();
    return true;
  }
};

class ControlSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnwick-sock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    folder = root / "tarnwick";
  }
  void TearDown() override { fs::remove_all(root); }

  // Serves with a handler that echoes what it was sent, while the test pumps the main queue.
  std::unique_ptr<ControlServer> serve(InstanceClaim claim, int read_timeout_ms = ControlServer::READ_TIMEOUT_MS,
                                       Clock clock = monotonic_seconds) {
    return std::make_unique<ControlServer>(
        std::move(claim), ControlMessages{MAX_CONTROL_MESSAGE, control_reply_error("refused: not this session's user")},
        [this](std::function<void()> task) { queue.post(std::move(task)); },
        [this](std::string_view bytes) {
          std::lock_guard guard(seen_lock);
          seen.emplace_back(bytes);
          return std::string("{\"got\": ") + std::to_string(bytes.size()) + "}\n";
        },
        read_timeout_ms, std::move(clock));
  }

  std::vector<std::string> seen_now() {
    std::lock_guard guard(seen_lock);
    return seen;
  }

  // A connected socket to the control socket that sends nothing (or what it is given) and waits.
  int silent_peer(std::string_view bytes = {}) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder / CONTROL_SOCKET_NAME).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    if (!bytes.empty()) {
      EXPECT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }
    return fd;
  }

  // Runs work on a thread of its own and the main queue here until it is done.
  template <typename Work>
  auto while_pumping(Work work) {
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) queue.run_one();
    return result.get();
  }

  // Connects and sends raw bytes, then reads the reply to its end.
  std::string raw_exchange(const std::string& bytes) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder / CONTROL_SOCKET_NAME).c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    // A refused peer may find the connection closed before it sends.
    [[maybe_unused]] const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[256];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    return reply;
  }

  fs::path root;
  fs::path folder;
  MainQueue queue;
  std::mutex seen_lock;
  std::vector<std::string> seen;
};

TEST_F(ControlSocket, OneInstancePerFolderInAPrivateFolder) {
  EXPECT_EQ(ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 1000).outcome, AskOutcome::NOT_RUNNING);
  auto first = claim_instance(folder);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(claim_instance(folder).has_value()) << "a second instance in the same folder";

  struct stat info {};
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((folder / CONTROL_SOCKET_NAME).c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  first.reset();
  EXPECT_FALSE(fs::exists(folder / CONTROL_SOCKET_NAME)) << "an instance that ends removes its socket";
  EXPECT_TRUE(claim_instance(folder).has_value()) << "the lock goes with the instance";
}

TEST_F(ControlSocket, AStaleSocketIsNotRunningAndIsReplaced) {
  // What a killed instance leaves: the socket file with nobody listening, the lock free.
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (folder / CONTROL_SOCKET_NAME).c_str());
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(dead, 1), 0);
  close(dead);
  ASSERT_TRUE(fs::exists(folder / CONTROL_SOCKET_NAME));

  EXPECT_EQ(ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 1000).outcome, AskOutcome::NOT_RUNNING);
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim));
  const AskResult asked = while_pumping([&] { return ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 5000); });
  EXPECT_EQ(asked.outcome, AskOutcome::ANSWERED) << asked.text;
}

TEST_F(ControlSocket, AFolderThatIsNotPrivateIsTightenedAndALinkRefused) {
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);
  ASSERT_TRUE(claim_instance(folder).has_value());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);

  const fs::path link = root / "link";
  fs::create_directory_symlink(folder, link);
  EXPECT_THROW(claim_instance(link), std::runtime_error);
}

TEST_F(ControlSocket, RequestsRunOnTheMainThreadAndBadOnesDoNotStopTheServer) {
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim));

  const AskResult asked = while_pumping([&] { return ask_instance(folder, "start 30m\n", MAX_CONTROL_REPLY, 5000); });
  EXPECT_EQ(asked.outcome, AskOutcome::ANSWERED);
  EXPECT_EQ(asked.text, "{\"got\": 10}\n");

  // Too long: the server reads no more than the limit and a byte, and the handler refuses it.
  const std::string flood(4096, 'x');
  const std::string flooded = while_pumping([&] { return raw_exchange(flood); });
  EXPECT_EQ(flooded, "{\"got\": " + std::to_string(MAX_CONTROL_MESSAGE + 1) + "}\n");
  // Nothing at all: the peer closed before a line.
  EXPECT_EQ(while_pumping([&] { return raw_exchange(""); }), "{\"got\": 0}\n");

  const AskResult again = while_pumping([&] { return ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 5000); });
  EXPECT_EQ(again.text, "{\"got\": 7}\n") << "the server still serves";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], "start 30m\n");
}

TEST_F(ControlSocket, SilentPeersHoldUpNoOtherAndAreCutOffWhenTheirTimeIsUp) {
  {
    // Time enough that none of them is cut off while the test runs: a request is answered beside
    // 150 peers that say nothing (and one that stopped half-way).
    auto claim = claim_instance(folder);
    ASSERT_TRUE(claim.has_value());
    const auto server = serve(std::move(*claim), 600000);
    std::vector<int> idle{silent_peer("sta")};
    for (int i = 0; i < 150; ++i) idle.push_back(silent_peer());
    const AskResult asked = while_pumping([&] { return ask_instance(folder, "stop\n", MAX_CONTROL_REPLY, 10000); });
    EXPECT_EQ(asked.outcome, AskOutcome::ANSWERED) << asked.text;
    EXPECT_EQ(seen_now(), std::vector<std::string>{"stop\n"});
    for (const int fd : idle) close(fd);
  }
  // Once its time is up, a peer that never finishes is handed on with what it sent.
  seen.clear();
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim), 100);
  const int idle = silent_peer("sta");
  while (seen_now().empty()) queue.run_one();
  EXPECT_EQ(seen_now(), std::vector<std::string>{"sta"});
  close(idle);
}

TEST_F(ControlSocket, ACommandNeverWaitsPastItsDeadlineOnAStoppedInstance) {
  // A stopped instance: its lock held and its socket listening, nothing accepted, the queue full.
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  ASSERT_EQ(listen(claim->listen_fd(), 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder / CONTROL_SOCKET_NAME).c_str());
    queued.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) break;
  }
  ASSERT_EQ(errno, EAGAIN) << "the queue never filled";

  // A dozen commands at once: each gives up at its deadline, none waits on.
  std::vector<std::shared_ptr<std::promise<AskResult>>> answers;
  for (int i = 0; i < 12; ++i) {
    auto answer = std::make_shared<std::promise<AskResult>>();
    answers.push_back(answer);
    std::thread([this, answer] { answer->set_value(ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 1000)); })
        .detach();
  }
  for (auto& answer : answers) {
    auto result = answer->get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "a command waits on";
    const AskResult asked = result.get();
    EXPECT_EQ(asked.outcome, AskOutcome::FAILED);
    EXPECT_EQ(asked.text, "Tarnwick is not answering (no reply within 1 second)");
  }
  for (const int fd : queued) close(fd);
}

TEST_F(ControlSocket, RemovedFilesLetNoSecondInstanceStartAndArePutBack) {
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim));
  const auto answered = [&] {
    const AskResult asked = while_pumping([&] { return ask_instance(folder, "status\n", MAX_CONTROL_REPLY, 10000); });
    return asked.outcome == AskOutcome::ANSWERED;
  };

  // The lock file and the socket, as a cleaner of old files would remove them.
  fs::remove(folder / INSTANCE_LOCK_NAME);
  fs::remove(folder / CONTROL_SOCKET_NAME);
  EXPECT_FALSE(claim_instance(folder).has_value()) << "a second instance started";
  EXPECT_TRUE(answered()) << "the command did not reach the one instance";
  EXPECT_TRUE(fs::is_socket(folder / CONTROL_SOCKET_NAME));
  EXPECT_TRUE(fs::is_regular_file(folder / INSTANCE_LOCK_NAME));

  // The socket replaced by something else, a file or a folder: the instance's own is put back.
  fs::remove(folder / CONTROL_SOCKET_NAME);
  { std::ofstream(folder / CONTROL_SOCKET_NAME) << "not a socket"; }
  EXPECT_TRUE(answered());
  EXPECT_TRUE(fs::is_socket(folder / CONTROL_SOCKET_NAME));
  fs::remove(folder / CONTROL_SOCKET_NAME);
  fs::create_directories(folder / CONTROL_SOCKET_NAME / "inside");
  EXPECT_TRUE(answered());
  EXPECT_TRUE(fs::is_socket(folder / CONTROL_SOCKET_NAME));

  // The whole folder: put back within the instance's next second, and held again.
  fs::remove_all(folder);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::is_socket(folder / CONTROL_SOCKET_NAME) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(answered());
  EXPECT_FALSE(claim_instance(folder).has_value()) << "the folder put back is not held";
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all);
}

TEST_F(ControlSocket, WhatIsNotThisUsersFileOrSocketIsRemovedBeforeUse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's files";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);  // once open to everyone
  const fs::path lock = folder / INSTANCE_LOCK_NAME;
  const fs::path socket_path = folder / CONTROL_SOCKET_NAME;
  const fs::path elsewhere = root / "elsewhere";
  { std::ofstream(elsewhere) << "keep me"; }
  // Another user's lock file, which that user holds locked; a link where the socket goes.
  { std::ofstream(lock) << ""; }
  ASSERT_EQ(chown(lock.c_str(), testing::UNPRIVILEGED_ID, testing::UNPRIVILEGED_ID), 0);
  const int held = open(lock.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  fs::create_symlink(elsewhere, socket_path);
  // Other strangers: a fifo, and another user's folder with something in it.
  ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0666), 0);
  fs::create_directories(folder / "theirs" / "inside");
  ASSERT_EQ(chown((folder / "theirs").c_str(), testing::UNPRIVILEGED_ID, testing::UNPRIVILEGED_ID), 0);

  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value()) << "another user's lock file decided that Tarnwick runs";
  struct stat info {};
  ASSERT_EQ(lstat(lock.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  ASSERT_EQ(lstat(socket_path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_FALSE(fs::exists(folder / "fifo"));
  EXPECT_FALSE(fs::exists(folder / "theirs"));
  std::ifstream kept(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me") << "the link's target was touched";
  close(held);
}

TEST_F(ControlSocket, AnUnreadableLockIsNoErrorWhetherOrNotTarnwickRuns) {
  // As an ordinary user (root reads any file): the lock file made unreadable.
  fs::permissions(root, fs::perms::all);
  testing::run_unprivileged([&] {
    auto first = claim_instance(folder);
    ASSERT_TRUE(first.has_value());
    fs::permissions(folder / INSTANCE_LOCK_NAME, fs::perms::none);
    // Whether an instance was claimed, or what went wrong.
    const auto claimed = [&]() -> std::string {
      try {
        return claim_instance(folder).has_value() ? "claimed" : "already running";
      } catch (const std::exception& error) {
        return error.what();
      }
    };
    EXPECT_EQ(claimed(), "already running") << "an unreadable lock while Tarnwick runs";
    first.reset();
    fs::permissions(folder / INSTANCE_LOCK_NAME, fs::perms::none);
    EXPECT_EQ(claimed(), "claimed") << "an unreadable lock while nothing runs";
  });
}

TEST_F(ControlSocket, PeersOfAnotherUserAreRefusedBothWays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  testing::LogCapture log;
  const auto server = serve(std::move(*claim), ControlServer::READ_TIMEOUT_MS, [] { return 0.0; });
  // Open the folder and the socket to everyone, so only the peer check stands in the way.
  fs::permissions(root, fs::perms::all);
  fs::permissions(folder, fs::perms::all);
  fs::permissions(folder / CONTROL_SOCKET_NAME, fs::perms::all);

  testing::run_unprivileged([&] {
    // As the client: the instance belongs to root, so the client will not talk to it.
    const AskResult asked = ask_instance(folder, "stop\n", MAX_CONTROL_REPLY, 5000);
    EXPECT_EQ(asked.outcome, AskOutcome::FAILED);
    EXPECT_NE(asked.text.find("belongs to another user"), std::string::npos) << asked.text;
    // As a raw peer: the instance refuses it before reading anything.
    for (int i = 0; i < 20; ++i) {
      const std::string reply = raw_exchange("stop\n");
      EXPECT_NE(reply.find("not this session's user"), std::string::npos) << reply;
    }
  });
  queue.run_one();
  EXPECT_TRUE(seen.empty()) << "a foreign peer's message reached the handler";
  // A flood of refusals within one second (the server's clock stands still) is one log line.
  const auto lines = log.messages();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("Command refused"); }), 1);
}

}  // namespace
}  // namespace tarnwick
