#pragma once
// Removing or rewriting many marker-delimited texts (picture tags, href attributes) of a
// description. Doing it one replacement pass per text would make a description with many
// thousand tags take hours; these do it in one pass with the same outcome wherever no edited
// text overlaps another.

#include "media/description_cleanup.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cenlu {

// Replaces every occurrence of each text (left marker … first right marker after it) by its
// replacement; an earlier pair wins over a later one with the same text. Texts of another
// shape are replaced one by one afterwards. With `wholeCaseSensitive` false the comparison
// folds ASCII letters like ReplaceMany; with true only the left marker is folded (the entries
// of a collecting operation begin with the marker as the caller wrote it).
std::string ReplaceMarkedTexts(std::string_view text, std::string_view left, std::string_view right,
                               const std::vector<std::pair<std::string, std::string>>& edits,
                               bool wholeCaseSensitive = false);

// Every occurrence of each entry removed (case-insensitive, like ReplaceMany).
std::string RemoveMarkedTexts(std::string_view text, std::string_view left, std::string_view right,
                              const std::vector<std::string>& entries);

// Applies a row's picture-tag edits in their order, gathering consecutive tag removals into
// one pass.
class TagEditor {
 public:
  // With `exactRemovals` a tag is removed only where it stands byte for byte (apart from the
  // case of its marker); otherwise in any case, as ReplaceMany compares.
  explicit TagEditor(std::string text, bool exactRemovals = false)
      : text_(std::move(text)), exactRemovals_(exactRemovals) {}

  // Every occurrence of a picture tag (from CollectPictureTags) goes.
  void RemoveTag(const std::string& tag) { pending_.push_back(tag); }
  // ReplaceMany of one pair over the whole text.
  void Replace(std::string_view find, std::string_view with, bool caseSensitive = false);
  // Every occurrence of a tag, byte for byte apart from its marker's case, becomes `to`.
  void ReplaceTag(const std::string& from, const std::string& to);
  std::string Finish();

 private:
  void Flush();

  std::string text_;
  bool exactRemovals_;
  std::vector<std::string> pending_;
};

// A picture was kept: the counter goes up, and when the n-th picture option is on and the
// counter reaches n, the tag as it now stands in the description is shown 1 by 1 pixel.
void CountKeptPicture(int& counter, const NthPictureOption& nth, const std::string& currentTag,
                      TagEditor& editor);
// A picture was dropped or could not be fetched.
inline void CountMissingPicture(int& counter) {
  if (counter > 1) --counter;
}

}  // namespace cenlu
