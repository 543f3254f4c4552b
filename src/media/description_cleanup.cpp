#include "media/description_cleanup.h"

#include "media/description_markup.h"
#include "media/marked_texts.h"
#include "media/picture_notes.h"
#include "media/related_blocks.h"
#include "net/download.h"
#include "net/download_pool.h"
#include "net/http_client.h"
#include "platform/files.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace cenlu {

namespace {

// Whole tags and attributes: the entries are searched for and replaced in the description.
constexpr CollectOptions kWithMarkers{.withLeft = true, .withRight = true};

// The picture space answers every picture of its own with a 30x30 thumbnail; frozen and
// unapproved pictures have none. Unlike a download, 50 bytes already count as an answer.
// Every address is probed at the same time; the answers come back in order.
std::vector<bool> ThumbnailsAnswer(const std::vector<std::string>& urls) {
  std::vector<bool> answers(urls.size(), false);
  std::vector<HttpRequest> requests;
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    std::string address = ReplaceAll(urls[i], "https", "http", true) + "_30x30.jpg";
    if (!StartsWithText(address, "http://")) continue;
    HttpRequest request;
    request.url = std::move(address);
    request.timeoutMs = 1000;
    requests.push_back(std::move(request));
    asked.push_back(i);
  }
  std::vector<std::string> bodies = DownloadPool::Shared().Run(requests);
  for (std::size_t k = 0; k < asked.size(); ++k)
    answers[asked[k]] =
        requests[k].status >= 200 && requests[k].status <= 299 && bodies[k].size() >= 50;
  return answers;
}

// True when the tag holds a begin or end marker in any case of its letters.
bool MarkedInAnyCase(std::string_view tag) {
  std::string small(tag);
  for (char& c : small)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  return small.find("_begin") != std::string::npos || small.find("_start") != std::string::npos ||
         small.find("_end") != std::string::npos;
}

// A tag as it stands in the description.
struct TagSpan {
  std::size_t start;
  std::size_t end;  // one past ">"
  bool exact;       // the listing has it as written (no blanks trimmed)
  bool innerTag;    // a second "<" inside
};

// Polynomial hashes of every prefix, so that any piece's hash costs two look-ups. Equal
// hashes only send the scan back to the passes, so a collision costs time, never a result.
class PrefixHashes {
 public:
  static constexpr std::uint64_t kBase = 1000003;
  explicit PrefixHashes(std::string_view text) : prefix_(text.size() + 1), power_(text.size() + 1) {
    power_[0] = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      prefix_[i + 1] = prefix_[i] * kBase + static_cast<unsigned char>(text[i]);
      power_[i + 1] = power_[i] * kBase;
    }
  }
  std::uint64_t Of(std::size_t from, std::size_t to) const {
    return prefix_[to] - prefix_[from] * power_[to - from];
  }
  static std::uint64_t Whole(std::string_view text) {
    std::uint64_t h = 0;
    for (char c : text) h = h * kBase + static_cast<unsigned char>(c);
    return h;
  }

 private:
  std::vector<std::uint64_t> prefix_, power_;
};

std::uint64_t BlockKey(std::size_t length, std::uint64_t hash) {
  return hash ^ (static_cast<std::uint64_t>(length) * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

std::string RemoveLinks(std::string_view description) {
  // Package form first (href=""…""), then whatever is left with single quotes.
  std::vector<std::string> entries;
  CollectMatches(description, "href=\"\"", "\"\"", entries, kWithMarkers);
  std::string text = RemoveMarkedTexts(description, "href=\"\"", "\"\"", entries);
  CollectMatches(text, "href=\"", "\"", entries, kWithMarkers);
  return RemoveMarkedTexts(text, "href=\"", "\"", entries);
}

std::string RemoveRelatedBlocks(std::string_view description) {
  // Every tag from "<" to the next ">", listed the way the passes list them; the listing stops
  // at the first tag with nothing inside.
  std::vector<std::string> listed;
  CollectBetween(description, "<", ">", listed, kWithMarkers);
  std::vector<TagSpan> spans;
  spans.reserve(listed.size());
  std::size_t pos = 0;
  for (const std::string& entry : listed) {
    std::size_t open = description.find('<', pos);
    std::size_t close = open == std::string_view::npos ? open : description.find('>', open + 1);
    if (close == std::string_view::npos) return RemoveRelatedBlocksPassByPass(description);
    std::string_view raw = description.substr(open, close + 1 - open);
    spans.push_back({open, close + 1, raw == entry, raw.find('<', 1) != std::string_view::npos});
    pos = close;
  }
  // A marked tag with blanks or a second "<" inside stands differently for the passes: they
  // take over before the scan below does its work for nothing.
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if ((!spans[i].exact || spans[i].innerTag) && MarkedInAnyCase(listed[i]))
      return RemoveRelatedBlocksPassByPass(description);
  }
  std::size_t listedEnd = spans.empty() ? 0 : spans.back().end;
  std::string_view rest = description.substr(listedEnd);
  // A block's copy behind the end of the listing would still go.
  if (rest.find('<') != std::string_view::npos && CarriesBeginMarker(rest))
    return RemoveRelatedBlocksPassByPass(description);

  // Tags that only differ in the case of letters: the passes find either for the other.
  std::unordered_map<std::string, std::string_view> exactOfFolded;
  std::unordered_set<std::string> ambiguous;
  auto fold = [](std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
    return folded;
  };
  for (const std::string& entry : listed) {
    std::string folded = fold(entry);
    auto [it, added] = exactOfFolded.emplace(folded, entry);
    if (!added && it->second != entry) ambiguous.insert(std::move(folded));
  }

  PrefixHashes hashes(description);
  struct Open {
    std::size_t span;
    std::size_t mark;  // where the tag starts in `out`
  };
  std::vector<Open> open;
  std::unordered_map<std::string_view, std::vector<std::size_t>> openByText;
  std::size_t openWithInnerTag = 0;
  bool hiddenMarker = false;
  // Removed blocks by the text of their first tag: their lengths and hashes.
  std::unordered_map<std::string_view, std::vector<std::size_t>> removedLengths;
  std::unordered_set<std::uint64_t> removedKeys;

  std::string out;
  out.reserve(description.size());
  std::size_t copied = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const TagSpan& span = spans[i];
    std::string_view text = listed[i];
    // A tag behind a second "<" is searched without regard to case: "<p <A_Begin>" holds
    // "<a_begin>" for the passes, though it opens nothing.
    if (span.innerTag) {
      std::string folded = fold(text);
      if (folded.find("_begin") != std::string::npos ||
          folded.find("_start") != std::string::npos || folded.find("_end") != std::string::npos)
        hiddenMarker = true;
    }
    // A copy of a removed block goes in the pass that removes the block.
    if (auto lengths = removedLengths.find(text); lengths != removedLengths.end()) {
      for (std::size_t length : lengths->second) {
        if (span.start + length <= description.size() &&
            removedKeys.count(BlockKey(length, hashes.Of(span.start, span.start + length))))
          return RemoveRelatedBlocksPassByPass(description);
      }
    }
    out.append(description.substr(copied, span.end - copied));
    std::size_t mark = out.size() - (span.end - span.start);
    copied = span.end;
    if (CarriesBeginMarker(text)) {
      // A removed block's copy could start at the inner "<".
      if (span.innerTag && !removedKeys.empty()) return RemoveRelatedBlocksPassByPass(description);
      openByText[text].push_back(open.size());
      open.push_back({i, mark});
      if (span.innerTag) ++openWithInnerTag;
      continue;
    }
    if (!CarriesEndMarker(text) || open.empty()) continue;
    // The block starts at the first open tag written like the latest one.
    std::string_view beginText = listed[open.back().span];
    std::size_t first = openByText[beginText].front();
    const TagSpan& beginSpan = spans[open[first].span];
    if (!beginSpan.exact || !span.exact || span.innerTag || openWithInnerTag > 0 || hiddenMarker ||
        ambiguous.count(fold(beginText)) || ambiguous.count(fold(text)))
      return RemoveRelatedBlocksPassByPass(description);
    std::string_view block = std::string_view(out).substr(open[first].mark);
    auto& lengths = removedLengths[beginText];
    if (std::find(lengths.begin(), lengths.end(), block.size()) == lengths.end())
      lengths.push_back(block.size());
    removedKeys.insert(BlockKey(block.size(), PrefixHashes::Whole(block)));
    out.resize(open[first].mark);
    while (open.size() > first) {
      openByText[listed[open.back().span]].pop_back();
      if (spans[open.back().span].innerTag) --openWithInnerTag;
      open.pop_back();
    }
  }
  out.append(description.substr(copied));
  return out;
}

int CollectPictureTags(std::string_view description, std::vector<std::string>& tags) {
  std::vector<std::string> images;
  CollectMatches(description, kBackgroundOpen, kBackgroundClose, tags, kWithMarkers);
  CollectMatches(description, kImgTagOpen, kTagEnd, images, kWithMarkers);
  tags.reserve(tags.size() + images.size());
  for (std::string& image : images) tags.push_back(std::move(image));
  return static_cast<int>(tags.size());
}

std::string PictureUrlOf(std::string_view tag) {
  std::string text(tag);
  while (ContainsText(text, "\"\"", true)) text = ReplaceAll(text, "\"\"", "\"", true);
  std::string_view attribute;
  if (ContainsText(text, "background=\"", true))
    attribute = "background=\"";
  else if (ContainsText(text, "src=\"", true))
    attribute = "src=\"";
  if (!attribute.empty()) text = TextBetween(text, attribute, "\"", 1);
  if (ContainsText(text, "http://", true) || ContainsText(text, "https://", true)) return text;
  return {};
}

std::string ExtensionOf(std::string_view nameOrUrl) {
  long last = -1;
  for (long p = FindText(nameOrUrl, ".", 1, true); p > 0; p = FindText(nameOrUrl, ".", p + 1, true))
    last = p;
  if (last < 0) return ".";
  return "." + std::string(nameOrUrl.substr(static_cast<std::size_t>(last)));
}

bool IsHiddenPicture(std::string_view tag) {
  return ContainsText(ReplaceAll(tag, "\"", "", true), "height=1", true);
}

std::string ImgTagsOnly(std::string_view description) {
  std::vector<std::string> tags;
  CollectMatches(description, kImgTagOpen, kTagEnd, tags, kWithMarkers);
  std::string joined;
  for (const std::string& tag : tags) joined += tag;
  return joined;
}

std::string PathForReference(std::string_view path) {
#ifdef _WIN32
  return ReplaceAll(path, "\\", "/", true);
#else
  return std::string(path);
#endif
}

std::string PathFromReference(std::string_view reference) {
#ifdef _WIN32
  return ReplaceAll(reference, "/", "\\", true);
#else
  return std::string(reference);
#endif
}

namespace {

// The address a picture is fetched from: "https" turned into "http"; "" when the address
// (which comes from a seller's description) would reach another scheme.
std::string PictureAddress(std::string_view url) {
  std::string address = ReplaceAll(url, "https", "http", true);
  if (!StartsWithText(address, "http://") && !StartsWithText(address, "https://")) return {};
  return address;
}

}  // namespace

std::string FetchPicture(std::string_view url, int timeoutMs) {
  std::string address = PictureAddress(url);
  if (address.empty()) return {};
  return DownloadPicture(address, timeoutMs);
}

std::vector<std::string> FetchPictures(const std::vector<std::string>& urls, int timeoutMs,
                                       std::vector<DownloadOutcome>* outcomes) {
  std::vector<std::string> bodies(urls.size());
  std::vector<std::string> addresses;
  std::vector<std::size_t> fetched;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    std::string address = PictureAddress(urls[i]);
    if (address.empty()) continue;
    addresses.push_back(std::move(address));
    fetched.push_back(i);
  }
  std::vector<DownloadOutcome> got;
  std::vector<std::string> answers =
      DownloadPictures(addresses, timeoutMs, outcomes ? &got : nullptr);
  if (outcomes) outcomes->assign(urls.size(), {DownloadFailure::kRefusedAddress, 0});
  for (std::size_t k = 0; k < fetched.size(); ++k) {
    bodies[fetched[k]] = std::move(answers[k]);
    if (outcomes) (*outcomes)[fetched[k]] = got[k];
  }
  return bodies;
}

std::string DownloadFileName(std::string_view folder, long number, std::string_view url) {
  std::string extension = ExtensionOf(url);
  static constexpr std::string_view kNotInNames = "/\\?*:\"<>|";
  std::size_t keep = 1;
  while (keep < extension.size()) {
    std::size_t length = CharLength(extension, keep);
    unsigned char c = static_cast<unsigned char>(extension[keep]);
    if (length == 1 && (c < 0x20 || kNotInNames.find(extension[keep]) != std::string_view::npos))
      break;
    keep += length;
  }
  extension.resize(std::min(keep, extension.size()));
  return WithTrailingBackslash(folder) + SafeFileName(std::to_string(number) + extension);
}

std::string LocaliseDescriptionPictures(std::string_view description, std::string_view webFolder,
                                        NthPictureOption nth, std::vector<std::string>& files,
                                        bool* writeFailed, PictureNotes* notes) {
  std::vector<std::string> tags;
  CollectPictureTags(description, tags);
  files.clear();
  // Every web picture is fetched at once; the answers are applied in tag order.
  std::vector<std::string> urls(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) urls[i] = PictureUrlOf(tags[i]);
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  constexpr PictureRole kRole = PictureRole::kDescription;
  TagEditor editor{std::string(description)};
  int counter = 1;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::string& tag = tags[i];
    const long number = static_cast<long>(i) + 1;
    const std::string& url = urls[i];
    std::string current;  // the tag as it stands in the description once the picture is kept
    bool kept = false;
    if (!url.empty()) {
      std::string body = std::move(bodies[i]);
      if (!body.empty()) {
        std::string file = DownloadFileName(webFolder, number, url);
        // A file that cannot be written would leave a reference to nothing.
        if (WriteFileBytes(file, body)) {
          std::string reference = std::string(kLocalPicturePrefix) + PathForReference(file);
          editor.Replace(url, reference);
          current = ReplaceMany(tag, {{url, reference}});
          if (notes) notes->Add(kRole, PictureFate::kSaved, url, file);
          files.push_back(std::move(file));
          kept = true;
        } else {
          if (writeFailed) *writeFailed = true;
          if (notes)
            notes->Add(kRole, PictureFate::kDropped, url, file, PictureProblem::kWriteFailed);
        }
      } else if (notes) {
        notes->AddFailed(kRole, PictureFate::kDropped, url, outcomes[i]);
      }
    } else {
      std::string path = PathFromReference(TextBetween(tag, kLocalPicturePrefix, "\"", 1));
      // Left in the text as it stands, never tested: a test would reach the other machine.
      if (IsNetworkPath(path)) {
        if (notes) notes->Add(kRole, PictureFate::kKept, path);
        continue;
      }
      if (!path.empty() && FileExists(path)) {
        if (notes) notes->Add(kRole, PictureFate::kKept, path, path);
        files.push_back(std::move(path));
        current = tag;
        kept = true;
      } else if (notes) {
        notes->Add(kRole, PictureFate::kDropped, path, {},
                   path.empty() ? PictureProblem::kRefusedAddress : PictureProblem::kMissingFile);
      }
    }
    if (kept) {
      CountKeptPicture(counter, nth, current, editor);
    } else {
      editor.RemoveTag(tag);
      CountMissingPicture(counter);
    }
  }
  return editor.Finish();
}

std::string DropUnusablePictures(std::string_view description, std::string_view uploadStatus,
                                 PictureNotes* notes) {
  std::string text(description);
  std::vector<std::string> tags;
  if (ContainsText(uploadStatus, "只能使用淘宝图片空间的图片", true)) {
    CollectPictureTags(text, tags);
    TagEditor editor{std::move(text), true};
    for (const std::string& tag : tags)
      if (PictureUrlOf(tag).empty()) {
        editor.RemoveTag(tag);
        if (notes)
          notes->Add(PictureRole::kDescription, PictureFate::kDropped,
                     PathFromReference(TextBetween(tag, kLocalPicturePrefix, "\"", 1)), {},
                     PictureProblem::kNotInSpace);
      }
    text = editor.Finish();
  }
  if (ContainsText(uploadStatus, "审核通过的", true)) {
    CollectPictureTags(text, tags);
    TagEditor editor{std::move(text), true};
    std::map<std::string, bool> probed;  // one probe per address is enough within a row
    std::vector<std::string> addresses;
    for (const std::string& tag : tags) {
      std::string url = PictureUrlOf(tag);
      if (!url.empty() && probed.emplace(url, false).second) addresses.push_back(url);
    }
    std::vector<bool> answers = ThumbnailsAnswer(addresses);
    for (std::size_t k = 0; k < addresses.size(); ++k) probed[addresses[k]] = answers[k];
    for (const std::string& tag : tags) {
      std::string url = PictureUrlOf(tag);
      if (!url.empty() && !probed[url]) {
        editor.RemoveTag(tag);
        if (notes)
          notes->Add(PictureRole::kDescription, PictureFate::kDropped, url, {},
                     PictureProblem::kNotApproved);
      }
    }
    text = editor.Finish();
  }
  return text;
}

std::string AppendHiddenPicture(std::string_view description, std::string_view localPath) {
  std::string text(description);
  text += "<img   width=";
  text += "1";
  text += " height=";
  text += "1";
  text += " src=\"\"";
  text += kLocalPicturePrefix;
  text += PathForReference(localPath);
  text += "\"\">";
  return text;
}

}  // namespace cenlu
