#include "core/package_format.h"

#include "platform/files.h"
#include "support/recording_reporter.h"
#include "support/test_support.h"
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace cenlu {
namespace {

// The normalisation written the slow, literal way: every "repeat" is a loop of whole-text
// replacements. Inputs of the property test use one-byte characters plus whole GBK words,
// so byte searches are character searches here.
std::string ReplaceOnce(std::string s, const std::string& from, const std::string& to) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    std::size_t p = s.find(from, pos);
    if (p == std::string::npos) break;
    out.append(s, pos, p - pos).append(to);
    pos = p + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}
std::string Repeat(std::string s, const std::string& from, const std::string& to) {
  while (s.find(from) != std::string::npos) s = ReplaceOnce(s, from, to);
  return s;
}
std::string Strip(std::string s, const std::string& c) {
  s = Repeat(s, ">" + c, ">");
  return Repeat(s, c + "<", "<");
}
std::string SlowNormalise(std::string t, std::string* header) {
  t = Repeat(t, "\r\n", "\r");
  t = Repeat(t, "\n", "\r");
  t = Strip(Strip(t, "\n"), "\r");
  t = Repeat(t, "|", "");
  t = Strip(t, "\t");
  t = ReplaceOnce(t, "\r", "\r\n");
  t = ReplaceOnce(t, "?宝贝名称", "宝贝名称");
  t = ReplaceOnce(t, "?version", "version");
  t = ReplaceOnce(t, "\n宝贝名称", "~|~");
  t = ReplaceOnce(t, "\n\"", "|||");
  t = Repeat(t, "\n", "");
  t = Repeat(t, "\r", "");
  t = ReplaceOnce(t, "~|~", "\r\n宝贝名称");
  t = ReplaceOnce(t, "|||", "\r\n\"");
  t = Repeat(t, ">\r\n", ">");
  t = Repeat(t, "\r\n<", "<");
  t = Strip(Strip(t, "\r"), "\n");
  t = Repeat(t, ",\",", ",\"");
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  while (pieces.size() < 3) {
    std::size_t e = t.find("\r\n", pos);
    pieces.push_back(t.substr(pos, e == std::string::npos ? e : e - pos));
    if (e == std::string::npos) break;
    pos = e + 2;
  }
  header->clear();
  for (auto& piece : pieces) {
    for (int k = 0; k < 2; ++k) {
      std::size_t p = t.find(piece + "\r\n");
      if (p != std::string::npos) t.erase(p, piece.size() + 2);
    }
    if (piece.find("\t宝贝类目\t") != std::string::npos) {
      *header = piece;
      break;
    }
  }
  return t;
}

TEST(Normalisation, MatchesTheLiteralStepsOnRandomText) {
  const std::vector<std::string> alphabet = {"\r", "\n",       "\t",           "<",      ">",
                                             "|",  "~",        "\"",           ",",      "?",
                                             "a",  "宝贝名称", "\t宝贝类目\t", "version"};
  std::mt19937 random(20261213);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    int length = 1 + int(random() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    std::string fastHeader, slowHeader;
    std::string fast = NormalisePackageText(text, &fastHeader);
    std::string slow = SlowNormalise(text, &slowHeader);
    ASSERT_EQ(fast, slow) << "input: " << testing::PrintToString(text);
    ASSERT_EQ(fastHeader, slowHeader) << "input: " << testing::PrintToString(text);
  }
}

std::string Utf16Package(const std::string& gbkText) {
  return "\xFF\xFE" + GbkToUtf16(gbkText, Utf16End::kNoTerminator);
}

const char kEnglishLine[] = "title\tcid\tdescription";
const char kChineseLine[] = "宝贝名称\t宝贝类目\t宝贝描述";

TEST(ReadPackageText, DecodesUtf16AndDropsTheHeaderLines) {
  std::string text = std::string("version 1.00\r\n") + kEnglishLine + "\r\n" + kChineseLine +
                     "\r\n\"标题一\"\t123\t\"<p>\r\n<img src=\"\"a.jpg\"\">\r\n</p>行一\r\n行二\"" +
                     "\r\n\"标题二\"\t456\t\"x|y\"";
  std::string header;
  std::string rows = ReadPackageText(Utf16Package(text), &header);
  EXPECT_EQ(header, kChineseLine);
  EXPECT_EQ(
      rows,
      "\"标题一\"\t123\t\"<p><img src=\"\"a.jpg\"\"></p>行一行二\"\r\n\"标题二\"\t456\t\"xy\"");
  EXPECT_EQ(CountRows(rows), 2);
  EXPECT_EQ(FieldOf(RowAt(rows, 1), header, "宝贝描述"), "<p><img src=\"\"a.jpg\"\"></p>行一行二");
  EXPECT_EQ(FieldOf(RowAt(rows, 2), header, "宝贝类目"), "456");
}

TEST(ReadPackageText, DecodingOrderUtf8ThenGbk) {
  std::string gbk =
      std::string("version 1.00\n") + kEnglishLine + "\n" + kChineseLine + "\n\"甲\"\t1\t\"乙\"";
  std::string header;
  EXPECT_EQ(ReadPackageText(GbkToUtf8(gbk), &header), "\"甲\"\t1\t\"乙\"");
  EXPECT_EQ(header, kChineseLine);
  EXPECT_EQ(ReadPackageText(gbk, &header), "\"甲\"\t1\t\"乙\"");
  EXPECT_EQ(header, kChineseLine);
}

// Reading the file a piece at a time gives what decoding its bytes at once gives, wherever the
// pieces end: inside a character, between the halves of a surrogate pair, at a byte-order
// mark, a zero unit or a dangling last byte. UTF-8 and GBK files go the whole-file way.
TEST(ReadPackageFile, PiecesGiveTheTextOfTheWholeFile) {
  std::mt19937 random(20261214);
  const std::vector<std::string> units = {
      std::string("\x3D\xD8\x00\xDE", 4),  // a surrogate pair (U+1F600)
      std::string("\x3D\xD8", 2),            // a lone first half
      std::string("\x00\xDE", 2),            // a lone second half
      std::string("\xFF\xFE", 2),            // a byte-order mark inside the text
      std::string("\x00\x00", 2),            // a zero unit ends the text
      GbkToUtf16("宝贝", Utf16End::kNoTerminator),
      GbkToUtf16("\t\"\r\n", Utf16End::kNoTerminator),
      GbkToUtf16("<img src=\"\"a.jpg\"\">", Utf16End::kNoTerminator),
      std::string("\xAC\x20", 2),  // the euro sign, four bytes in GB18030
  };
  test::TempDir dir;
  const std::string path = dir / "p.csv";
  const std::string head = Utf16Package(std::string("version 1.00\r\n") + kEnglishLine +
                                        "\r\n" + kChineseLine + "\r\n");
  for (int round = 0; round < 300; ++round) {
    std::string bytes = head;
    const int count = std::uniform_int_distribution<int>(0, 60)(random);
    for (int k = 0; k < count; ++k) {
      std::size_t pick = std::uniform_int_distribution<std::size_t>(0, units.size() - 1)(random);
      // Zero units only now and then, so most texts run to the end.
      if (units[pick] == std::string("\x00\x00", 2) && random() % 4 != 0) pick = 5;
      bytes += units[pick];
    }
    if (random() % 3 == 0) bytes += '\x41';  // a dangling byte
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    std::string expectedHeader;
    const std::string expected = ReadPackageText(bytes, &expectedHeader);
    for (std::size_t piece : {4u, 5u, 7u, 64u, 1u << 20}) {
      std::string rows = "old", header = "old";
      ASSERT_TRUE(ReadPackageFile(path, rows, &header, piece));
      ASSERT_EQ(rows, expected) << "round " << round << ", pieces of " << piece;
      ASSERT_EQ(header, expectedHeader);
    }
  }
  const std::string gbk =
      std::string("version 1.00\n") + kEnglishLine + "\n" + kChineseLine + "\n\"甲\"\t1\t\"乙\"";
  for (const std::string& other : {GbkToUtf8(gbk), gbk, std::string("no package")}) {
    ASSERT_TRUE(WriteFileBytes(path, other));
    std::string rows, header;
    ASSERT_TRUE(ReadPackageFile(path, rows, &header, 5));
    EXPECT_EQ(rows, ReadPackageText(other, nullptr));
  }
  std::string rows;
  EXPECT_FALSE(ReadPackageFile(dir / "missing.csv", rows, nullptr));
}

TEST(ReadPackageText, RowsNotStartingWithAQuoteJoinThePreviousRow) {
  std::string text = std::string("version 1.00\n") + kEnglishLine + "\n" + kChineseLine +
                     "\n\"a\"\t1\t<b>\n\"c\"\t2\t\"d\"\nplain\t3\t\"e\"";
  std::string header;
  // The second row follows one ending with ">", the third does not start with a quote; the
  // TAB before the tag goes as well.
  EXPECT_EQ(ReadPackageText(Utf16Package(text), &header),
            "\"a\"\t1<b>\"c\"\t2\t\"d\"plain\t3\t\"e\"");
}

TEST(ReadPackageText, HeaderOnlyPackageKeepsItsHeaderLine) {
  std::string text = std::string("version 1.00\n") + kEnglishLine + "\n" + kChineseLine;
  std::string header;
  EXPECT_EQ(ReadPackageText(Utf16Package(text), &header), kChineseLine);
  EXPECT_EQ(header, kChineseLine);
}

TEST(ReadPackageText, NotAPackage) {
  const std::vector<std::string> cases = {"", "hello world", std::string("\xFF\xFE\x41", 3),
                                          "宝贝名称 but no category", std::string(1001, '\0')};
  for (const auto& bytes : cases) {
    std::string header = "stale";
    EXPECT_EQ(ReadPackageText(bytes, &header), "") << testing::PrintToString(bytes);
    EXPECT_EQ(header, "");
  }
  std::mt19937 random(7);
  std::string noise(1 << 16, '\0');
  for (auto& c : noise) c = char(random());
  EXPECT_EQ(ReadPackageText(noise, nullptr), "");
}

TEST(ReadPackageText, RealUtf16BigEndianExportOnceConvertedToLittleEndian) {
  if (!test::SharedFixturesPresent()) GTEST_SKIP() << "shared fixtures missing";
  std::string be = test::ReadSharedFixture("datapackage_4_montbell_utf16be.csv");
  // As exported it is big-endian, which the client never writes: not a package.
  EXPECT_EQ(ReadPackageText(be, nullptr), "");
  std::string le = be;
  for (std::size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
  std::string header;
  std::string rows = ReadPackageText(le, &header);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(header.substr(0, 18), "宝贝名称\t宝贝类目\t");
  EXPECT_EQ(CountRows(rows), 73);
  std::string first = RowAt(rows, 1);
  EXPECT_EQ(FieldOf(first, header, "宝贝类目"), "124208012");
  EXPECT_EQ(FieldOf(first, header, "宝贝名称").substr(0, 8), "日本直邮");
  EXPECT_EQ(FieldOf(first, header, "数字ID"), "0");
}

TEST(PictureFolderOf, OnlyTheExtensionGoes) {
  const std::string s(1, kPathSeparator);
  struct Case {
    std::string path, folder;
  };
  const Case cases[] = {
      {s + "包" + s + "宝贝.csv", s + "包" + s + "宝贝" + s},
      // A folder on the way that holds ".csv" keeps its name.
      {s + "a.csv.d" + s + "x.csv", s + "a.csv.d" + s + "x" + s},
      {s + "a.csv" + s + "b.csv.bak.csv", s + "a.csv" + s + "b.csv.bak" + s},
      {"x.csv.csv", "x.csv" + s},
      {"宝贝.CSV", "宝贝" + s},
      // Without the extension the path stays whole.
      {s + "a.csv.d" + s + "x.txt", s + "a.csv.d" + s + "x.txt" + s},
      {s + "a" + s + "x.csvx", s + "a" + s + "x.csvx" + s},
      // A file named only ".csv" has no name to keep apart from its extension.
      {s + "a" + s + ".csv", s + "a" + s + ".csv" + s},
  };
  for (const Case& c : cases) EXPECT_EQ(PictureFolderOf(c.path), c.folder) << c.path;
}

TEST(RowAt, OutOfRangeAndPieces) {
  EXPECT_EQ(CountRows(""), 1);
  EXPECT_EQ(CountRows("a\r\nb\r\n"), 3);
  EXPECT_EQ(RowAt("a\r\nb", 0), "");
  EXPECT_EQ(RowAt("a\r\nb", 1), "a");
  EXPECT_EQ(RowAt("a\r\nb", 2), "b");
  EXPECT_EQ(RowAt("a\r\nb", 3), "");
}

TEST(FieldOf, QuoteRuleAndLookup) {
  struct Case {
    std::string value, expected;
  } cases[] = {
      {"\"\"", ""}, {"\"abc\"", "abc"}, {"\"a\"\"b\"", "a\"\"b"}, {"plain", "plain"},   {"", ""},
      {"\"", ""},   {"a\"", "a"},       {"ab\"c", "abc"},         {"\"中文\"", "中文"},
  };
  for (const auto& c : cases) {
    std::string row = "x\t" + c.value + "\ty";
    EXPECT_EQ(FieldOf(row, "A\tB\tC", "B"), c.expected) << c.value;
  }
  EXPECT_EQ(FieldOf("1\t2", "A\tA", "A"), "1");    // first match wins
  EXPECT_EQ(FieldOf("1\t2\t3", "A\tB", "C"), "");  // shorter header
  EXPECT_EQ(FieldOf("1\t2", "会员打折\tB", "会员折扣"), "");
  EXPECT_EQ(FieldOf("1,2,3", "A,B,C", "C"), "3");  // single field: comma split
  EXPECT_EQ(FieldOf("1\t2", "", "A"), "");
}

TEST(FieldOf, TooManyFieldsAreReportedOnceAndStillRead) {
  test::TempDir dir;
  test::SetEnv("CENLU_WORK_DIR", dir.path());
  std::string row = "v0";
  for (int i = 1; i < 10000; ++i) row += "\t\"v" + std::to_string(i) + "\"";
  std::string header = "h0";
  for (int i = 1; i < 10000; ++i) header += "\th" + std::to_string(i);
  RecordingReporter reporter;
  RowFields fields(row, header, &reporter);
  EXPECT_EQ(fields.Get("h9999"), "v9999");
  EXPECT_EQ(fields.Get("h3"), "v3");
  ASSERT_EQ(reporter.messages.size(), 1u);
  EXPECT_EQ(reporter.messages[0].text, "发现一个错误，请联系客服！");
  std::string written;
  ASSERT_TRUE(ReadFileBytes(dir / "新建文本文档0.txt", written));
  EXPECT_EQ(written, row);
  test::UnsetEnv("CENLU_WORK_DIR");
}

TEST(SplitPictureField, UrlsElseNames) {
  struct Case {
    std::string field;
    std::vector<std::string> expected;
  } cases[] = {
      {"a:1:0:|http://x/1.jpg;b:1:1:|http://x/2.jpg;", {"http://x/1.jpg", "http://x/2.jpg"}},
      {"a:1:0:http://x/1.jpg;b:1:1:;", {"a", "b"}},
      {"cenlu:1:0:;", {"cenlu"}},
      {"a:1:0:| ;b:1:1:|u;", {"a", "b"}},  // a blank URL ends the URL scan at once
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out{"stale"};
    EXPECT_EQ(SplitPictureField(c.field, out), c.expected.size()) << c.field;
    EXPECT_EQ(out, c.expected) << c.field;
  }
}

TEST(PackageWriter, ExactBytesAndReadBack) {
  test::TempDir dir;
  for (const std::string separator : {"\n", "\r\n"}) {
    const std::string path = dir / ("包" + std::to_string(separator.size()) + ".csv");
    PackageWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.WriteHeader());
    ASSERT_TRUE(writer.AppendRow("\"一\"\t1", separator));
    ASSERT_TRUE(writer.AppendRow("\"二\"\t2", separator));
    ASSERT_TRUE(writer.Close());
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(path, bytes));
    std::string expected =
        "\xFF\xFE" +
        GbkToUtf16(HeaderTemplate() + separator + "\"一\"\t1" + separator + "\"二\"\t2", Utf16End::kNoTerminator);
    EXPECT_EQ(bytes, expected);
    // Two line feeds before the first row's separator, none at the end.
    std::string text = Utf16ToGbk(bytes.substr(2));
    EXPECT_EQ(std::count(HeaderTemplate().begin(), HeaderTemplate().end(), '\n'), 2);
    EXPECT_NE(text.back(), '\n');
    std::string header;
    std::string rows = ReadPackageText(bytes, &header);
    EXPECT_EQ(rows, "\"一\"\t1\r\n\"二\"\t2");
    EXPECT_EQ(header.substr(0, 8), "宝贝名称");
    EXPECT_EQ(FieldOf(RowAt(rows, 2), header, "宝贝类目"), "2");
  }
}

// The package is written under a temporary name and named when it is closed; an existing
// file of that name is never cut or replaced.
TEST(PackageWriter, WritesBesideAndNeverReplacesAnExistingFile) {
  test::TempDir dir;
  const std::string path = dir / "a.csv";
  PackageWriter first;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(first.WriteHeader());
  EXPECT_FALSE(FileExists(path));  // nothing under the final name while it is written
  const std::string temporary = first.temporaryPath();
  EXPECT_TRUE(FileExists(temporary));
  EXPECT_NE(temporary.find("a.csv."), std::string::npos);
  EXPECT_FALSE(temporary.ends_with(".csv"));  // never taken for a package
  EXPECT_TRUE(first.Close());
  EXPECT_TRUE(FileExists(path));
  EXPECT_FALSE(FileExists(temporary));

  std::string before;
  ASSERT_TRUE(ReadFileBytes(path, before));
  PackageWriter second;
  ASSERT_TRUE(second.Open(path));
  ASSERT_TRUE(second.WriteHeader());
  ASSERT_TRUE(second.AppendRow("x", "\n"));
  const std::string secondTemporary = second.temporaryPath();
  EXPECT_FALSE(second.Close());  // the earlier package stays
  std::string after;
  ASSERT_TRUE(ReadFileBytes(path, after));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(FileExists(secondTemporary));  // and the rows of the second are not lost
}

TEST(PackageWriter, RefusedFolderFailsCleanly) {
  PackageWriter writer;
  EXPECT_FALSE(writer.Open("/proc/cenlu-no-such-folder/a.csv"));
  EXPECT_FALSE(writer.WriteHeader());
  EXPECT_FALSE(writer.AppendRow("x", "\n"));
}

TEST(HeaderTemplate, ThreeLinesOf63Columns) {
  const std::string& h = HeaderTemplate();
  EXPECT_EQ(h.rfind("version 1.00\ntitle\tcid\t", 0), 0u);
  EXPECT_EQ(std::count(h.begin(), h.end(), '\t'), 2 * 62);
  EXPECT_NE(h.find("\t增加商品资质\t关联线下服务"), std::string::npos);
  EXPECT_NE(h.find("\tsku 条形码\t"), std::string::npos);
  EXPECT_EQ(h.substr(h.size() - 12), "关联线下服务");
}

TEST(MarkerPicture, IsAPngOfTheRecognisedLength) {
  const std::string& png = MarkerPicture();
  EXPECT_EQ(png.size(), 29093u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

}  // namespace
}  // namespace cenlu
