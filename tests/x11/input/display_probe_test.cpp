// An X display is asked before it is chosen: one that answers is taken, one
// where no server runs and one that takes the connection and never answers
// (an ssh connection's display forward that outlived its other end) are
// refused in words, the silent one once the probe's limit has passed.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/common/session_input.h"
#include "platform/x11/display_probe.h"
#include "sandbox.h"
#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::ScopedEnv;

/// A TCP X display on this machine that takes connections and never says a word, as a stale forward does.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int number = 150; number < 400 && _fd < 0; ++number) {
      const int fd = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(6000 + number));
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) {
        _fd = fd;
        _name = "127.0.0.1:" + std::to_string(number);
      } else {
        ::close(fd);
      }
    }
  }
  ~SilentDisplay() { close(); }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;

  /// The DISPLAY value that names it.
  const std::string& name() const { return _name; }
  /// Stops listening: the display names no server from now on.
  void close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }

 private:
  int _fd = -1;
  std::string _name;
};

TEST(DisplayProbe, OnlyADisplayThatAnswersIsTaken) {
  ASSERT_FALSE(ambient_display().empty()) << "run me through with_xvfb.sh";
  EXPECT_EQ(display_unusable(ambient_display()), std::nullopt);

  SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty()) << "no free port for a display of the test's own";
  const std::optional<std::string> unanswered = display_unusable(silent.name(), 0.3);
  ASSERT_TRUE(unanswered);
  EXPECT_EQ(*unanswered, "the X display " + silent.name() +
                             " does not answer: it took the connection but sent nothing back within 0.3 seconds (a "
                             "display forwarded by an ssh connection that has ended, say)");

  silent.close();
  EXPECT_EQ(display_unusable(silent.name(), 0.3),
            "cannot open the X display " + silent.name() + ": no X server runs there, or it refused the connection");
}

// The X11 candidate of the shell's choice asks $DISPLAY the same way, and its refusal is the
// reason the program ends with.
TEST(DisplayProbe, TheX11CandidateIsOfferedOnlyOnADisplayThatAnswers) {
  ASSERT_FALSE(ambient_display().empty()) << "run me through with_xvfb.sh";
  const SessionInputCandidate x11 = x11_session_input();
  ScopedEnv no_override("TARNWICK_SESSION", nullptr);
  EXPECT_EQ(x11.probe(), "");
  SilentDisplay gone;
  gone.close();
  ScopedEnv stale("DISPLAY", gone.name().c_str());
  EXPECT_EQ(x11.probe().rfind("cannot open the X display " + gone.name() + ": ", 0), 0u) << x11.probe();
}

}  // namespace
}  // namespace tarnwick::x11
