#pragma once
// Descriptions of many related-item blocks in the shapes that the single scan of
// RemoveRelatedBlocks hands over to the passes (a tag with a second "<" or with blanks, begin
// tags written in two cases, blocks that come again, a tag with nothing inside, a marker in
// another case behind a second "<"). The tests compare them with the literal passes at a small
// size; bench_hostile_shapes times them at about 1 MB.

#include <functional>
#include <string>
#include <vector>

namespace cenlu::test {

struct RelatedBlockShape {
  const char* name;
  std::function<std::string(int blocks)> make;
};

inline std::string RepeatPieces(int count, const std::function<std::string(int)>& piece) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece(i);
  return text;
}

// "<i x7_begin>7<b y_end>": a small block of its own.
inline std::string SmallBlock(int i) {
  return "<i x" + std::to_string(i) + "_begin>" + std::to_string(i) + "<b y_end>";
}

inline const std::vector<RelatedBlockShape>& RelatedBlockShapes() {
  static const std::vector<RelatedBlockShape> shapes = {
      {"one begin tag with a second < ahead of small blocks",
       [](int n) { return "<p <q_begin>" + RepeatPieces(n, SmallBlock); }},
      {"small blocks, the last begin tag with a blank inside",
       [](int n) { return RepeatPieces(n, SmallBlock) + "<div m_start >ads<div m_end>"; }},
      {"begin tags written in two cases",
       [](int n) {
         return RepeatPieces(n, [](int i) {
           return std::string(i % 2 ? "<A_begin>" : "<a_begin>") + std::to_string(i) + "<b_end>";
         });
       }},
      {"every block twice",
       [](int n) { return RepeatPieces(n / 2, SmallBlock) + RepeatPieces(n / 2, SmallBlock); }},
      {"small blocks, then a tag with nothing inside and a begin tag",
       [](int n) { return RepeatPieces(n, SmallBlock) + "< ><z_begin>"; }},
      {"a begin marker in another case behind a second <",
       [](int n) { return "<p <A_Begin>" + RepeatPieces(n, SmallBlock); }},
      {"end tags with a second <",
       [](int n) {
         return RepeatPieces(n, [](int i) {
           return "<i x" + std::to_string(i) + "_begin>" + std::to_string(i) + "<b <y_end>";
         });
       }},
      {"one begin tag repeated, behind a tag with a second <",
       [](int n) {
         return "<p <q_begin>" + RepeatPieces(n, [](int i) {
                  return "<p class=rel_begin>" + std::to_string(i) + "<p class=rel_end>";
                });
       }},
      {"one begin tag and its first tags repeated, behind a tag with a second <",
       [](int n) {
         return "<p <q_begin>" + RepeatPieces(n, [](int i) {
                  return "<div class=rel_begin><b>ad</b><i>" + std::to_string(i) +
                         "</i><div class=rel_end>";
                });
       }},
      {"unclosed begin tags ahead of blocks, behind a tag with a second <",
       [](int n) {
         return "<p <q_begin>" +
                RepeatPieces(n / 2, [](int i) { return "<u" + std::to_string(i) + "_begin>"; }) +
                RepeatPieces(n / 2, SmallBlock);
       }},
      {"nested blocks behind a tag with a second <",
       [](int n) {
         return "<p <q_begin>" +
                RepeatPieces(n / 2, [](int i) { return "<o" + std::to_string(i) + "_begin>"; }) +
                "x" + RepeatPieces(n / 2, [n](int i) {
                  return "<o" + std::to_string(n / 2 - 1 - i) + "_end>";
                });
       }},
      {"text between blocks behind a tag with a second <",
       [](int n) {
         return "<p <q_begin>" + RepeatPieces(n, [](int i) {
                  return "<p>" + std::string(200, 'a') + "</p>" + SmallBlock(i);
                });
       }},
      {"blocks cut out of one long tag",
       [](int n) {
         // Each block starts inside the long tag, which then reaches to the next block.
         return "<p " + std::string(20000, 'x') + "<a_begin>" + RepeatPieces(n, [](int i) {
                  return "<a_begin>" + std::to_string(i) + "<x_end><a_begin>";
                });
       }},
  };
  return shapes;
}

}  // namespace cenlu::test
