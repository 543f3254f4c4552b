#pragma once
// Small text helpers shared by the copy mode's parsers.

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

// Pieces between the separators (case-sensitive); "" gives one empty piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
// A price text as a number: its leading decimal number, 0 when it has none.
double PriceValue(std::string_view text);
// Keeps the text of the smallest price; a later price wins only when smaller by more than
// 0.0000001.
void TrackSmallestPrice(const std::string& price, std::string& smallest, bool& any);

}  // namespace cenlu
