// The control socket: one instance per folder, a stale socket replaced, a
// private folder, requests handed to the main thread and answered, bad peers
// and bad messages refused while the server keeps serving.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "control_protocol.h"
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
  std::unique_ptr<ControlServer> serve(InstanceClaim claim) {
    return std::make_unique<ControlServer>(
        std::move(claim), ControlMessages{MAX_CONTROL_MESSAGE, control_reply_error("refused: not this session's user")},
        [this](std::function<void()> task) { queue.post(std::move(task)); },
        [this](std::string_view bytes) {
          seen.emplace_back(bytes);
          return std::string("{\"got\": ") + std::to_string(bytes.size()) + "}\n";
        });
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

TEST_F(ControlSocket, APeerThatNeverFinishesIsCutOffAndOthersAreServedAfter) {
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim));
  const int idle = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (folder / CONTROL_SOCKET_NAME).c_str());
  ASSERT_EQ(connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(send(idle, "sta", 3, MSG_NOSIGNAL), 3);
  // The silent peer is handed on with what it sent once its time is up; the next one is served.
  const AskResult asked = while_pumping([&] { return ask_instance(folder, "stop\n", MAX_CONTROL_REPLY, 10000); });
  EXPECT_EQ(asked.outcome, AskOutcome::ANSWERED) << asked.text;
  close(idle);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "sta");
}

TEST_F(ControlSocket, PeersOfAnotherUserAreRefusedBothWays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  auto claim = claim_instance(folder);
  ASSERT_TRUE(claim.has_value());
  const auto server = serve(std::move(*claim));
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
    const std::string reply = raw_exchange("stop\n");
    EXPECT_NE(reply.find("not this session's user"), std::string::npos) << reply;
  });
  queue.run_one();
  EXPECT_TRUE(seen.empty()) << "a foreign peer's message reached the handler";
}

}  // namespace
}  // namespace tarnwick
