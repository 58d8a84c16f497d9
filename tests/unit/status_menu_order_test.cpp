#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "status_menu_order.h"

namespace tarnwick {
namespace {

using Section = std::vector<MenuRow>;

/// Titles of the rows, with "---" for each separator marker.
std::vector<std::string> titles(const std::vector<MenuRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row ? row->title() : "---");
  return out;
}

const MenuRow a = MenuItem::make("a");
const MenuRow b = MenuItem::make("b");
const MenuRow c = MenuItem::make("c");
const MenuRow d = MenuItem::make("d");

TEST(AssembleMenuSections, PutsOneSeparatorBetweenNonEmptySectionsOnly) {
  const struct {
    std::vector<Section> sections;
    std::vector<std::string> rows;
  } table[] = {
      {{}, {}},
      {{{}}, {}},
      {{{}, {}, {}}, {}},
      {{{a}}, {"a"}},
      {{{a}, {}}, {"a"}},
      {{{}, {a}}, {"a"}},
      {{{}, {a}, {}, {b, c}}, {"a", "---", "b", "c"}},
      {{{a, b}, {c}, {d}}, {"a", "b", "---", "c", "---", "d"}},
      {{{a}, {}, {}, {b}, {}}, {"a", "---", "b"}},
  };
  for (const auto& row : table) EXPECT_EQ(titles(assemble_menu_sections(row.sections)), row.rows);
}

TEST(AssembleMenuSections, KeepsTheSameItemsAndLeavesTheSectionsAlone) {
  const std::vector<Section> sections{{a, b}, {c}};
  const auto rows = assemble_menu_sections(sections);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], a);
  EXPECT_EQ(rows[1], b);
  EXPECT_EQ(rows[2], nullptr);
  EXPECT_EQ(rows[3], c);
  EXPECT_EQ(sections[0].size(), 2u);
  EXPECT_EQ(sections[1].size(), 1u);
}

TEST(AppendStatusMenuSection, AppendsInPlace) {
  std::vector<MenuRow> rows;
  append_status_menu_section(rows, {});
  EXPECT_TRUE(rows.empty());
  append_status_menu_section(rows, {a});
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"a"}));
  append_status_menu_section(rows, {});
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"a"}));
  append_status_menu_section(rows, {b, c});
  EXPECT_EQ(titles(rows), (std::vector<std::string>{"a", "---", "b", "c"}));
}

}  // namespace
}  // namespace tarnwick
