// Description operations on small descriptions in their package form (inner quotes doubled).

#include "media/description_cleanup.h"

#include "media/marked_texts.h"
#include "media/related_block_shapes.h"
#include "media/related_blocks.h"
#include "platform/files.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cenlu {
namespace {

// Checks the description operations by running small package-form texts through them and comparing
// the results byte for byte. Most tests walk a table of input and expected output, and the case's
// name is printed when one fails. Removal of related-item blocks is also tested against a slow
// reference in this file that removes blocks pass by pass. Fixed and random texts, prepared shapes
// and real pages go through both the public function and its pass-by-pass variant, and the results
// must equal the reference.
struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

// Only the attribute goes, so the blank before it stays: <a href=""u""> becomes <a >, and a link
// between two other attributes leaves two blanks. Doubled quotes are handled before single ones.
// In the other order, href="" would match as an empty single-quoted value and leave the address
// behind.
TEST(DescriptionCleanup, RemoveLinks) {
  const std::vector<TextCase> cases = {
      {"small letters", R"(<a href=""http://x.com/y"">buy</a>)", R"(<a >buy</a>)"},
      {"capitals", R"(<A HREF=""http://x.com/y"">买</A>)", R"(<A >买</A>)"},
      {"single quotes", R"(<a href="http://x">t</a>)", R"(<a >t</a>)"},
      {"several, both forms", R"(<a href=""1"">a</a><a href=""2"">b</a><a href="3">c</a>)",
       R"(<a >a</a><a >b</a><a >c</a>)"},
      {"same link twice", R"(<a href=""1"">a</a>x<a href=""1"">b</a>)", R"(<a >a</a>x<a >b</a>)"},
      {"other attributes stay", R"(<a target=""_blank"" href=""u"" title=""t"">x</a>)",
       R"(<a target=""_blank""  title=""t"">x</a>)"},
      {"no link", R"(<p>宝贝<img src=""a.jpg""></p>)", R"(<p>宝贝<img src=""a.jpg""></p>)"},
      // The second pass takes href= and the first quote of the pair up to the second one.
      {"unclosed value", R"(<a href=""http://x>t</a>)", R"(<a http://x>t</a>)"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(RemoveLinks(c.input), c.expected) << c.name;
}

// A block runs from the start of its begin tag to the end of its end tag. Hence <div
// id=m_start>ads</div><p>keep</p><div id=m_end></div> loses the paragraph too and leaves only the
// last </div>.
TEST(DescriptionCleanup, RemoveRelatedBlocks) {
  const std::vector<TextCase> cases = {
      {"start through end tag; the end element's closing tag stays",
       "<div id=m_start>ads</div><p>keep</p><div id=m_end></div>", "</div>"},
      {"end before start changes nothing", "<div id=m_end></div><div id=m_start>x</div>",
       "<div id=m_end></div><div id=m_start>x</div>"},
      {"two blocks, two passes", "a<i_begin>x<i_end>b<j_START>y<j_END>c", "abc"},
      {"nested: inner first, then outer", "<o_begin>1<i_begin>2<i_end>3<o_end>z", "z"},
      {"a repeated block goes in one pass", "<s_start>x<s_end>y<s_start>x<s_end>", "y"},
      {"one tag both begins and ends", "<a_start_end>q<b_end>r", "r"},
      {"marker case must match exactly", "<a_Start>x<a_End>", "<a_Start>x<a_End>"},
      {"only begin markers", "<a_begin>x<b_begin>y", "<a_begin>x<b_begin>y"},
      {"tag with blanks is listed trimmed, so it is not found and the pass ends",
       "<div id=m_start >ads<div id=m_end>", "<div id=m_start >ads<div id=m_end>"},
      {"a blank tag ends the listing", "< ><x_start>a<x_end>", "< ><x_start>a<x_end>"},
      {"unbalanced angle brackets", "<x_start a<b x_end>c", "<x_start a<b x_end>c"},
      {"nothing to do", "<p>宝贝</p>", "<p>宝贝</p>"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(RemoveRelatedBlocks(c.input), c.expected) << c.name;
}

// Backgrounds are listed ahead of images whatever their order in the text: here the background
// stands between the two pictures but comes back as tags[0]. The marker is returned in small
// letters, so <IMG becomes <img and BACKGROUND= becomes background=, while the rest of the tag is
// kept as written.
TEST(DescriptionCleanup, CollectPictureTagsListsBackgroundsThenImages) {
  // The list starts with an entry so that the count of 3 also shows that earlier contents are
  // replaced, not added to.
  std::vector<std::string> tags = {"left over"};
  const std::string description =
      R"(<IMG src=""http://a/1.jpg""><td BACKGROUND=""http://a/bg.jpg"">x</td><img src=""2.jpg"">)";
  ASSERT_EQ(CollectPictureTags(description, tags), 3);
  EXPECT_EQ(tags[0], R"(background=""http://a/bg.jpg"")");
  EXPECT_EQ(tags[1], R"(<img src=""http://a/1.jpg"">)");
  EXPECT_EQ(tags[2], R"(<img src=""2.jpg"">)");
  // The same list, still holding three tags, must come back empty when nothing is found.
  EXPECT_EQ(CollectPictureTags("<p>no pictures</p>", tags), 0);
  EXPECT_TRUE(tags.empty());
}

TEST(DescriptionCleanup, PictureUrlOf) {
  const std::vector<TextCase> cases = {
      {"src", R"(<img src=""http://a/b.jpg"">)", "http://a/b.jpg"},
      {"https", R"(<img alt=""x"" src=""https://a/b.jpg"" width=""5"">)", "https://a/b.jpg"},
      {"local picture", R"(<img src=""FILE:///D:/w/1.jpg"">)", ""},
      {"background attribute", R"(background=""http://a/bg.jpg"")", "http://a/bg.jpg"},
      {"td background", R"(<td background=""http://a/bg.jpg"" width=1>)", "http://a/bg.jpg"},
      {"background wins over src", R"(<img src=""http://a/s.jpg"" background=""http://a/b.jpg"">)",
       "http://a/b.jpg"},
      {"capital SRC: the whole tag", R"(<img SRC=""http://a/b.jpg"">)",
       R"(<img SRC="http://a/b.jpg">)"},
      {"capital SRC without address", R"(<img SRC=""//a/b.jpg"">)", ""},
      {"protocol-relative address", R"(<img src=""//a/b.jpg"">)", ""},
      {"unclosed value", R"(<img src=""http://a/b.jpg>)", ""},
      {"quadrupled quotes", R"(<img src=""""http://a/b.jpg"""">)", "http://a/b.jpg"},
      {"no attribute at all", "<img>", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(PictureUrlOf(c.input), c.expected) << c.name;
}

TEST(DescriptionCleanup, ExtensionOf) {
  const std::vector<TextCase> cases = {
      {"plain", "http://a/b.jpg", ".jpg"},
      {"no dot in the last step", "http://a.b/x", ".b/x"},
      {"query string stays", "http://a/b.jpg?x=1", ".jpg?x=1"},
      {"last dot wins", "http://a/b.c.png", ".png"},
      {"no dot", "abc", "."},
      {"ends with a dot", "abc.", "."},
      {"Windows path", "D:\\w\\1.jpg", ".jpg"},
      {"Chinese name", "宝贝图片.gif", ".gif"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ExtensionOf(c.input), c.expected) << c.name;
}

// The height alone decides, and it is enough that its value begins with 1, quoted or not: 1, 100
// and 150 all count, while height 2 with width 1 does not. The attribute name must be in small
// letters.
TEST(DescriptionCleanup, IsHiddenPicture) {
  struct Case {
    std::string tag;
    bool hidden;
  };
  const std::vector<Case> cases = {
      {R"(<img width=""1"" height=""1"" src=""http://a/b.jpg"">)", true},
      {R"(<img   width=1 height=1 src=""FILE:///x.jpg"">)", true},
      {R"(<img src=""x"" height=1  width=1>)", true},
      {R"(<img height=""100"">)", true},
      {R"(<img height=150>)", true},
      {R"(<img height=""2"" width=""1"">)", false},
      {R"(<img HEIGHT=1>)", false},
      {R"(<img src=""a.jpg"">)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHiddenPicture(c.tag), c.hidden) << c.tag;
}

// The kept tags are joined with nothing between them, and their marker is rewritten to <img. A
// background is not a picture here, unlike in CollectPictureTags.
TEST(DescriptionCleanup, ImgTagsOnly) {
  const std::vector<TextCase> cases = {
      {"pictures kept, everything else dropped",
       R"(<p>宝贝<IMG src=""1.jpg""><br><td background=""x.jpg"">t</td><img src=""2.jpg""></p>)",
       R"(<img src=""1.jpg""><img src=""2.jpg"">)"},
      {"no picture", "<p>text</p>", ""},
      {"unclosed tag", "<img src=1", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ImgTagsOnly(c.input), c.expected) << c.name;
}

TEST(DescriptionCleanup, AppendHiddenPicture) {
#ifdef _WIN32
  EXPECT_EQ(AppendHiddenPicture("<p>x</p>", "D:\\a\\b.jpg"),
            R"(<p>x</p><img   width=1 height=1 src=""FILE:///D:/a/b.jpg"">)");
#else
  // A path that begins with a slash keeps it after the prefix, which makes four slashes in a row.
  EXPECT_EQ(AppendHiddenPicture("<p>x</p>", "/home/s/a/b.jpg"),
            R"(<p>x</p><img   width=1 height=1 src=""FILE:////home/s/a/b.jpg"">)");
#endif
  // The appended tag has to be recognised by the other operations: IsHiddenPicture must accept it,
  // and PictureUrlOf must find no web address in it because it points to a local file.
  std::string appended = AppendHiddenPicture("", "/w/1.jpg");
  EXPECT_TRUE(IsHiddenPicture(appended));
  EXPECT_EQ(PictureUrlOf(appended), "");
}

TEST(DescriptionCleanup, DownloadFileNameNeverLeavesTheFolder) {
  // The folder carries its closing separator because the expected result is the folder with the
  // file name put straight behind it.
  const std::string folder = std::string("/r/web") + kPathSeparator;
  const std::vector<TextCase> cases = {
      {"plain", "http://a/b.jpg", "3.jpg"},
      {"query cut off", "http://a/b.jpg?x=1", "3.jpg"},
      {"no dot in the last step", "http://a.b/x", "3.b"},
      // A trailing dot goes: Windows drops it and would name another file.
      {"dots climbing up", "http://a/b.x/../../../etc/passwd", "3"},
      {"backslashes", "http://a/b.x\\..\\..\\c", "3"},
      {"no extension", "http://a/b", "3"},
      {"stream", "http://a/b.jpg:x", "3.jpg"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(DownloadFileName(folder, 3, c.input), folder + c.expected) << c.name;
}

TEST(DescriptionCleanup, ManyTagEditsInOnePassMatchOneByOne) {
  // Removing every listed tag at once gives what removing them one by one gives.
  const std::string text =
      R"(<IMG src=""1""><img src=""2""><img src=""1"">x<img src=""3""><img src=""2"" alt=""y"">)";
  // The first tag is in the text twice, once as <IMG, and both copies must go. The picture with
  // the extra alt attribute stays because a listed tag has to match from its marker to its closing
  // bracket.
  std::vector<std::string> tags = {R"(<img src=""1"">)", R"(<img src=""2"">)"};
  std::string oneByOne = text;
  // One pair per call, so one tag is completely gone before the next is looked for.
  for (const std::string& tag : tags) oneByOne = ReplaceMany(oneByOne, {{tag, ""}});
  EXPECT_EQ(RemoveMarkedTexts(text, "<img", ">", tags), oneByOne);
  EXPECT_EQ(oneByOne, R"(x<img src=""3""><img src=""2"" alt=""y"">)");

  // Exact mode: only the marker's case is free.
  TagEditor editor{R"(<IMG src=""a""><img SRC=""a""><img src=""a"">)", true};
  // The first and third tags go, since they differ from this one at most in the marker <IMG. The
  // second stays because SRC lies outside the marker.
  editor.RemoveTag(R"(<img src=""a"">)");
  EXPECT_EQ(editor.Finish(), R"(<img SRC=""a"">)");
}

}  // namespace

// Related-item blocks removed the literal way: one closed block per pass (with every copy of
// it) until a pass removes nothing.
static std::string RemoveRelatedBlocksByPasses(std::string text) {
  // Only all-small and all-capital markers count, so a tag with _Begin opens nothing.
  auto carriesBegin = [](const std::string& t) {
    return ContainsText(t, "_begin", true) || ContainsText(t, "_start", true) ||
           ContainsText(t, "_BEGIN", true) || ContainsText(t, "_START", true);
  };
  // A tag can pass both tests, as <s_start_end> does.
  auto carriesEnd = [](const std::string& t) {
    return ContainsText(t, "_end", true) || ContainsText(t, "_END", true);
  };
  std::vector<std::string> tags;
  while (true) {
    // The tags are listed afresh in each pass, since a removal shifts them and can bring brackets
    // together that were apart.
    CollectBetween(text, "<", ">", tags, CollectOptions{.withLeft = true, .withRight = true});
    // Positions counted from one, so that zero can mean that no such tag has been seen yet.
    std::size_t begin = 0, end = 0;
    bool found = false;
    // A later begin tag replaces an earlier one, and the scan stops at the first end tag behind
    // it, so inner blocks go first. In <o_begin>1<i_begin>2<i_end>3<o_end> begin moves from 1 to
    // 2, end becomes 3, and the outer pair is left for the next pass.
    for (std::size_t i = 0; i < tags.size() && !found; ++i) {
      if (carriesBegin(tags[i])) begin = i + 1;
      if (carriesEnd(tags[i])) end = i + 1;
      // The strict comparison keeps a tag that both begins and ends from closing itself:
      // <a_start_end>q<b_end> gives begin 1 and end 1, then end 2, and only then is a block found.
      // An end tag ahead of every begin tag does not count either.
      found = begin > 0 && begin < end;
    }
    if (!found) break;
    // The block is put together as text, not cut out by position. Listed tags are trimmed, so the
    // result may differ from what the description really holds.
    std::string block =
        tags[begin - 1] + TextBetween(text, tags[begin - 1], tags[end - 1], 1) + tags[end - 1];
    // Every identical copy goes at once: <s_start>x<s_end>y<s_start>x<s_end> becomes y in a single
    // pass.
    std::string shorter = ReplaceAll(text, block, "", true);
    // If the block was not found as written, the text is unchanged and the next pass would pick
    // the same tags again. Without this stop the loop would not end.
    if (shorter.size() == text.size()) break;
    text = std::move(shorter);
  }
  return text;
}

TEST(DescriptionCleanup, RelatedBlocksMatchTheLiteralPassesOnRandomText) {
  // Tags repeated in both cases, with blanks, with a second "<", tags that both open and
  // close, whole blocks repeated, GBK text, lone lead bytes and stray brackets.
  const std::vector<std::string> pieces = {"<a_begin>",
                                           "<a_begin>",
                                           "<A_begin>",
                                           "<b_start>",
                                           "<c_BEGIN>",
                                           "<x_end>",
                                           "<x_end>",
                                           "<X_END>",
                                           "<y_END>",
                                           "<p>",
                                           "</p>",
                                           "<a_Begin>",
                                           "< >",
                                           "<q <r_begin>",
                                           "<c_begin >",
                                           "<s_start_end>",
                                           "<z <x_end>",
                                           "\x81",
                                           "\xA1",
                                           "x",
                                           "y",
                                           "宝贝",
                                           " ",
                                           "<",
                                           ">",
                                           "<a_begin>x<x_end>",
                                           "<b_start>宝贝<y_END>"};
  // The fixed seed gives the same texts on every run, so a failure can be repeated. Taking
  // remainders of the raw numbers keeps them the same across standard libraries too, which the
  // library's distributions do not promise.
  std::mt19937 random(20261214);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    // Between 1 and 24 pieces. The remainder is taken before the conversion to int, so it can't
    // turn negative.
    int length = 1 + int(random() % 24);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    // Stops at the first difference. The input is printed escaped because it may hold lone lead
    // bytes that are not valid text.
    ASSERT_EQ(RemoveRelatedBlocks(text), RemoveRelatedBlocksByPasses(text))
        << "input: " << testing::PrintToString(text);
  }
}

// The passes that only work where the text changed give what the literal passes give, on
// every input, not only on those the single scan hands over.
TEST(DescriptionCleanup, PassesWhereTheTextChangedMatchTheLiteralPasses) {
  // Besides the pieces above: blanks of both widths around markers, a lead byte that makes
  // "_" the second byte of a character, markers only in another case, tags inside tags, and
  // whole blocks in several shapes that come again.
  const std::vector<std::string> pieces = {"<a_begin>",
                                           "<A_begin>",
                                           "<a_BEGIN>",
                                           "<b_start>",
                                           "<x_end>",
                                           "<X_end>",
                                           "<y_END>",
                                           "<x_End>",
                                           "<p>",
                                           "< >",
                                           "<\xA1\xA1>",
                                           "<\xA1\xA1"
                                           "a_begin>",
                                           "< a_begin>",
                                           "<a_begin >",
                                           "<q <a_begin>",
                                           "<q <x_end>",
                                           "<q <A_Begin>",
                                           "<s_start_end>",
                                           "<\x81_begin>",
                                           "<\x81_end>",
                                           "<<",
                                           "<",
                                           ">",
                                           ">>",
                                           "x",
                                           "宝",
                                           "\x81",
                                           "<a_begin>x<x_end>",
                                           "<a_begin>x<x_end>",
                                           "<A_begin>x<x_end>",
                                           "<q <a_begin>x<x_end>",
                                           "<a_begin><a_begin>x<x_end>",
                                           "<b_start>宝<y_END>"};
  std::mt19937 random(20270101);
  for (int round = 0; round < 60000; ++round) {
    std::string text;
    int length = 1 + int(random() % 30);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    // The variant is called directly here, because through RemoveRelatedBlocks it would only see
    // the inputs that the single scan gives up on.
    ASSERT_EQ(RemoveRelatedBlocksPassByPass(text), RemoveRelatedBlocksByPasses(text))
        << "input: " << testing::PrintToString(text);
    // The same text goes through the public function as well, so both ways of working are held to
    // one result.
    ASSERT_EQ(RemoveRelatedBlocks(text), RemoveRelatedBlocksByPasses(text))
        << "input: " << testing::PrintToString(text);
  }
}

// Each shape the single scan hands over, at a size the literal passes finish quickly.
TEST(DescriptionCleanup, RelatedBlockShapesMatchTheLiteralPasses) {
  for (const test::RelatedBlockShape& shape : test::RelatedBlockShapes()) {
    // One, two and three blocks cover the smallest arrangements, the larger counts the repeated
    // ones. The reference lists all tags again for every pass, so its time grows much faster than
    // the number of blocks.
    for (int blocks : {1, 2, 3, 40, 300}) {
      const std::string text = shape.make(blocks);
      const std::string expected = RemoveRelatedBlocksByPasses(text);
      EXPECT_EQ(RemoveRelatedBlocks(text), expected) << shape.name << ", " << blocks;
      EXPECT_EQ(RemoveRelatedBlocksPassByPass(text), expected) << shape.name << ", " << blocks;
    }
  }
}

// Real packages and pages, as they are and with a tag in front that hands them to the passes.
TEST(DescriptionCleanup, RelatedBlocksOfRealDescriptionsMatchTheLiteralPasses) {
  if (!test::SharedFixturesPresent()) GTEST_SKIP() << "shared fixtures missing";
  // Turns big-endian UTF-16 into little-endian by swapping the two bytes of each unit. It works on
  // its own copy, and an odd last byte would stay where it is.
  auto swapped = [](std::string bytes) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    return bytes;
  };
  // All texts are brought to GBK, the encoding the operations work on. The page already stored as
  // GBK is read without conversion.
  const std::vector<std::string> texts = {
      Utf16ToGbk(test::ReadSharedFixture("datapackage_1_shaver_utf16le.csv")),
      Utf16ToGbk(test::ReadSharedFixture("datapackage_2_manga_template_utf16le.csv")),
      Utf16ToGbk(test::ReadSharedFixture("datapackage_3_test_rows_utf16le.csv")),
      Utf16ToGbk(swapped(test::ReadSharedFixture("datapackage_4_montbell_utf16be.csv"))),
      Utf8ToGbk(test::ReadSharedFixture("datapackage_5_all_export_utf8_first40.csv")),
      Utf8ToGbk(test::ReadSharedFixture("desc_body_2_unwrapped.html")),
      Utf8ToGbk(test::ReadSharedFixture("item_page_1.html")),
      Utf8ToGbk(test::ReadSharedFixture("item_page_2_dom.html")),
      test::ReadSharedFixture("item_page_3_gbk.html"),
      Utf8ToGbk(test::ReadSharedFixture("item_page_4_tmall_dom.html")),
  };
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A file that came back empty or was lost in conversion would make the comparisons below agree
    // without testing anything.
    ASSERT_GT(texts[i].size(), 1000u) << i;
    // The second form begins with a tag that holds another opening bracket. The third has begin
    // markers that differ only in case and puts the whole text between the second of them and an
    // end tag.
    for (const std::string& text : {texts[i], "<p <q_begin>" + texts[i],
                                    "<A_begin>x<b_end><a_begin>" + texts[i] + "<b_end>"}) {
      const std::string expected = RemoveRelatedBlocksByPasses(text);
      EXPECT_EQ(RemoveRelatedBlocks(text), expected) << i;
      EXPECT_EQ(RemoveRelatedBlocksPassByPass(text), expected) << i;
    }
  }
}

// The expected text is built alongside the input instead of coming from the reference, which would
// need a pass over the whole text for each block.
TEST(DescriptionCleanup, ManyDistinctRelatedBlocksGoInOneScan) {
  // Twenty thousand blocks, each written differently, inside text that stays.
  std::string text, kept;
  for (int i = 0; i < 20000; ++i) {
    std::string n = std::to_string(i);
    // For 7 this adds <p>7</p><div class=rel_begin>7<img src=a7><i x_end>, of which only <p>7</p>
    // is kept. The number inside the block makes each one different, so removing one takes no
    // other with it.
    text += "<p>" + n + "</p><div class=rel_begin>" + n + "<img src=a" + n + "><i x_end>";
    kept += "<p>" + n + "</p>";
  }
  EXPECT_EQ(RemoveRelatedBlocks(text), kept);
}

}  // namespace cenlu
