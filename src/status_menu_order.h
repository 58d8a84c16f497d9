#pragma once
// Joins the status menu's sections into one row sequence, with a separator
// marker only between two non-empty sections.

#include <vector>

#include "platform/menu_item.h"

namespace tarnwick {

/// The sections joined in order: empty ones skipped, one separator between neighbours.
std::vector<MenuRow> assemble_menu_sections(const std::vector<std::vector<MenuRow>>& sections);

/// Appends a non-empty section to the rows, after a separator when rows already exist.
void append_status_menu_section(std::vector<MenuRow>& rows, const std::vector<MenuRow>& section);

}  // namespace tarnwick
