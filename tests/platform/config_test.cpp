#include "platform/config.h"

#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

// Literals in this file are byte text (GB18030); cenlu.ini itself is UTF-8, which only
// matters for the non-ASCII values below.
TEST(WholeNumber, InRangeElseTheDefaultWithAWarning) {
  constexpr WholeNumberSetting kSetting{"s", "k", -5, 10, 3};
  struct Case {
    std::string value;  // the line "k = value" in [s]; "-" for no line at all
    int number;
    bool warned;
  } cases[] = {
      {"-", 3, false},           {"", 3, false},    {"7", 7, false},
      {"-5", -5, false},         {"10", 10, false}, {"007", 7, false},
      {"11", 3, true},           {"-6", 3, true},   {"abc", 3, true},
      {"4x", 3, true},           {"2.5", 3, true},  {"+4", 3, true},
      {"4 4", 3, true},          {"0x4", 3, true},  {"99999999999999999999", 3, true},
      {"\xE5\x85\xAB", 3, true},  // "八" as the UTF-8 file holds it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Config config = Config::FromText(c.value == "-" ? "[s]\n" : "[s]\nk = " + c.value + "\n");
    std::vector<std::string> warnings;
    EXPECT_EQ(config.WholeNumber(kSetting, &warnings), c.number);
    EXPECT_EQ(config.WholeNumber(kSetting), c.number);  // the same without a place for warnings
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u);
    if (!c.warned) continue;
    const std::string shown = c.value == "\xE5\x85\xAB" ? "八" : c.value;
    EXPECT_EQ(warnings[0],
              "警告：配置文件 [s] k=" + shown + " 不是 -5 到 10 之间的整数，使用默认值 3。");
  }
}

TEST(WholeNumber, TheWarningSaysWhatADefaultOfZeroMeans) {
  std::vector<std::string> warnings;
  EXPECT_EQ(Config::FromText("[processing]\njobs=65\n").WholeNumber(kRowJobsSetting, &warnings), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "警告：配置文件 [processing] jobs=65 不是 0 到 64 之间的整数，使用默认值 0"
            "（每个CPU核一个）。");
}

TEST(WholeNumber, EverySettingIsCheckedAtStartInItsOrder) {
  // Each default lies in its own range, so a missing key never needs a warning.
  for (const WholeNumberSetting* setting : kWholeNumberSettings) {
    SCOPED_TRACE(std::string(setting->section) + "." + std::string(setting->key));
    EXPECT_LE(setting->least, setting->fallback);
    EXPECT_LE(setting->fallback, setting->most);
  }
  EXPECT_TRUE(WholeNumberWarnings(Config::FromText("")).empty());

  std::string text, good;
  std::vector<std::string> keys;
  for (const WholeNumberSetting* setting : kWholeNumberSettings) {
    const std::string header = "[" + std::string(setting->section) + "]\n";
    text += header + std::string(setting->key) + "=x\n";
    good += header + std::string(setting->key) + "=" + std::to_string(setting->most) + "\n";
    keys.push_back("[" + std::string(setting->section) + "] " + std::string(setting->key) + "=x ");
  }
  const std::vector<std::string> warnings = WholeNumberWarnings(Config::FromText(text));
  ASSERT_EQ(warnings.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i)
    EXPECT_NE(warnings[i].find(keys[i]), std::string::npos) << warnings[i];
  EXPECT_TRUE(WholeNumberWarnings(Config::FromText(good)).empty());
}

// cenlu.ini and the settings file are looked up by one rule: names without ASCII case, the
// first of two equal keys wins, also when the section appears twice.
TEST(IniLookup, OneRuleForBothFiles) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"[net]\nproxy=a\n", "net", "proxy", "a"},
      {"[NET]\nProxy=a\n", "net", "PROXY", "a"},
      {"[net]\nproxy=a\nproxy=b\n", "net", "proxy", "a"},
      {"[net]\nPROXY=a\n[net]\nproxy=b\n", "net", "proxy", "a"},
      {"[net]\n[other]\nproxy=b\n[Net]\nproxy=c\n", "net", "proxy", "c"},
      {"[other]\nproxy=b\n", "net", "proxy", ""},
      {"proxy=b\n[net]\n", "net", "proxy", ""},          // before any section: not in [net]
      {"[net]\nproxy=\nproxy=b\n", "net", "proxy", ""},  // the first is empty and still wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Config::FromText(c.text).Get(c.section, c.key), c.value);
    EXPECT_EQ(IniValue(c.text, c.section, c.key), c.value);
  }
}

TEST(IniLookup, OnlyLettersThatStandAloneLoseTheirCase) {
  // "癆" and "癮" differ only in a trail byte that reads as "A" or "a" on its own.
  ASSERT_EQ(std::string("癆").substr(1), "A");
  ASSERT_EQ(std::string("癮").substr(1), "a");
  EXPECT_EQ(IniValue("[s]\n癮=1\n", "s", "癆"), "");
  EXPECT_EQ(IniValue("[s]\n癆=1\n", "s", "癆"), "1");
  EXPECT_EQ(IniValue("[s]\nA癆=1\n", "s", "a癆"), "1");
  EXPECT_FALSE(SameIniName("癆", "癮"));
  EXPECT_TRUE(SameIniName("Key", "kEY"));
  // UTF-8 names (cenlu.ini) have no trail bytes below 0x80: every ASCII letter folds.
  EXPECT_EQ(IniNameKey("\xE7\xBD\x91Net", IniText::kUtf8), "\xE7\xBD\x91net");
}

TEST(IniLookup, SetReplacesWhatTheTextGave) {
  Config config = Config::FromText("[Network]\nProxy=a\n");
  config.Set("network", "proxy", "b");
  EXPECT_EQ(config.Get("NETWORK", "PROXY"), "b");
}

}  // namespace
}  // namespace cenlu
