#pragma once
#include "core/package_format.h"

#include <array>
#include <string>
#include <string_view>

namespace cenlu {

using RowValues = std::array<std::string, kColumnCount>;

// Applies each column's quoting rule and default, joins the 63 values with TAB.
std::string BuildRow(const RowValues& values);
// Index (0-based) of an English or Chinese column name in the template, or -1.
int ColumnIndex(std::string_view name);

// Moves the first n bytes (n drawn from 10..20; the cut never splits a character) behind
// the rest, removing every other occurrence of them.
std::string ShuffleTitle(std::string_view title);
std::string ShuffleTitleWith(std::string_view title, int n);

}  // namespace cenlu
