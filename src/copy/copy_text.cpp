/*
 * Splits text at a separator, and reads and compares prices while keeping the winning one as the
 * text it came in.
 */
#include "copy/copy_text.h"

#include "text/encoding.h"
#include "text/text_patterns.h"

#include <charconv>

namespace cenlu {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  long pos = 1;
  while (true) {
    long hit = FindText(text, separator, pos, true);
    if (hit < 0) {
      pieces.emplace_back(text.substr(pos - 1));
      break;
    }
    // Positions count from 1: in "a;b" the hit is 2, so the piece is substr(0, 1) and the next
    // search starts at 3.
    pieces.emplace_back(text.substr(pos - 1, hit - pos));
    pos = hit + static_cast<long>(separator.size());
  }
  return pieces;
}

double PriceValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  (void)ptr;
  // Text after the number is ignored, so "12.50x" gives 12.5; a number out of range gives 0.
  return ec == std::errc() ? value : 0.0;
}

void TrackSmallestPrice(const std::string& price, std::string& smallest, bool& any) {
  if (!any) {
    smallest = price;
    any = true;
    return;
  }
  if (PriceValue(price) < PriceValue(smallest) - 0.0000001) smallest = price;
}

}  // namespace cenlu
