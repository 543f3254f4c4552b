/*
 * Carries a mobile description inside the PC description as a hidden table at its end, and makes
 * such tables from picture files. StashMobileDescription turns mobile markup into table rows and
 * empties the mobile text; RestoreMobileDescription finds the table by its width, cuts it out and
 * rebuilds the markup. GenerateMobilePictures and LocaliseCopiedDescription fill the table with
 * slices through SliceTable instead. Where web pictures are needed, they are fetched in one batch
 * and the answers applied by index, so addresses, bodies and outcomes must stay in step.
 */
#include "media/mobile_description.h"

#include "media/description_markup.h"
#include "media/local_images.h"
#include "media/marked_texts.h"
#include "media/picture_notes.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "text/text_patterns.h"

#include <string>
#include <utility>
#include <vector>

namespace cenlu {

namespace {

constexpr std::string_view kGeneratingStatus = "正在生成手机端...";

// The separator belongs to no piece, and the rest after the last one is added even when empty:
// "a><b" gives "a" and "b", and an empty text gives one empty piece.
std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  long from = 1;
  while (true) {
    long at = FindText(text, separator, from, true);
    if (at < 0) break;
    pieces.emplace_back(text.substr(static_cast<std::size_t>(from - 1), at - from));
    from = at + static_cast<long>(separator.size());
  }
  pieces.emplace_back(text.substr(static_cast<std::size_t>(from - 1)));
  return pieces;
}

// The attributes of our own table hold width=1; a seller's table with width=100 or
// width=100% must not be taken for it (it would be cut out of the PC description).
bool NamesHiddenTable(std::string_view attributes) {
  constexpr std::string_view kWidth = "width=1";
  for (long p = FindText(attributes, kWidth, 1, true); p > 0;
       p = FindText(attributes, kWidth, p + 1, true)) {
    std::size_t after = static_cast<std::size_t>(p - 1) + kWidth.size();
    if (after >= attributes.size()) return true;
    char c = attributes[after];
    // In "width=100" the character after the match is 0, so the search goes on; in "width=1
    // border=0" it is a space, so the table is ours. A later width=1 can still qualify after a
    // rejected one.
    if (!(c >= '0' && c <= '9') && c != '%' && c != '.') return true;
  }
  return false;
}

std::string SliceTable(const std::vector<std::string>& pictureFiles, std::string_view wapFolder,
                       bool* writeFailed, PictureNotes* notes) {
  std::vector<std::string> slices;
  int budgetKb = 0;
  bool stopped = false;
  SliceBuffers buffers;  // the row's pictures are decoded one after another into the same memory
  for (const std::string& file : pictureFiles) {
    if (ExtensionOf(file) == ".gif") continue;
    // `budgetKb` and `slices` run on from file to file, so the size limit and the numbering cover
    // the whole row. True means the budget is used up and the remaining files are left out; a
    // skipped picture gives false and the loop goes on.
    if (SliceForMobile(file, wapFolder, budgetKb, slices, buffers, writeFailed)) {
      stopped = true;
      break;
    }
  }
  if (notes) {
    notes->slicesCut = true;
    notes->slices = static_cast<int>(slices.size());
    notes->budgetStopped = stopped;
    for (const std::string& slice : slices)
      notes->Add(PictureRole::kSlice, PictureFate::kMade, {}, slice);
  }
  // Without slices this is still a table, just one with no rows.
  return HiddenTable(slices);
}

}  // namespace

std::string HiddenTable(const std::vector<HiddenTableRow>& rows) {
  std::string table(kHiddenTableOpen);
  for (const HiddenTableRow& row : rows) {
    if (row.picture) {
      table += "<TR><TD><IMG src=\"\"";
      table += kLocalPicturePrefix;
      table += PathForReference(row.content);
      table += "\"\"></TD></TR>";
    } else {
      table += "<tr><td>";
      table += row.content;
      table += "</td></tr>";
    }
  }
  table += kTableClose;
  return table;
}

std::string HiddenTable(const std::vector<std::string>& picturePaths) {
  std::vector<HiddenTableRow> rows;
  rows.reserve(picturePaths.size());
  for (const std::string& path : picturePaths) rows.push_back({true, path});
  return HiddenTable(rows);
}

int CollectMobilePictures(std::string_view mobile, std::vector<std::string>& pictures) {
  return CollectBetween(mobile, kMobileImgOpen, kMobileImgClose, pictures);
}

std::string StashMobileDescription(std::string_view description, std::string& mobile,
                                   std::string_view wapFolder, bool* writeFailed,
                                   PictureNotes* notes) {
  constexpr PictureRole kRole = PictureRole::kMobile;
  std::vector<std::string> entries;
  CollectMobilePictures(mobile, entries);
  std::string content = mobile;
  // Dropped elements are removed together, before the next rewrite, as one pass.
  std::vector<std::pair<std::string, std::string>> drops;
  // With nothing queued, ReplaceMarkedTexts hands the content back unchanged, so this may be
  // called before every rewrite.
  auto flush = [&] {
    content = ReplaceMarkedTexts(content, kMobileImgOpen, kMobileImgClose, drops);
    drops.clear();
  };
  // Every web picture is fetched at once; the answers are applied in entry order.
  std::vector<std::string> urls(entries.size());
  // Entries that are not web addresses leave an empty slot, which keeps urls[i], bodies[i] and
  // outcomes[i] belonging to entries[i].
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (ContainsText(entries[i], "http", true)) urls[i] = entries[i];
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (!ContainsText(entry, "http", true)) {
      // A network path stays as it is, untested; a local one stays while its file exists.
      const std::string path = PathFromReference(entry);
      if (IsNetworkPath(path) || FileExists(path)) {
        if (notes) notes->Add(kRole, PictureFate::kKept, path, IsNetworkPath(path) ? "" : path);
        continue;
      }
      if (notes) notes->Add(kRole, PictureFate::kDropped, path, {}, PictureProblem::kMissingFile);
    } else {
      std::string body = std::move(bodies[i]);
      if (!body.empty()) {
        std::string file = DownloadFileName(wapFolder, static_cast<long>(i) + 1, entry);
        if (WriteFileBytes(file, body)) {
          // Removals queued by earlier entries have to act before this address is rewritten, or
          // the edits would no longer run in entry order.
          flush();
          content = ReplaceMany(content, {{entry, file}});
          if (notes) notes->Add(kRole, PictureFate::kSaved, entry, file);
          continue;
        }
        if (writeFailed) *writeFailed = true;
        if (notes)
          notes->Add(kRole, PictureFate::kDropped, entry, file, PictureProblem::kWriteFailed);
      } else if (notes) {
        notes->AddFailed(kRole, PictureFate::kDropped, entry, outcomes[i]);
      }
    }
    drops.emplace_back(std::string(kMobileImgOpen) + entry + std::string(kMobileImgClose),
                       std::string());
  }
  flush();

  // The outer markers have to go before the split, or they would come out as pieces and become
  // rows of their own.
  content = ReplaceMany(
      content, {{"\t", ""}, {"\r", ""}, {"\r\n", ""}, {kMobileOpen, ""}, {kMobileClose, ""}});
  std::vector<HiddenTableRow> rows;
  // Cutting between touching elements costs each piece a bracket, which is why the test is for
  // "img>" without the opening one. A piece "img>p.jpg</img" still yields "p.jpg", the text
  // between its first ">" and the next "<".
  for (const std::string& piece : SplitAt(content, "><"))
    rows.push_back({ContainsText(piece, "img>", true), TextBetween(piece, ">", "<", 1)});

  // The content now lives in the table alone, until RestoreMobileDescription brings it back.
  mobile.clear();
  return std::string(description) + HiddenTable(rows);
}

std::string GenerateMobilePictures(std::string_view description,
                                   const std::vector<std::string>& pictureFiles,
                                   std::string_view wapFolder, long row, long rowCount,
                                   JobReporter* reporter, bool* writeFailed, PictureNotes* notes) {
  if (reporter != nullptr)
    reporter->Status(std::string(kGeneratingStatus) + std::to_string(row) + "/" +
                     std::to_string(rowCount));
  return std::string(description) + SliceTable(pictureFiles, wapFolder, writeFailed, notes);
}

std::string RestoreMobileDescription(std::string_view description, std::string& mobile) {
  std::vector<std::string> tables;
  CollectMatches(description, kTableOpen, kTableClose, tables);
  const std::string* hidden = nullptr;
  std::string plain;
  for (const std::string& table : tables) {
    // HiddenTable writes doubled quotes around picture addresses; with all quotes gone, the width
    // test and the cell reading below need to know one spelling only.
    std::string unquoted = ReplaceAll(table, "\"", "", true);
    if (unquoted.size() <= 50) continue;
    // The added "|" gives TextBetween a left edge, so it returns what stands before the first ">",
    // the table's own attributes, and not a width set in some cell.
    if (NamesHiddenTable(TextBetween("|" + unquoted, "|", ">", 1))) {
      hidden = &table;
      plain = std::move(unquoted);
      break;
    }
  }
  // Only a table this program appended is turned back into a mobile description.
  if (hidden == nullptr) return std::string(description);

  // The removal needs the table as it was collected, quotes included, since the unquoted copy may
  // not occur in the description.
  std::string text = ReplaceMany(
      description, {{std::string(kTableOpen) + *hidden + std::string(kTableClose), ""}});
  std::vector<std::string> cells;
  CollectMatches(plain, "<td>", "</td>", cells);
  std::string rebuilt(kMobileOpen);
  for (const std::string& cell : cells) {
    if (ContainsText(cell, "src=", true)) {
      rebuilt += kMobileImgOpen;
      rebuilt += ReplaceMany(
          cell, {{"https", "http"}, {kImgTagOpen, ""}, {" ", ""}, {"src=", ""}, {">", ""}});
      rebuilt += kMobileImgClose;
    } else {
      rebuilt += kMobileTextOpen;
      rebuilt += cell;
      rebuilt += kMobileTextClose;
    }
  }
  rebuilt += kMobileClose;
  // Assigned only once a hidden table was found; otherwise the caller's mobile text stays as it
  // was.
  mobile = std::move(rebuilt);
  return text;
}

std::string LocaliseCopiedDescription(std::string_view description, bool generateMobile,
                                      std::string_view webFolder, std::string_view wapFolder,
                                      NthPictureOption nth, JobReporter* reporter,
                                      bool* writeFailed, PictureNotes* notes) {
  // Links and related blocks go before the tags are collected, so the tags match the text the
  // editor will hold.
  std::string text = RemoveRelatedBlocks(RemoveLinks(description));
  std::vector<std::string> tags;
  CollectPictureTags(text, tags);
  std::vector<std::string> files;
  std::vector<std::string> urls(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) urls[i] = PictureUrlOf(tags[i]);
  std::vector<DownloadOutcome> outcomes;
  std::vector<std::string> bodies = FetchPictures(urls, 5000, notes ? &outcomes : nullptr);
  TagEditor editor{std::move(text)};
  int counter = 1;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    const std::string& tag = tags[i];
    const std::string& url = urls[i];
    std::string body = std::move(bodies[i]);
    std::string file;
    // A hidden picture is a main picture the page put into the description.
    const PictureRole role = IsHiddenPicture(tag) ? PictureRole::kMain : PictureRole::kDescription;
    if (!body.empty()) {
      file = DownloadFileName(webFolder, static_cast<long>(i) + 1, url);
      if (!WriteFileBytes(file, body)) {
        if (writeFailed) *writeFailed = true;
        if (notes)
          notes->Add(role, PictureFate::kKeptRemote, url, file, PictureProblem::kWriteFailed);
        // An empty name sends a failed write down the same path as a failed download.
        file.clear();
      }
    } else if (notes && !url.empty()) {
      notes->AddFailed(role, PictureFate::kKeptRemote, url, outcomes[i]);
    }
    if (file.empty()) {
      CountMissingPicture(counter);  // the tag keeps its web address
      continue;
    }
    if (notes) notes->Add(role, PictureFate::kSaved, url, file);
    std::string reference = std::string(kLocalPicturePrefix) + PathForReference(file);
    // Must come before CountKeptPicture, which looks for the tag with its local reference. The
    // same exact-case replacement is made on the tag passed there, so both agree.
    editor.Replace(url, reference, true);
    if (generateMobile && ExtensionOf(url) != ".gif") files.push_back(file);
    CountKeptPicture(counter, nth, ReplaceMany(tag, {{url, reference}}, 1, -1, true), editor);
  }
  text = editor.Finish();
  if (generateMobile) {
    if (reporter != nullptr) reporter->Status(std::string(kGeneratingStatus));
    // Added after the editor has finished, so no tag edit can reach the slice table.
    text += SliceTable(files, wapFolder, writeFailed, notes);
  }
  return text;
}

}  // namespace cenlu
