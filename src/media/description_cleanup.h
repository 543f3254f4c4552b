#pragma once
// Operations on an item's PC description ("宝贝描述") as the package field holds it: every
// inner double quote doubled, so an attribute value reads src=""…"". Pictures are made
// either local files that the Taobao Assistant uploads ("FILE:///" references) or pictures
// that already live in the seller's picture space.

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

struct DownloadOutcome;
struct PictureNotes;

// The option "仅使用详情中第几张图片作为主图": when on, the kept picture that brings the
// counter to n is shown 1 by 1 pixel, so that the third step takes it as a main picture.
struct NthPictureOption {
  bool on = false;
  int n = 1;
};

// Without href attributes; anchors and their texts stay ("<a href=""x"">t" -> "<a >t").
std::string RemoveLinks(std::string_view description);

// Without the related-item advertising blocks: a tag carrying "_begin"/"_start" (or the
// capitals) through the next tag carrying "_end"/"_END", one block per pass until a pass
// removes nothing. Done in one scan where the tags let it follow the passes exactly, else by
// RemoveRelatedBlocksPassByPass (related_blocks.h); both take time in proportion to the text.
std::string RemoveRelatedBlocks(std::string_view description);

// Empties `tags`, then fills it with every background attribute (from background="" to the
// next "") followed by every img tag (from <img to the next >). Entries begin with the
// markers in small letters, whatever the description wrote. Returns the number of entries.
int CollectPictureTags(std::string_view description, std::vector<std::string>& tags);

// The picture's http(s) address (the background value before the src value), or "".
std::string PictureUrlOf(std::string_view tag);

// "." and everything after the last "." of the text (a query string stays); "." alone when
// there is no dot or the text ends with one.
std::string ExtensionOf(std::string_view nameOrUrl);

// True when the tag without double quotes contains "height=1" (height=100 counts too).
bool IsHiddenPicture(std::string_view tag);

// All img tags of the description joined, nothing else.
std::string ImgTagsOnly(std::string_view description);

// First step. Downloads every web picture of the description into `webFolder` as
// {tag number}{extension} and points the description at the file; keeps local pictures that
// exist; drops every other picture tag. `files` is emptied and then receives the kept local
// picture files in order. Returns the new description. A downloaded picture that cannot be
// written is dropped and sets `*writeFailed` (when given): the run must not finish as if
// nothing had happened.
// With `notes`, every picture tag is noted with what became of it.
std::string LocaliseDescriptionPictures(std::string_view description, std::string_view webFolder,
                                        NthPictureOption nth, std::vector<std::string>& files,
                                        bool* writeFailed = nullptr, PictureNotes* notes = nullptr);

// Second step: the client refused pictures outside the picture space (status contains
// "只能使用淘宝图片空间的图片") -> local pictures go; some pictures are not approved or frozen
// (status contains "审核通过的") -> web pictures whose 30x30 thumbnail does not come within
// one second go.
// With `notes`, every picture dropped is noted with the reason.
std::string DropUnusablePictures(std::string_view description, std::string_view uploadStatus,
                                 PictureNotes* notes = nullptr);

// Appends <img   width=1 height=1 src=""FILE:///path""> for a local picture.
std::string AppendHiddenPicture(std::string_view description, std::string_view localPath);

// ---- helpers shared with the mobile description ----

// How a local file is written behind "FILE:///" and read back: on Windows "\" becomes "/"
// and back; elsewhere the absolute path stands unchanged ("FILE:///" + "/home/...").
std::string PathForReference(std::string_view path);
std::string PathFromReference(std::string_view reference);

// GETs a picture with "https" turned into "http"; "" unless the answer is a picture body of
// more than 50 bytes. Only http and https addresses are fetched.
std::string FetchPicture(std::string_view url, int timeoutMs = 5000);
// FetchPicture for every address at the same time, within the program's download limits;
// the results in the order of the addresses. With `outcomes`, it receives why each failed one
// failed (an address that is not fetched: kRefusedAddress).
std::vector<std::string> FetchPictures(const std::vector<std::string>& urls, int timeoutMs = 5000,
                                       std::vector<DownloadOutcome>* outcomes = nullptr);

// The name under which a downloaded picture is stored: folder + number + extension of the
// address, the extension cut at the first character that cannot stand in a file name
// ("/", "\", "?", ":" ...), so an address never chooses a folder.
std::string DownloadFileName(std::string_view folder, long number, std::string_view url);

}  // namespace cenlu
