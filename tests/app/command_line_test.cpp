/*
 * Checks how command-line words become processing options and how page text is made fit for a
 * terminal, by calling the functions directly without starting the program. The fallback cases
 * come from a shared table: each row is turned into an argument list, parsed, and compared with
 * the results held in the same row. A refusal shows as an empty optional, so the tests assert that
 * there is a value before they read it.
 */
#include "app/command_line.h"

#include "app/option_fallback_cases.h"
#include "app/terminal_reporter.h"

#include <gtest/gtest.h>

namespace cenlu {
namespace {

// A null field leaves its option out altogether, which differs from giving it an empty text. The
// two qualification numbers travel as one value, "1,2" for instance, so a row that sets the first
// must set the second too: a null pointer cannot be appended to a string.
std::vector<std::string> Arguments(const test::OptionFallbackCase& c) {
  std::vector<std::string> args;
  if (c.minWidth) args.insert(args.end(), {"--min-width", c.minWidth});
  if (c.maxWidth) args.insert(args.end(), {"--max-width", c.maxWidth});
  if (c.qualification1)
    args.insert(args.end(), {"--qualification-pictures",
                             std::string(c.qualification1) + "," + c.qualification2});
  if (c.nthPicture) args.insert(args.end(), {"--nth-picture", c.nthPicture});
  return args;
}

TEST(CommandLineOptions, NumberFallbacksAsInTheSettingsWindow) {
  for (const test::OptionFallbackCase& c : test::kOptionFallbackCases) {
    SCOPED_TRACE(c.what);
    std::optional<ProcessOptions> o = ParseProcessingOptions(Arguments(c));
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->minWidth, c.minWidthIs);
    EXPECT_EQ(o->maxWidth, c.maxWidthIs);
    EXPECT_EQ(o->qualificationPicture1, c.qualification1Is);
    EXPECT_EQ(o->qualificationPicture2, c.qualification2Is);
    EXPECT_EQ(o->useNthDescriptionPicture, c.useNthIs);
    EXPECT_EQ(o->nthDescriptionPicture, c.nthIs);
  }
}

TEST(CommandLineOptions, FlagsAndRefusedNumbers) {
  std::optional<ProcessOptions> plain = ParseProcessingOptions({});
  ASSERT_TRUE(plain.has_value());
  // Comparing with a fresh object, not with fixed values, keeps this check right when a default
  // changes.
  const ProcessOptions defaults;
  EXPECT_EQ(plain->removeLinks, defaults.removeLinks);
  EXPECT_EQ(plain->generateMobile, defaults.generateMobile);
  EXPECT_EQ(plain->qualificationNormalMode, defaults.qualificationNormalMode);
  EXPECT_EQ(plain->copyDiscountPrice, defaults.copyDiscountPrice);

  std::optional<ProcessOptions> flipped = ParseProcessingOptions(
      {"--shuffle-title", "--pictures-only", "--square-only", "--main-pictures-in-description",
       "--strong-qualification", "--no-remove-links", "--no-remove-related", "--no-generate-mobile",
       "--no-discount-price"});
  ASSERT_TRUE(flipped.has_value());
  EXPECT_TRUE(flipped->shuffleTitle);
  EXPECT_TRUE(flipped->picturesOnly);
  EXPECT_TRUE(flipped->squareOnly);
  EXPECT_TRUE(flipped->mainPicturesInDescription);
  // --strong-qualification works in reverse on its field: giving it clears the normal mode.
  EXPECT_FALSE(flipped->qualificationNormalMode);
  EXPECT_FALSE(flipped->removeLinks);
  EXPECT_FALSE(flipped->removeRelatedBlocks);
  EXPECT_FALSE(flipped->generateMobile);
  EXPECT_FALSE(flipped->copyDiscountPrice);

  // Numbers the settings window would take a fallback for are refused here.
  const std::vector<std::vector<std::string>> refused = {
      {"--min-width", "-7"},
      {"--nth-picture", "0"},
      {"--qualification-pictures", "0,2"},
      {"--qualification-pictures", "3"},
  };
  for (const auto& args : refused) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    EXPECT_FALSE(ParseProcessingOptions(args).has_value());
  }
}

// Page text on the terminal: escape sequences and other control characters go, the text
// and its line breaks stay.
TEST(TerminalText, ControlCharactersFromPagesGo) {
  // Only the control bytes go, not the whole sequence, so "\x1b[2J" leaves "[2J" as plain text.
  // Line feed and tab stay, while a carriage return goes even when it stands alone.
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"处理完成 点击复制(/a/b.csv)", "处理完成 点击复制(/a/b.csv)"},
      {"标题\x1b]0;owned\x07尾", "标题]0;owned尾"},
      {"\x1b[2J\x1b[1;1H清屏", "[2J[1;1H清屏"},
      {"一行\r\n两行\r覆盖", "一行\n两行覆盖"},
      {"tab\tstays\x7f\x08", "tab\tstays"},
      // 0x1B as a byte inside a character is part of the character, not an escape.
      {"x\x81\x30\x81\x30y", "x\x81\x30\x81\x30y"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace cenlu
