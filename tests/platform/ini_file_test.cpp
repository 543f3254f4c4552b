#include "platform/ini_file.h"

#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

namespace cenlu {
namespace {

// Literals in this file are byte text (GB18030).
TEST(IniFile, ValueAndWithValue) {
  const std::string s = "成人数据包处理", k = "保存文件夹";
  struct Case {
    const char* before;
    const char* value;  // value read before the write
    const char* after;
  };
  const Case cases[] = {
      {"", "", "[成人数据包处理]\n保存文件夹=新\n"},
      {"[成人数据包处理]\n保存文件夹 = 旧 \n", "旧", "[成人数据包处理]\n保存文件夹=新\n"},
      {"[成人数据包处理]\na=1\n\n[别的]\n保存文件夹=别\n", "",
       "[成人数据包处理]\na=1\n保存文件夹=新\n\n[别的]\n保存文件夹=别\n"},
      {"[别的]\n保存文件夹=别\n", "", "[别的]\n保存文件夹=别\n\n[成人数据包处理]\n保存文件夹=新\n"},
      {"; 注释\r\n[成人数据包处理]\r\n保存文件夹=旧\r\n", "旧",
       "; 注释\r\n[成人数据包处理]\r\n保存文件夹=新\r\n"},
      {"; 保存文件夹=注释\n[成人数据包处理]\n# x\n", "",
       "; 保存文件夹=注释\n[成人数据包处理]\n# x\n保存文件夹=新\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(IniValue(c.before, s, k), c.value);
    EXPECT_EQ(WithIniValue(c.before, s, k, "新"), c.after);
  }
  // Names without ASCII case; the first of two keys is read and rewritten.
  EXPECT_EQ(IniValue("[abc]\nKEY=1\nkey=2\n", "ABC", "Key"), "1");
  EXPECT_EQ(WithIniValue("[abc]\nKEY=1\nkey=2\n", "ABC", "Key", "3"), "[abc]\nKey=3\nkey=2\n");
}

TEST(IniFile, LinesAreClassified) {
  struct Case {
    const char* line;
    IniLine::Kind kind;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"  \t\r", IniLine::Kind::kBlank, "", ""},
      {" ; a=b", IniLine::Kind::kComment, "", ""},
      {"#[x]", IniLine::Kind::kComment, "", ""},
      {" [ 网络 ] ", IniLine::Kind::kSection, "网络", ""},
      {"[a=b]", IniLine::Kind::kSection, "a=b", ""},
      {" 键 = 值=2 \r", IniLine::Kind::kKey, "键", "值=2"},
      {"bad line", IniLine::Kind::kOther, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    IniLine parsed = ParseIniLine(c.line);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.name, c.name);
    EXPECT_EQ(parsed.value, c.value);
  }
}

// The settings file: read and written back in the encoding it was found in.
TEST(IniFile, SettingsFileEncodings) {
  const std::string text = "[成人数据包处理]\r\n保存文件夹=旧\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    IniEncoding encoding;
  };
  const Case cases[] = {
      {"GB18030", text, IniEncoding::kGb18030},
      {"ASCII only", "[a]\nb=c\n", IniEncoding::kGb18030},
      {"UTF-8", GbkToUtf8(text), IniEncoding::kUtf8},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + GbkToUtf8(text), IniEncoding::kUtf8Bom},
      {"UTF-16LE with mark", "\xFF\xFE" + GbkToUtf16(text, Utf16End::kNoTerminator), IniEncoding::kUtf16LeBom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IniEncoding found = IniEncoding::kUtf8;
    std::string decoded = DecodeIniBytes(c.bytes, &found);
    EXPECT_EQ(found, c.encoding);
    EXPECT_EQ(EncodeIniText(decoded, found), c.bytes);  // unchanged text, unchanged bytes
    if (c.bytes.size() > 10) {
      EXPECT_EQ(IniValue(decoded, "成人数据包处理", "保存文件夹"), "旧");
      std::string rewritten =
          EncodeIniText(WithIniValue(decoded, "成人数据包处理", "保存文件夹", "新"), found);
      IniEncoding again = IniEncoding::kGb18030;
      EXPECT_EQ(IniValue(DecodeIniBytes(rewritten, &again), "成人数据包处理", "保存文件夹"), "新");
      EXPECT_EQ(again, c.encoding);
    }
  }
}

// cenlu.ini is UTF-8: values keep their UTF-8 bytes and a mark is dropped. Names are looked up
// by the rule of the settings file: without ASCII case, the first key wins.
TEST(IniFile, ConfigFileIsUtf8) {
  const std::string utf8Value = GbkToUtf8("岑鹭");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"without mark", "[links]\r\nhome_page = " + utf8Value + "\r\nHOME_PAGE=x\r\n"},
      {"with mark", "\xEF\xBB\xBF[links]\nhome_page=" + utf8Value + "\n"},
  };
  test::TempDir dir;
  const std::string path = dir.path() + "/cenlu.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    Config config = Config::FromFile(path);
    EXPECT_EQ(config.Get("links", "home_page"), utf8Value);
    EXPECT_EQ(config.Get("LINKS", "Home_Page"), utf8Value);
  }
}

}  // namespace
}  // namespace cenlu
