// The choice of the session's input parts at start-up: the first candidate
// whose probe succeeds, in the table's order; none, and each one's reason.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/common/session_input.h"

namespace tarnwick::testing {
namespace {

std::string yes() { return ""; }
std::string no_a() { return "no a"; }
std::string no_b() { return "no b"; }
std::unique_ptr<SessionInput> nothing() { return nullptr; }

TEST(SessionInputChoice, TheFirstKindWhoseProbeSucceedsIsChosen) {
  struct Case {
    std::vector<SessionInputCandidate> table;
    std::string chosen;  // empty: none, and the error says why
  };
  const SessionInputCandidate a_yes{"a", yes, nothing};
  const SessionInputCandidate a_no{"a", no_a, nothing};
  const SessionInputCandidate b_yes{"b", yes, nothing};
  const SessionInputCandidate b_no{"b", no_b, nothing};
  const std::vector<Case> cases = {
      {{a_yes, b_yes}, "a"},
      {{a_no, b_yes}, "b"},
      {{a_yes, b_no}, "a"},
      {{a_no, b_no}, ""},
      {{a_no}, ""},
  };
  for (const Case& c : cases) {
    if (!c.chosen.empty()) {
      EXPECT_EQ(choose_session_input(c.table).name, c.chosen);
      continue;
    }
    std::string reasons;
    for (const auto& candidate : c.table) reasons += (reasons.empty() ? "" : "; ") + candidate.probe();
    try {
      choose_session_input(c.table);
      ADD_FAILURE() << "nothing chosen, yet no error: " << reasons;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), reasons);
    }
  }
}

}  // namespace
}  // namespace tarnwick::testing
