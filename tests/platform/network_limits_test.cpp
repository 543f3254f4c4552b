/*
 * Runs ini texts through ReadNetworkLimits and checks both limits and the warnings. A value that
 * is no whole number in range gives the default, 8 in total or 6 per host, plus one warning; a
 * missing or empty key gives it silently.
 */
#include "platform/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

TEST(NetworkLimits, ReadsWholeNumbersInRangeElseTheDefaultWithAWarning) {
  struct Case {
    std::string ini;
    // The limits are not held against each other: a total of 1 with 100 per host is kept.
    int total, perHost;
    // Written without the spaces around "=": "max_connections = 0" is expected as
    // "max_connections=0".
    std::vector<std::string> warned;  // keys named by the warnings, in order
  } cases[] = {
      {"", 8, 6, {}},
      {"[network]\nmax_connections = 3\nmax_per_host = 2\n", 3, 2, {}},
      {"[network]\nmax_connections = 1\nmax_per_host = 100\n", 1, 100, {}},
      {"[network]\nmax_connections =\nmax_per_host =\n", 8, 6, {}},  // empty: not set
      {"[network]\nmax_connections = 0\n", 8, 6, {"max_connections=0"}},
      {"[network]\nmax_connections = 101\n", 8, 6, {"max_connections=101"}},
      {"[network]\nmax_per_host = -2\n", 8, 6, {"max_per_host=-2"}},
      {"[network]\nmax_connections = many\nmax_per_host = 4x\n",
       8,
       6,
       {"max_connections=many", "max_per_host=4x"}},
      {"[network]\nmax_connections = 2.5\n", 8, 6, {"max_connections=2.5"}},
      {"[network]\nmax_connections = 99999999999999999999\n",
       8,
       6,
       {"max_connections=99999999999999999999"}},
      {"[other]\nmax_connections = 0\n", 8, 6, {}},  // another section's key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    std::vector<std::string> warnings;
    NetworkLimits limits = ReadNetworkLimits(Config::FromText(c.ini), &warnings);
    EXPECT_EQ(limits.maxConnections, c.total);
    EXPECT_EQ(limits.maxPerHost, c.perHost);
    // Must stop the test on a mismatch, since the loop indexes c.warned by the position in
    // warnings.
    ASSERT_EQ(warnings.size(), c.warned.size());
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find("[network] " + c.warned[i]), std::string::npos) << warnings[i];
      EXPECT_EQ(warnings[i].find('\n'), std::string::npos);  // one line
      // rfind from position 0 can match only at the start, so this checks the prefix.
      EXPECT_EQ(warnings[i].rfind("警告", 0), 0u) << warnings[i];
    }
  }
  // Without a place for warnings the values are the same.
  EXPECT_EQ(ReadNetworkLimits(Config::FromText("[network]\nmax_per_host = x\n")),
            (NetworkLimits{8, 6}));
}

}  // namespace
}  // namespace cenlu
