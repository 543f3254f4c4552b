#include "core/picture_selection.h"

#include "core/package_format.h"
#include "media/description_cleanup.h"
#include "media/local_images.h"
#include "platform/files.h"
#include "text/text_codes.h"
#include "text/text_patterns.h"

#include <algorithm>
#include <map>
#include <vector>

namespace cenlu {

namespace {

// A picture name from a package names a file in the picture folder, nothing else.
bool IsPlainFileName(std::string_view name) {
  return !name.empty() && !ContainsText(name, "/") && !ContainsText(name, "\\") &&
         !ContainsText(name, "..");
}

// The extension of an address as a file name may carry it (no separators or query marks).
std::string SafeExtension(std::string_view url) {
  std::string name = DownloadFileName("", 0, url);  // folder part, then "0", then extension
  std::size_t zero = name.find('0');
  return zero == std::string::npos ? std::string() : name.substr(zero + 1);
}

}  // namespace

const std::string& QualificationTemplate() {
  static const std::string text =
      "{ \"qx_field_item_pack_image\" : \"图1\", \"qx_field_item_pack_image_2\" : \"图2\" }";
  return text;
}

std::string EncodeQualification(std::string_view filledTemplate) {
  return PercentEncode(filledTemplate, true, false);
}

void MovePicturesToDescription(std::string_view inputPictures, std::string_view inputPictureFolder,
                               std::string& description, std::string_view rowFolder,
                               std::string_view packagePictureFolder, std::string_view timeStamp,
                               long rowNumber, std::string& pictures) {
  std::vector<std::string> entries;
  SplitPictureField(inputPictures, entries);
  pictures = "cenlu:1:0:|;";
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const std::string& entry = entries[index];
    const std::string k = std::to_string(index + 1);
    const std::string local = std::string(rowFolder) + k + ".jpg";
    if (!ContainsText(entry, "http")) {
      if (!IsPlainFileName(entry)) continue;
      std::string file = std::string(inputPictureFolder) + entry + ".tbi";
      std::int64_t size = FileSize(file);
      // The marker picture is recognised by its length.
      if (size < 0 || size == std::int64_t(kMarkerPictureSize)) continue;
      CopyFileTo(file, std::string(packagePictureFolder) + std::string(timeStamp) + "_" +
                           std::to_string(rowNumber) + "_" + k + ".tbi");
      if (!CopyFileTo(file, local)) continue;
      description = AppendHiddenPicture(description, local);
    } else {
      std::string body = FetchPicture(entry);
      if (body.empty() || !WriteFileBytes(local, body)) continue;
      if (ContainsText(entry, "cenlu")) continue;
      description = AppendHiddenPicture(description, local);
    }
  }
}

void StashQualificationPictures(std::string& qualification, std::string& description,
                                std::string_view webFolder) {
  std::vector<std::string> urls;
  CollectMatches(qualification, "http", "\"", urls, 0, {}, {}, true, false);
  for (std::size_t j = 0; j < urls.size(); ++j) {
    std::string body = FetchPicture(urls[j]);
    if (body.empty()) continue;
    // "q" keeps these apart from the description pictures numbered in the same folder.
    std::string file = std::string(webFolder) + "q" + std::to_string(j + 1) + ".jpg";
    if (!WriteFileBytes(file, body)) continue;
    description = AppendHiddenPicture(description, file);
  }
  qualification = EncodeQualification(QualificationTemplate());
}

std::string ChooseQualificationPictures(std::string_view description, std::string_view rowFolder,
                                        bool normalMode, int preferred1, int preferred2) {
  std::vector<std::string> tags, chosen;
  CollectPictureTags(description, tags);
  for (std::size_t j = 0; j < tags.size() && chosen.size() < 5; ++j) {
    std::string url = PictureUrlOf(tags[j]);
    if (url.empty() || !IsHiddenPicture(tags[j])) continue;
    if (normalMode) {
      chosen.push_back(url);
      continue;
    }
    std::string body = FetchPicture(url);
    if (body.empty()) continue;
    WriteFileBytes(std::string(rowFolder) + "z_" + std::to_string(j + 1) + SafeExtension(url),
                   body);
    if (PictureWidth(body) >= 700 && PictureHeight(body) >= 700) chosen.push_back(url);
  }
  if (chosen.empty()) {
    for (std::size_t k = 0; k < tags.size() && chosen.size() < 5; ++k) {
      std::string url = PictureUrlOf(tags[k]);
      if (url.empty() || IsHiddenPicture(tags[k])) continue;
      std::string body = FetchPicture(url);
      if (body.empty()) continue;
      WriteFileBytes(std::string(rowFolder) + "x_" + std::to_string(k + 1) + SafeExtension(url),
                     body);
      if (PictureWidth(body) >= 750 && PictureHeight(body) >= 750) chosen.push_back(url);
    }
  }
  // Positions below 1 mean the first picture.
  const long c = long(chosen.size());
  const long q1 = std::max(preferred1, 1), q2 = std::max(preferred2, 1);
  std::string filled = QualificationTemplate();
  if (c > 0) {
    long first = c >= q1 ? q1 : (c > 1 ? c - 1 : 1);
    long second = c >= q2 ? q2 : (c > 1 ? c : 1);
    filled = ReplaceMany(filled, {{"图1", chosen[first - 1]}}, 1, -1, true);
    filled = ReplaceMany(filled, {{"图2", chosen[second - 1]}}, 1, -1, true);
  }
  return EncodeQualification(filled);
}

static std::vector<std::string> MarkedPictures(std::string_view description) {
  std::vector<std::string> tags, marked;
  CollectMatches(description, "<img", ">", tags, 0, {}, {}, true, true);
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

std::string ChooseMarkedMainPictures(std::string& description, bool showInDescription) {
  std::vector<std::string> marked = MarkedPictures(description);
  std::string pictures;
  for (std::size_t k = 0; k < marked.size() && k < 5; ++k) {
    std::string url = PictureUrlOf(marked[k]);
    pictures += Md5Hex(url) + ":1:" + std::to_string(k) + ":|" + url + ";";
  }
  if (showInDescription && !marked.empty()) {
    description = ReplaceMany(
        description,
        {{"width=\"\"1\"\"", ""}, {"height=\"\"1\"\"", ""}, {"width=1", ""}, {"height=1", ""}});
  }
  return pictures;
}

std::string ChooseMainPicturesBySize(std::string_view description, std::string_view webFolder,
                                     std::string_view packagePictureFolder, bool squareOnly,
                                     int minWidth, int maxWidth, std::vector<FileCopy>* copies) {
  std::vector<std::string> tags;
  CollectPictureTags(description, tags);
  // The address of every named file, kept beside the name: an address holding "-" or ".."
  // would not come back from the name itself.
  std::map<std::string, std::string> urlOfFile;
  for (std::size_t n = 1; n <= tags.size(); ++n) {
    std::string url = PictureUrlOf(tags[n - 1]);
    if (url.empty()) continue;
    std::string body = FetchPicture(url);
    if (body.empty()) continue;
    std::string plain = std::string(webFolder) + std::to_string(n) + ".jpg";
    if (!WriteFileBytes(plain, body)) continue;
    std::string extension = SafeExtension(url);
    std::string u = ContainsText(url, "http") ? url : FileNameOf(url, false);
    if (ContainsText(url, "http")) {
      u = u.size() >= 4 ? u.substr(0, u.size() - 4) : std::string();
    }
    u = ReplaceMany(u, {{"/", "-"}, {":", ".."}, {"\t", ""}, {"\r\n", ""}, {"\r", ""}}, 1, -1,
                    true);
    std::string name = "c-" + SizeTag(plain) + "-j-" + std::to_string(n) + "..." + u + extension;
    name = ReplaceMany(name, {{"\t", ""}, {"\r", ""}, {"\n", ""}}, 1, -1, true);
    std::string named = std::string(webFolder) + name;
    if (MoveFileTo(plain, named)) {
      urlOfFile[name] = url;
    } else {
      urlOfFile[std::to_string(n) + ".jpg"] = url;
    }
  }

  std::vector<std::string> files;
  ListFolder(webFolder, "*.*", files, false);
  // The client's folder listing is in name order; readdir order is not.
  std::sort(files.begin(), files.end());

  std::string seen;
  std::vector<std::string> accepted;
  for (const std::string& name : files) {
    if (!ContainsText(name, ".jpg")) continue;
    std::string path = std::string(webFolder) + name;
    std::string s = std::to_string(FileSize(path));
    if (ContainsText(seen, "-" + s + "-")) continue;
    long long w = std::atoll(TextBetween(name, "k-", "-j", 1).c_str());
    bool ok = w >= minWidth && w <= maxWidth;
    if (squareOnly && name.rfind("c-0-k-", 0) != 0) ok = false;
    if (ok) accepted.push_back(name);
    seen += "-" + s + "-";
  }

  std::vector<std::string> choices;
  for (int d = 0; d <= 4999 && choices.size() < 5; ++d) {
    const std::string key = "c-" + std::to_string(d) + "-k";
    for (const std::string& name : accepted) {
      if (choices.size() >= 5) break;
      if (name.rfind(key, 0) == 0) choices.push_back(name);
    }
  }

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
      else
        CopyFileTo(source, target);
    }
    pictures += m + ":1:" + std::to_string(k) + ":|" + url + ";";
  }
  return pictures;
}

}  // namespace cenlu
