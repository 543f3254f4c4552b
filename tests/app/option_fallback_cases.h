#pragma once
// Number options with their fallbacks, as both front ends must apply them: the command line
// (tests/app) and the settings window (tests/ui) run this one table. ASCII only, so it reads
// the same in both test programs.

namespace cenlu::test {

struct OptionFallbackCase {
  const char* what;
  // The person's input; nullptr leaves it out (an option not given, a box left as it opened).
  const char* minWidth;
  const char* maxWidth;
  const char* qualification1;  // the command line passes both positions as "A,B"
  const char* qualification2;
  const char* nthPicture;  // nullptr: the nth-picture option is off
  // What the job runs with.
  int minWidthIs, maxWidthIs, qualification1Is, qualification2Is;
  bool useNthIs;
  int nthIs;
};

inline constexpr OptionFallbackCase kOptionFallbackCases[] = {
    {"nothing given", nullptr, nullptr, nullptr, nullptr, nullptr, 250, 5000, 4, 5, false, 1},
    {"zero widths take the defaults", "0", "0", nullptr, nullptr, nullptr, 250, 5000, 4, 5, false,
     1},
    {"widths as given", "300", "1500", nullptr, nullptr, nullptr, 300, 1500, 4, 5, false, 1},
    {"one width given", nullptr, "800", nullptr, nullptr, nullptr, 250, 800, 4, 5, false, 1},
    {"positions as given", nullptr, nullptr, "2", "3", nullptr, 250, 5000, 2, 3, false, 1},
    {"positions in any order", nullptr, nullptr, "7", "1", nullptr, 250, 5000, 7, 1, false, 1},
    {"nth picture", nullptr, nullptr, nullptr, nullptr, "3", 250, 5000, 4, 5, true, 3},
    {"everything", "10", "20", "1", "1", "12", 10, 20, 1, 1, true, 12},
};

}  // namespace cenlu::test
