// The command line's requests in the running application: each one acts
// exactly as the same menu row does (permission check, notice, icon, log),
// says the state afterwards, and a bad request changes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_scenario_fixture.h"
#include "control_protocol.h"

namespace tarnwick::testing {
namespace {

using fake::AlertScript;
using Strings = std::vector<std::string>;

const Strings WATCHED{"alert", "notify", "icon", "title", "log", "run", "move"};

struct Twin {
  std::string request;
  Strings menu_path;
};

class AppControl : public AppScenario {
 protected:
  // The lines with this backend's temporary folder written as "<home>", so two backends compare.
  Strings portable(const Strings& lines) const {
    const std::string home = backend->home().string();
    Strings out;
    for (std::string line : lines) {
      for (std::size_t at; (at = line.find(home)) != std::string::npos;) line.replace(at, home.size(), "<tmp>");
      out.push_back(line);
    }
    return out;
  }
  // What choosing the row shows, with the "Command: ..." line the request adds left out.
  Strings through_menu(const Twin& twin, bool trusted) {
    restart_backend();
    backend->accessibility.set_trusted(trusted);
    start();
    const std::size_t from = mark();
    choose(twin.menu_path);
    return portable(lines_since(from, WATCHED));
  }
  Strings through_request(const Twin& twin, bool trusted, ControlReply& reply) {
    restart_backend();
    backend->accessibility.set_trusted(trusted);
    start();
    const std::size_t from = mark();
    reply = parse_control_reply(backend->commands.send(twin.request));
    shell().run_posted();  // what follows the answer (a refusal's explanation)
    Strings seen;
    for (const auto& line : lines_since(from, WATCHED))
      if (line.rfind("log: INFO Command: ", 0) != 0) seen.push_back(line);
    return portable(seen);
  }
};

TEST_F(AppControl, EachRequestDoesWhatItsMenuRowDoes) {
  const std::vector<Twin> twins{
      {"start\n", {"Until Turned Off"}},
      {"start 15m\n", {"Timed Session", "15m"}},
      {"start 8h\n", {"Timed Session", "8h"}},
      {"stop\n", {"Stop"}},
  };
  for (const bool trusted : {true, false}) {
    for (const auto& twin : twins) {
      Strings menu = through_menu(twin, trusted);
      ControlReply reply;
      Strings request = through_request(twin, trusted, reply);
      if (!trusted) {
        // A refused request shows its alert after the answer, so the status is refreshed once
        // more (to the same icon); everything else is the row's.
        const auto status_line = [](const std::string& line) { return line.rfind("icon: ", 0) == 0 || line.rfind("title: ", 0) == 0; };
        EXPECT_EQ(menu.back(), request.back());
        std::erase_if(menu, status_line);
        std::erase_if(request, status_line);
      }
      EXPECT_EQ(request, menu) << twin.request << (trusted ? "trusted" : "untrusted");
      const bool refused = !trusted && twin.request != "stop\n";
      EXPECT_EQ(reply.ok, !refused) << twin.request << reply.error;
      ASSERT_TRUE(reply.status.has_value());
      EXPECT_EQ(reply.status->input_allowed, trusted);
    }
  }
}

TEST_F(AppControl, RequestsAreLoggedAndTheReplyTellsTheStateAfter) {
  start();
  const ControlReply started = parse_control_reply(backend->commands.send("start 30m\n"));
  EXPECT_TRUE(started.ok);
  EXPECT_EQ(*started.status, (ControlStatus{SessionState::TIMED, 1800, true}));
  EXPECT_EQ(shell().title(), "30m");
  EXPECT_EQ(shell().icon(), icons().filled);
  EXPECT_EQ(log_lines_starting({"Command: ", "Notification sent: "}),
            (Strings{"Command: start 30m", "Notification sent: Active - Prevention enabled"}));

  shell().tick(61);
  EXPECT_EQ(*parse_control_reply(backend->commands.send("status\n")).status,
            (ControlStatus{SessionState::TIMED, 1739, true}));

  const ControlReply stopped = parse_control_reply(backend->commands.send("stop\n"));
  EXPECT_EQ(*stopped.status, (ControlStatus{SessionState::INACTIVE, std::nullopt, true}));
  EXPECT_EQ(notices(), (Strings{"Active - Prevention enabled", "Inactive - Standby mode"}));
  EXPECT_TRUE(shell().errors().empty());
}

TEST_F(AppControl, AStartRefusedForLackOfPermissionShowsTheAlertAndSaysSo) {
  backend->accessibility.set_trusted(false);
  start();
  shell().script_alert(AlertScript{AlertChoice::cancel, {}});
  const ControlReply reply = parse_control_reply(backend->commands.send("start\n"));
  EXPECT_FALSE(reply.ok);
  EXPECT_NE(reply.error.find("Nothing was started."), std::string::npos) << reply.error;
  EXPECT_TRUE(shell().alerts().empty()) << "the answer does not wait for the alert";
  shell().run_posted();
  EXPECT_EQ(shell().alerts().size(), 1u);
  EXPECT_EQ(reply.status->state, SessionState::INACTIVE);
  EXPECT_TRUE(notices().empty());
}

TEST_F(AppControl, ABadRequestIsRefusedLoggedAndChangesNothing) {
  start();
  backend->commands.send("start 1h\n");
  std::size_t from = mark();
  for (const std::string& bytes : Strings{"", "quit\n", "start 45m\n", std::string(500, 'x'), "stop\nstop\n"}) {
    const ControlReply reply = parse_control_reply(backend->commands.send(bytes));
    EXPECT_FALSE(reply.ok) << bytes;
    EXPECT_FALSE(reply.error.empty());
    shell().tick(1);
  }
  Strings after = lines_since(from, {"log"});
  ASSERT_EQ(after.size(), 5u) << "a second apart, each refusal is logged";
  for (const auto& line : after) EXPECT_EQ(line.rfind("log: ERROR Command refused: ", 0), 0u) << line;
  EXPECT_EQ(shell().title(), "60m") << "the session runs on";
  EXPECT_TRUE(parse_control_reply(backend->commands.send("status\n")).ok) << "the next good request is answered";

  // A flood within one second is one line, and the count of the rest follows once the second is over.
  from = mark();
  for (int i = 0; i < 500; ++i) EXPECT_FALSE(parse_control_reply(backend->commands.send("quit\n")).ok);
  EXPECT_EQ(lines_since(from, {"log"}), Strings{"log: ERROR Command refused: unknown command in the message"});
  shell().tick(1);
  EXPECT_EQ(lines_since(from, {"log"}), (Strings{"log: ERROR Command refused: unknown command in the message",
                                                 "log: ERROR Command refused: 499 more not logged"}));
}

}  // namespace
}  // namespace tarnwick::testing
