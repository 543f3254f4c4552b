/*
 * Turns typed numbers into usable options: one function reads the number at the start of a text,
 * the other stores a set of numbers, replacing those that count as not given.
 */
#include "core/process_options.h"

#include <cctype>
#include <climits>

namespace cenlu {

void ApplyOptionNumbers(const OptionNumbers& numbers, ProcessOptions& options) {
  // A fresh object supplies the fallback widths, so they follow the initial values in
  // ProcessOptions, whatever `options` already holds.
  const ProcessOptions defaults;
  if (numbers.nthPicture) {
    options.useNthDescriptionPicture = true;
    options.nthDescriptionPicture = *numbers.nthPicture;
  }
  options.minWidth = numbers.minWidth == 0 ? defaults.minWidth : numbers.minWidth;
  options.maxWidth = numbers.maxWidth == 0 ? defaults.maxWidth : numbers.maxWidth;
  // The second step indexes its chosen pictures with these: a position below 1 would point
  // before the first picture.
  options.qualificationPicture1 =
      numbers.qualificationPicture1 < 1 ? 1 : numbers.qualificationPicture1;
  options.qualificationPicture2 =
      numbers.qualificationPicture2 < 1 ? 2 : numbers.qualificationPicture2;
}

long long LeadingNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    any = true;
    int d = text[i] - '0';
    // Tested before multiplying, so the next line cannot overflow: with d = 7 the largest value
    // let through is 922337203685477580. A saturated negative number comes out as -LLONG_MAX.
    if (value > (LLONG_MAX - d) / 10) {
      value = LLONG_MAX;  // saturate rather than wrap
      break;
    }
    value = value * 10 + d;
  }
  if (!any) return 0;
  return negative ? -value : value;
}

}  // namespace cenlu
