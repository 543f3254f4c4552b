/*
 * Checks MD5, SHA-256 and percent-encoding of byte text against fixed results, including the
 * options for upper case, a shortened digest and a conversion to UTF-8 first.
 */
#include "text/text_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

TEST(TextCodesTest, Md5Hex) {
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Md5Hex("abc", {.upper = true}), "900150983CD24FB0D6963F7D28E17F72");
  // The short form drops the first and last 8 of the 32 digits and keeps the 16 between them.
  EXPECT_EQ(Md5Hex("abc", {.middle16 = true}), "3cd24fb0d6963f7d");
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  // "宝贝" as UTF-8 (e5 ae 9d e8 b4 9d) and as GB18030 bytes.
  EXPECT_EQ(Md5Hex("宝贝", {.toUtf8 = true}), Md5Hex("\xE5\xAE\x9D\xE8\xB4\x9D"));
  EXPECT_NE(Md5Hex("宝贝", {.toUtf8 = true}), Md5Hex("宝贝"));
}

TEST(TextCodesTest, PercentEncode) {
  struct Case {
    std::string text;
    bool keep;
    bool toUtf8;
    std::string expected;
  };
  // keepUnreserved leaves letters, digits, hyphen and dot alone but still encodes _ and ~. Without
  // it even letters are encoded, so a becomes %61. toUtf8 changes the bytes before encoding: 宝
  // gives two escapes as GB18030 and three as UTF-8.
  const std::vector<Case> cases = {
      {"a b/c-1.2_x", true, false, "a%20b%2Fc-1.2%5Fx"},
      {"a-Z.9~", true, false, "a-Z.9%7E"},
      {"a-", false, false, "%61%2D"},
      {"宝", true, false, "%B1%A6"},
      {"宝", true, true, "%E5%AE%9D"},
      {"", true, false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PercentEncode(c.text, {.keepUnreserved = c.keep, .toUtf8 = c.toUtf8}), c.expected);
}

TEST(TextCodesTest, Sha256Hex) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace cenlu
