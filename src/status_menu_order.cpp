#include "status_menu_order.h"

namespace tarnwick {

std::vector<MenuRow> assemble_menu_sections(const std::vector<std::vector<MenuRow>>& sections) {
  std::vector<MenuRow> rows;
  for (const auto& section : sections) append_status_menu_section(rows, section);
  return rows;
}

void append_status_menu_section(std::vector<MenuRow>& rows, const std::vector<MenuRow>& section) {
  if (section.empty()) return;
  if (!rows.empty()) rows.push_back(MenuItem::separator());
  rows.insert(rows.end(), section.begin(), section.end());
}

}  // namespace tarnwick
