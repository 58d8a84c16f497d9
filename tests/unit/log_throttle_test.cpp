// The log throttle on a fake clock: one line a second, the rest counted and
// told, with the next line or on their own once the second is over.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/log_throttle.h"

namespace tarnwick {
namespace {

TEST(LogThrottle, OneLineASecondAndTheRestCounted) {
  double now = 100.0;
  LogThrottle throttle([&now] { return now; });
  using Line = std::optional<std::string>;
  EXPECT_EQ(throttle.pass("Command refused: a"), Line("Command refused: a"));
  EXPECT_EQ(throttle.flush("Command refused"), std::nullopt) << "nothing held back";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(throttle.pass("Command refused: b"), std::nullopt);
  now += 0.999;
  EXPECT_EQ(throttle.pass("Command refused: c"), std::nullopt);
  EXPECT_EQ(throttle.flush("Command refused"), std::nullopt) << "the second is not over";
  now += 0.001;
  EXPECT_EQ(throttle.pass("Command refused: d"), Line("Command refused: d (before it, 6 more not logged)"));

  // Held back, then quiet: the count is told on its own once the second is over, and only once.
  EXPECT_EQ(throttle.pass("Command refused: e"), std::nullopt);
  now += 1.0;
  EXPECT_EQ(throttle.flush("Command refused"), Line("Command refused: 1 more not logged"));
  EXPECT_EQ(throttle.flush("Command refused"), std::nullopt);
  EXPECT_EQ(throttle.pass("Command refused: f"), std::nullopt) << "the count took this second's line";
  now += 1.0;
  EXPECT_EQ(throttle.pass("Command refused: g"), Line("Command refused: g (before it, 1 more not logged)"));
}

}  // namespace
}  // namespace tarnwick
