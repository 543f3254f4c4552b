// Hostile descriptions: many tags, markers that never close, blocks that nest. The
// operations must come back with a sound result (the 50 MB case is in bench/).

#include "media/description_cleanup.h"
#include "media/mobile_description.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (long p = FindText(text, what, 1, true); p > 0; p = FindText(text, what, p + 1, true)) ++n;
  return n;
}

// 20,000 local picture tags whose files do not exist, a link and a begin marker per ten tags,
// and a tail of markers that never close.
std::string ManyTags() {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    if (i % 10 == 0) text += "<div id=r" + std::to_string(i) + "_start>";
    text += "<a href=\"\"http://s/" + std::to_string(i) + "\"\">链接</a>";
    text += "<IMG src=\"\"FILE:///nowhere/" + std::to_string(i) + ".jpg\"\">说明文字";
  }
  // The background marker closes on the link's quotes; nothing else at the end closes.
  text += "<img src=\"\"FILE:///unclosed/x.jpg background=\"\"nowhere <a href=\"\"y < <";
  return text;
}

TEST(DescriptionBadInput, ManyTagsAndUnclosedMarkers) {
  const std::string text = ManyTags();
  std::vector<std::string> tags;
  EXPECT_EQ(CollectPictureTags(text, tags), 20001);
  EXPECT_EQ(tags[0], "background=\"\"nowhere <a href=\"\"");

  std::string unlinked = RemoveLinks(text);
  EXPECT_EQ(Count(unlinked, "href="), 0);  // the unclosed one loses href="" in the second pass
  EXPECT_EQ(Count(unlinked, "<a >"), 20000);

  // Begin markers without any end: nothing is a block.
  EXPECT_EQ(RemoveRelatedBlocks(text), text);

  std::vector<std::string> files;
  std::string localised = LocaliseDescriptionPictures(text, "/nowhere/web/", {true, 2}, files);
  EXPECT_TRUE(files.empty());
  EXPECT_EQ(Count(localised, "<img"), 1);  // the unclosed tail is no tag
  EXPECT_EQ(Count(localised, "说明文字"), 20000);

  EXPECT_EQ(DropUnusablePictures(text, "只能使用淘宝图片空间的图片"), localised);
  EXPECT_EQ(
      ImgTagsOnly(text).size(),
      20000 * std::string("<img src=\"\"FILE:///nowhere/.jpg\"\">").size() + [] {
        std::size_t digits = 0;
        for (int i = 0; i < 20000; ++i) digits += std::to_string(i).size();
        return digits;
      }());
  std::string mobile = "keep";
  EXPECT_EQ(RestoreMobileDescription(text + "<table width=1", mobile), text + "<table width=1");
  EXPECT_EQ(mobile, "keep");
}

TEST(DescriptionBadInput, ManyClosedBlocksGoOneByOne) {
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "<p>keep" + std::to_string(i) + "</p><div id=r" + std::to_string(i) +
            "_start><b>ad</b><i id=r" + std::to_string(i) + "_end>";
  text = "<o_begin>" + text + "<o_end>tail";
  EXPECT_EQ(RemoveRelatedBlocks(text), "tail");
}

TEST(DescriptionBadInput, EmptyAndMarkerOnlyDescriptions) {
  const std::vector<std::string> inputs = {"",           "<",
                                           ">",          "<img",
                                           "href=\"\"",  "background=\"\"",
                                           "\"\"\"\"\"", "<table></table>",
                                           "<><><>",     "<img>"};
  for (const std::string& input : inputs) {
    std::vector<std::string> files;
    EXPECT_EQ(RemoveLinks(input), input == "href=\"\"" ? "" : input) << input;
    EXPECT_EQ(RemoveRelatedBlocks(input), input) << input;
    std::string localised = LocaliseDescriptionPictures(input, "/nowhere/", {}, files);
    EXPECT_EQ(localised, input == "<img>" ? "" : input) << input;
    EXPECT_EQ(PictureUrlOf(input), "") << input;
    std::string mobile;
    EXPECT_EQ(StashMobileDescription("", mobile = input, "/nowhere/")
                  .rfind("<table width=1 height=1>", 0),
              0u);
  }
}

}  // namespace
}  // namespace cenlu
