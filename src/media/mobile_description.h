#pragma once
// The mobile description ("无线详情": <wapDesc><txt>…</txt><img>address</img></wapDesc>) is
// carried through the PC description as a table of 1 by 1 pixels: the first pass writes it
// there with local "FILE:///" pictures, which the Taobao Assistant uploads into the seller's
// picture space; the third pass takes it out again with picture-space addresses.

#include "media/description_cleanup.h"

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class JobReporter;
struct PictureNotes;

// One row of the hidden table: a picture (its local path) or a text.
struct HiddenTableRow {
  bool picture = false;
  std::string content;
};

// "<table width=1 height=1>", the rows, "</table>"; picture rows read
// <TR><TD><IMG src=""FILE:///path""></TD></TR>, text rows <tr><td>text</td></tr>.
std::string HiddenTable(const std::vector<HiddenTableRow>& rows);
// A table of picture rows only.
std::string HiddenTable(const std::vector<std::string>& picturePaths);

// Empties `pictures`, then fills it with the addresses of the <img> elements, trimmed; the
// first empty element ends the list. Returns the number of entries.
int CollectMobilePictures(std::string_view mobile, std::vector<std::string>& pictures);

// First step with a mobile description: its web pictures are downloaded into `wapFolder`
// as {number}{extension}, unreachable and missing pictures dropped, and the content appended
// to the PC description as the hidden table. `mobile` becomes empty. Returns the new PC
// description. A picture that cannot be written sets `*writeFailed` (when given).
// With `notes`, every picture of the mobile description is noted with what became of it.
std::string StashMobileDescription(std::string_view description, std::string& mobile,
                                   std::string_view wapFolder, bool* writeFailed = nullptr,
                                   PictureNotes* notes = nullptr);

// First step without a mobile description: the description picture files (GIFs skipped) are
// cut into mobile slices in `wapFolder` within the row's budget, and the slices appended as
// the hidden table. Shows "正在生成手机端...row/rowCount" first (reporter may be null). A
// slice that cannot be written sets `*writeFailed` (when given). With `notes`, the slices and
// whether the budget stopped them are noted.
std::string GenerateMobilePictures(std::string_view description,
                                   const std::vector<std::string>& pictureFiles,
                                   std::string_view wapFolder, long row, long rowCount,
                                   JobReporter* reporter, bool* writeFailed = nullptr,
                                   PictureNotes* notes = nullptr);

// Third step: the hidden table is taken out of the PC description and becomes `mobile`,
// its pictures now picture-space addresses ("https" turned into "http"). Without a hidden
// table the description and `mobile` stay as they are. Returns the new PC description.
std::string RestoreMobileDescription(std::string_view description, std::string& mobile);

// The description step of an item copied from Taobao: links and related-item blocks go, the
// web pictures are downloaded into `webFolder` and referenced locally (a picture that cannot
// be fetched keeps its web address), and with `generateMobile` the non-GIF pictures are cut
// into mobile slices in `wapFolder` and appended as the hidden table. A picture or slice that
// cannot be written sets `*writeFailed` (when given). With `notes`, every picture and slice
// is noted with what became of it.
std::string LocaliseCopiedDescription(std::string_view description, bool generateMobile,
                                      std::string_view webFolder, std::string_view wapFolder,
                                      NthPictureOption nth, JobReporter* reporter,
                                      bool* writeFailed = nullptr, PictureNotes* notes = nullptr);

}  // namespace cenlu
