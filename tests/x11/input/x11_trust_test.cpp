// Trust on X11 answers from the display: trusted where XTEST and XInput 2.2
// are offered, untrusted where the display lacks XTEST or cannot be reached,
// learned once per connection, and a server that went away or was replaced
// noticed at the next question without waiting on the server.

#include "platform/x11/x11_trust.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <string>

#include <unistd.h>

#include "x11_test_support.h"

namespace tarnwick::x11 {
namespace {

using tarnwick::testing::ambient_display;
using tarnwick::testing::PrivateXvfb;
using tarnwick::testing::ReservedDisplay;

// Both questions, as the core asks them: the options form first, then the plain one.
struct Answers {
  bool with_options;
  bool plain;
};

Answers ask(X11Trust& trust) { return {trust.trusted_with_options(false), trust.trusted()}; }

TEST(X11TrustTest, DisplayWithXtestAndXinputMeansTrusted) {
  if (ambient_display().empty()) GTEST_SKIP() << "DISPLAY is not set";
  X11Trust trust;
  const Answers answers = ask(trust);
  EXPECT_TRUE(answers.with_options);
  EXPECT_TRUE(answers.plain);
}

TEST(X11TrustTest, NoPermissionRecordsAndThePromptAsksTheSameQuestion) {
  const ReservedDisplay nothing_there;  // no server runs on it while the test holds it
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11Trust trust(nothing_there.display());
  EXPECT_FALSE(trust.has_permission_records());
  EXPECT_FALSE(trust.trusted_with_options(true));
}

TEST(X11TrustTest, UnreachableDisplayMeansUntrustedWithoutAnError) {
  const ReservedDisplay nothing_there;  // no server runs on it while the test holds it
  ASSERT_FALSE(nothing_there.display().empty()) << "no free display number";
  X11Trust trust(nothing_there.display());
  const Answers answers = ask(trust);
  EXPECT_FALSE(answers.with_options);
  EXPECT_FALSE(answers.plain);
}

TEST(X11TrustTest, DisplayWithoutXtestMeansUntrusted) {
  PrivateXvfb server({"-extension", "XTEST"});
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11Trust trust(server.display());
  EXPECT_EQ(ask(trust).with_options, 0);
  EXPECT_EQ(ask(trust).plain, 0);
}

TEST(X11TrustTest, EachQuestionAsksTheDisplayAgain) {
  // The display number stays this test's own while no server runs on it.
  const ReservedDisplay reserved;
  const std::string number = reserved.display();
  ASSERT_FALSE(number.empty()) << "no free display number";
  PrivateXvfb server({}, number);
  ASSERT_EQ(server.display(), number);
  X11Trust trust(number);
  EXPECT_TRUE(trust.trusted());
  server.kill();
  EXPECT_FALSE(trust.trusted()) << "the server went away";
  PrivateXvfb without_xtest({"-extension", "XTEST"}, number);
  ASSERT_EQ(without_xtest.display(), number);
  EXPECT_FALSE(trust.trusted()) << "a new server without XTEST";
  without_xtest.kill();
  PrivateXvfb full({}, number);
  ASSERT_EQ(full.display(), number);
  EXPECT_TRUE(trust.trusted()) << "a new server with both extensions";
}

TEST(X11TrustTest, AQuestionNeverWaitsOnTheServer) {
  PrivateXvfb server;
  if (server.display().empty()) GTEST_SKIP() << "Xvfb is not available";
  X11Trust trust(server.display());
  EXPECT_TRUE(trust.trusted());
  // A server that does not answer (stopped, or busy) would hold a question
  // that waits for a reply; the answer was learned when the connection opened.
  server.signal(SIGSTOP);
  auto answer = std::async(std::launch::async, [&] { return trust.trusted(); });
  const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  server.signal(SIGCONT);
  ASSERT_TRUE(answered) << "the trust question waited on the server";
  EXPECT_EQ(answer.get(), 1);
}

}  // namespace
}  // namespace tarnwick::x11
