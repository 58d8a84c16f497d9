// The X11 start-up line names what the display offered, not what Tarnwick hoped for.
#include <gtest/gtest.h>

#include <string>

#include "platform/x11/x11_offers.h"

namespace tarnwick::x11 {
namespace {

struct OffersRow {
  const char* name;
  X11Offers offers;
  const char* line;
};

class X11OffersTable : public ::testing::TestWithParam<OffersRow> {};

TEST_P(X11OffersTable, TheLineNamesWhatTheDisplayOffers) { EXPECT_EQ(describe(GetParam().offers), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Rows, X11OffersTable,
    ::testing::Values(
        OffersRow{"everything", {true, true, true}, "nudge: XTEST; activity: pointer position, XInput 2 key presses"},
        // Xvfb -extension XTEST
        OffersRow{"without_xtest", {true, false, true},
                  "nudge: none (the display lacks XTEST); activity: pointer position, XInput 2 key presses"},
        OffersRow{"without_xinput", {true, true, false},
                  "nudge: XTEST; activity: pointer position (the display lacks XInput 2.2: no key presses)"},
        OffersRow{"unreachable", {false, true, true}, "nudge: none; activity: none (the display did not answer)"}),
    [](const ::testing::TestParamInfo<OffersRow>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick::x11
