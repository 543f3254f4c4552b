#include "core/picture_selection.h"

#include "core/package_format.h"
#include "media/description_cleanup.h"
#include "media/description_markup.h"
#include "media/local_images.h"
#include "media/picture_notes.h"
#include "platform/files.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace cenlu {

namespace {

// A picture name from a package names a file in the picture folder, nothing else: no
// separator, no drive, no stream, no device.
bool IsPlainFileName(std::string_view name) { return !name.empty() && SafeFileName(name) == name; }

// The extension of an address as a file name may carry it (no separators or query marks).
std::string SafeExtension(std::string_view url) {
  std::string name = DownloadFileName("", 0, url);  // folder part, then "0", then extension
  std::size_t zero = name.find('0');
  return zero == std::string::npos ? std::string() : name.substr(zero + 1);
}

// A file named for the choice by size: "c-" + |height - width| + "-k-" + width + "-j-" ...
struct RankedPicture {
  int rank;  // |height - width|
  std::string name;
};

// The |height - width| a name starts with, when it is written as the choice by size writes
// it ("c-" digits without leading zeros "-k") and within the ranked range.
std::optional<int> SquarenessRank(std::string_view name) {
  if (!name.starts_with("c-")) return std::nullopt;
  std::size_t end = 2;
  while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
  const std::string_view digits = name.substr(2, end - 2);
  if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0'))
    return std::nullopt;
  if (name.substr(end, 2) != "-k") return std::nullopt;
  int rank = 0;
  for (char c : digits) rank = rank * 10 + (c - '0');
  if (rank > kMaxSquarenessRank) return std::nullopt;
  return rank;
}

}  // namespace

const std::string& QualificationTemplate() {
  static const std::string text =
      "{ \"qx_field_item_pack_image\" : \"图1\", \"qx_field_item_pack_image_2\" : \"图2\" }";
  return text;
}

std::string EncodeQualification(std::string_view filledTemplate) {
  return PercentEncode(filledTemplate, {.keepUnreserved = true, .toUtf8 = false});
}

void MovePicturesToDescription(std::string_view inputPictures, std::string_view inputPictureFolder,
                               std::string& description, std::string_view rowFolder,
                               std::string_view packagePictureFolder, std::string_view timeStamp,
                               long rowNumber, std::string& pictures, bool* writeFailed,
                               PictureNotes* notes) {
  constexpr PictureRole kRole = PictureRole::kMain;
  auto note = [notes](PictureFate fate, const std::string& from, const std::string& file,
                      PictureProblem problem = PictureProblem::kNone) {
    if (notes) notes->Add(kRole, fate, from, file, problem);
  };
  auto checked = [writeFailed](bool written) {
    if (!written && writeFailed) *writeFailed = true;
    return written;
  };
  std::vector<std::string> entries;
  SplitPictureField(inputPictures, entries);
  pictures = kMarkerEntry;
  // Every web picture is fetched at once; the answers are applied in entry order.
  std::vector<std::string> urls(entries.size());
  for (std::size_t index = 0; index < entries.size(); ++index)
    if (ContainsText(entries[index], "http", true)) urls[index] = entries[index];
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string& entry = entries[index];
    const std::string k = std::to_string(index + 1);
    const std::string local = std::string(rowFolder) + k + ".jpg";
    if (!ContainsText(entry, "http", true)) {
      if (!IsPlainFileName(entry)) {
        note(PictureFate::kDropped, entry, {}, PictureProblem::kRefusedName);
        continue;
      }
      std::string file = std::string(inputPictureFolder) + entry + ".tbi";
      std::int64_t size = FileSize(file);
      if (size < 0) note(PictureFate::kDropped, file, {}, PictureProblem::kMissingFile);
      // The marker picture is recognised by its length.
      if (size < 0 || size == std::int64_t(kMarkerPictureSize)) continue;
      checked(CopyFileTo(file, std::string(packagePictureFolder) + std::string(timeStamp) + "_" +
                                   std::to_string(rowNumber) + "_" + k + ".tbi"));
      if (!checked(CopyFileTo(file, local))) {
        note(PictureFate::kDropped, file, {}, PictureProblem::kWriteFailed);
        continue;
      }
      note(PictureFate::kSaved, file, local);
      description = AppendHiddenPicture(description, local);
    } else {
      std::string body = std::move(bodies[index]);
      if (body.empty()) {
        if (notes) notes->AddFailed(kRole, PictureFate::kDropped, entry, outcomes[index]);
        continue;
      }
      if (!checked(WriteFileBytes(local, body))) {
        note(PictureFate::kDropped, entry, {}, PictureProblem::kWriteFailed);
        continue;
      }
      if (ContainsText(entry, kMarkerName, true)) continue;
      note(PictureFate::kSaved, entry, local);
      description = AppendHiddenPicture(description, local);
    }
  }
}

void StashQualificationPictures(std::string& qualification, std::string& description,
                                std::string_view webFolder, bool* writeFailed,
                                PictureNotes* notes) {
  constexpr PictureRole kRole = PictureRole::kQualification;
  std::vector<std::string> urls;
  CollectMatches(qualification, "http", "\"", urls, {.withLeft = true});
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  for (std::size_t j = 0; j < urls.size(); ++j) {
    const std::string& body = bodies[j];
    if (body.empty()) {
      if (notes) notes->AddFailed(kRole, PictureFate::kDropped, urls[j], outcomes[j]);
      continue;
    }
    // "q" keeps these apart from the description pictures numbered in the same folder.
    std::string file = std::string(webFolder) + "q" + std::to_string(j + 1) + ".jpg";
    if (!WriteFileBytes(file, body)) {
      if (writeFailed) *writeFailed = true;
      if (notes)
        notes->Add(kRole, PictureFate::kDropped, urls[j], {}, PictureProblem::kWriteFailed);
      continue;
    }
    if (notes) notes->Add(kRole, PictureFate::kSaved, urls[j], file);
    description = AppendHiddenPicture(description, file);
  }
  qualification = EncodeQualification(QualificationTemplate());
}

namespace {

// Goes through the candidate pictures in order, downloading each, keeping its file as
// `prefix` + position and choosing it when it is at least `least` pixels both ways, until five
// are chosen. While k more are wanted, the next k candidates are all looked at whatever they
// hold, so they are fetched at once: the same pictures are fetched and kept as one at a time.
void ChooseBigPictures(const std::vector<std::string>& tags, bool hidden,
                       std::string_view rowFolder, std::string_view prefix, int least,
                       std::vector<std::string>& chosen, bool* writeFailed, PictureNotes* notes) {
  std::vector<std::size_t> candidates;
  for (std::size_t j = 0; j < tags.size(); ++j)
    if (IsHiddenPicture(tags[j]) == hidden && !PictureUrlOf(tags[j]).empty())
      candidates.push_back(j);
  std::size_t next = 0;
  while (next < candidates.size() && chosen.size() < kMaxPictures) {
    std::size_t wave = std::min(kMaxPictures - chosen.size(), candidates.size() - next);
    std::vector<std::string> urls;
    for (std::size_t w = 0; w < wave; ++w) urls.push_back(PictureUrlOf(tags[candidates[next + w]]));
    std::vector<DownloadOutcome> outcomes;
    std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
    for (std::size_t w = 0; w < wave; ++w) {
      const std::string& body = bodies[w];
      if (body.empty()) {
        // The description keeps the address; it is only not a candidate.
        if (notes)
          notes->AddFailed(PictureRole::kQualification, PictureFate::kKeptRemote, urls[w],
                           outcomes[w]);
        continue;
      }
      const std::string file = std::string(rowFolder) + std::string(prefix) +
                               std::to_string(candidates[next + w] + 1) + SafeExtension(urls[w]);
      const bool written = WriteFileBytes(file, body);
      if (!written && writeFailed) *writeFailed = true;
      if (notes)
        notes->Add(PictureRole::kQualification, PictureFate::kSaved, urls[w],
                   written ? file : std::string(),
                   written ? PictureProblem::kNone : PictureProblem::kWriteFailed);
      if (PictureWidth(body) >= least && PictureHeight(body) >= least) chosen.push_back(urls[w]);
    }
    next += wave;
  }
}

}  // namespace

std::string ChooseQualificationPictures(std::string_view description, std::string_view rowFolder,
                                        const QualificationChoice& choice, bool* writeFailed,
                                        PictureNotes* notes) {
  std::vector<std::string> tags, chosen;
  CollectPictureTags(description, tags);
  QualificationRule rule = QualificationRule::kNone;
  if (notes) notes->qualificationChecked = true;
  if (choice.normalMode) {
    for (std::size_t j = 0; j < tags.size() && chosen.size() < kMaxPictures; ++j) {
      std::string url = PictureUrlOf(tags[j]);
      if (!url.empty() && IsHiddenPicture(tags[j])) chosen.push_back(std::move(url));
    }
    if (!chosen.empty()) rule = QualificationRule::kHidden;
  } else {
    ChooseBigPictures(tags, true, rowFolder, "z_", kStrongQualificationSide, chosen, writeFailed,
                      notes);
    if (!chosen.empty()) rule = QualificationRule::kLarge;
  }
  if (chosen.empty()) {
    ChooseBigPictures(tags, false, rowFolder, "x_", kVisibleQualificationSide, chosen, writeFailed,
                      notes);
    if (!chosen.empty()) rule = QualificationRule::kVisible;
  }
  // Positions below 1 mean the first picture.
  const long c = long(chosen.size());
  const long q1 = std::max(choice.picture1, 1), q2 = std::max(choice.picture2, 1);
  std::string filled = QualificationTemplate();
  if (c > 0) {
    long first = c >= q1 ? q1 : (c > 1 ? c - 1 : 1);
    long second = c >= q2 ? q2 : (c > 1 ? c : 1);
    filled = ReplaceMany(filled, {{"图1", chosen[first - 1]}}, 1, -1, true);
    filled = ReplaceMany(filled, {{"图2", chosen[second - 1]}}, 1, -1, true);
    if (notes) notes->qualificationChosen = {chosen[first - 1], chosen[second - 1]};
  }
  if (notes) notes->qualificationRule = rule;
  return EncodeQualification(filled);
}

static std::vector<std::string> MarkedPictures(std::string_view description) {
  std::vector<std::string> tags, marked;
  CollectMatches(description, kImgTagOpen, kTagEnd, tags, {.withLeft = true, .withRight = true});
  for (auto& tag : tags) {
    std::string plain = ReplaceAll(tag, "\"", "", true);
    if (FindText(plain, "width=1") > 0 && FindText(plain, "height=1") > 0)
      marked.push_back(std::move(tag));
  }
  return marked;
}

bool HasMarkedPictures(std::string_view description) {
  return !MarkedPictures(description).empty();
}

std::string ChooseMarkedMainPictures(std::string& description, bool showInDescription,
                                     PictureNotes* notes) {
  std::vector<std::string> marked = MarkedPictures(description);
  std::string pictures;
  if (notes) notes->mainRule = MainPictureRule::kMarked;
  for (std::size_t k = 0; k < marked.size() && k < kMaxPictures; ++k) {
    std::string url = PictureUrlOf(marked[k]);
    pictures += Md5Hex(url) + ":1:" + std::to_string(k) + ":|" + url + ";";
    if (notes) notes->mainChoices.push_back({url, {}, 0, 0});
  }
  if (showInDescription && !marked.empty()) {
    description = ReplaceMany(
        description,
        {{"width=\"\"1\"\"", ""}, {"height=\"\"1\"\"", ""}, {"width=1", ""}, {"height=1", ""}});
  }
  return pictures;
}

std::string ChooseMainPicturesBySize(std::string_view description, std::string_view webFolder,
                                     std::string_view packagePictureFolder,
                                     const MainPictureSizes& sizes, std::vector<FileCopy>* copies,
                                     bool* writeFailed, PictureNotes* notes) {
  std::vector<std::string> tags;
  CollectPictureTags(description, tags);
  if (notes) notes->mainRule = MainPictureRule::kBySize;
  // The address of every named file, kept beside the name: an address holding "-" or ".."
  // would not come back from the name itself.
  std::map<std::string, std::string> urlOfFile;
  std::vector<std::string> urls(tags.size());
  for (std::size_t n = 1; n <= tags.size(); ++n) urls[n - 1] = PictureUrlOf(tags[n - 1]);
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies =  // all at once, applied in order
      FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  // A picture that cannot be measured stays in the description; it is only no candidate.
  constexpr PictureRole kRole = PictureRole::kDescription;
  for (std::size_t n = 1; n <= tags.size(); ++n) {
    const std::string& url = urls[n - 1];
    if (url.empty()) continue;
    std::string body = std::move(bodies[n - 1]);
    if (body.empty()) {
      if (notes) notes->AddFailed(kRole, PictureFate::kKeptRemote, url, outcomes[n - 1]);
      continue;
    }
    std::string plain = std::string(webFolder) + std::to_string(n) + ".jpg";
    if (!WriteFileBytes(plain, body)) {
      if (writeFailed) *writeFailed = true;
      if (notes) notes->Add(kRole, PictureFate::kKeptRemote, url, {}, PictureProblem::kWriteFailed);
      continue;
    }
    std::string extension = SafeExtension(url);
    std::string u = ContainsText(url, "http", true) ? url : FileNameOf(url, false);
    if (ContainsText(url, "http", true)) {
      u = u.size() >= 4 ? u.substr(0, u.size() - 4) : std::string();
    }
    u = ReplaceMany(u, {{"/", "-"}, {":", ".."}, {"\t", ""}, {"\r\n", ""}, {"\r", ""}}, 1, -1,
                    true);
    // The address in the name keeps "\\" and ".." of a hostile address out of the path.
    std::string name =
        SafeFileName("c-" + SizeTag(plain) + "-j-" + std::to_string(n) + "..." + u + extension);
    std::string named = std::string(webFolder) + name;
    if (IsDirectlyInside(webFolder, named) && MoveFileTo(plain, named)) {
      urlOfFile[name] = url;
      if (notes) notes->Add(kRole, PictureFate::kKept, url, named);
    } else {
      urlOfFile[std::to_string(n) + ".jpg"] = url;
      if (notes) notes->Add(kRole, PictureFate::kKept, url, plain);
    }
  }

  std::vector<std::string> files;
  ListFolder(webFolder, "*.*", files, false);
  // The client's folder listing is in name order; readdir order is not.
  std::sort(files.begin(), files.end());

  // Files of a size seen before are copies of a picture already considered.
  std::set<std::int64_t> seenSizes;
  std::vector<RankedPicture> accepted;
  for (const std::string& name : files) {
    if (!ContainsText(name, ".jpg", true)) continue;
    if (!seenSizes.insert(FileSize(std::string(webFolder) + name)).second) continue;
    long long w = std::atoll(TextBetween(name, "k-", "-j", 1).c_str());
    bool ok = w >= sizes.minWidth && w <= sizes.maxWidth;
    if (sizes.squareOnly && name.rfind("c-0-k-", 0) != 0) ok = false;
    if (!ok) continue;
    if (std::optional<int> rank = SquarenessRank(name)) accepted.push_back({*rank, name});
  }
  // The most square first; among equals the name order of the listing.
  std::stable_sort(accepted.begin(), accepted.end(),
                   [](const RankedPicture& a, const RankedPicture& b) { return a.rank < b.rank; });
  std::vector<std::string> choices;
  for (std::size_t k = 0; k < accepted.size() && k < kMaxPictures; ++k)
    choices.push_back(accepted[k].name);

  std::string pictures;
  for (std::size_t k = 0; k < choices.size(); ++k) {
    const std::string& url = urlOfFile[choices[k]];
    if (url.empty()) continue;
    std::string m = Md5Hex(url);
    std::string extension = SafeExtension(url);
    std::string source = std::string(webFolder) + choices[k];
    for (const std::string& target : {std::string(packagePictureFolder) + m + extension,
                                      std::string(packagePictureFolder) + m + ".tbi"}) {
      if (copies)
        copies->push_back({source, target});
      else if (!CopyFileTo(source, target) && writeFailed)
        *writeFailed = true;
    }
    pictures += m + ":1:" + std::to_string(k) + ":|" + url + ";";
    if (notes) {
      const std::string& name = choices[k];
      notes->mainChoices.push_back({url, source,
                                    std::atoi(TextBetween(name, "k-", "-j", 1).c_str()),
                                    SquarenessRank(name).value_or(0)});
    }
  }
  return pictures;
}

}  // namespace cenlu
