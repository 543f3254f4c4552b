#pragma once
// Main pictures and condom qualification pictures across the three steps: moved into the
// description as hidden pictures, chosen again once the picture space hosts them.

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

struct PictureNotes;

// The category whose items need two qualification pictures (condoms).
inline constexpr const char* kCondomCategory = "123814005";

// The client takes at most five main pictures, and a row offers at most five qualification
// candidates.
inline constexpr std::size_t kMaxPictures = 5;
// The strong qualification mode keeps hidden pictures at least this wide and high.
inline constexpr int kStrongQualificationSide = 700;
// Without a usable hidden picture, visible description pictures qualify from this size.
inline constexpr int kVisibleQualificationSide = 750;
// Differences of width and height (0 = square) that the choice by size ranks.
inline constexpr int kMaxSquarenessRank = 4999;

// { "qx_field_item_pack_image" : "图1", "qx_field_item_pack_image_2" : "图2" } (76 bytes).
const std::string& QualificationTemplate();
// PercentEncode with unreserved characters kept, no UTF-8 conversion.
std::string EncodeQualification(std::string_view filledTemplate);

// Every function here that writes a row's picture files sets `*writeFailed` (when given)
// when one cannot be written: a full or refused disk ends the run, it is never a picture
// quietly missing. With `notes`, each notes the pictures it touched and what it chose.

// First step: every main picture becomes a hidden picture of the description; the picture
// field becomes the marker entry. `rowNumber` is i, `timeStamp` T.
void MovePicturesToDescription(std::string_view inputPictures, std::string_view inputPictureFolder,
                               std::string& description, std::string_view rowFolder,
                               std::string_view packagePictureFolder, std::string_view timeStamp,
                               long rowNumber, std::string& pictures, bool* writeFailed = nullptr,
                               PictureNotes* notes = nullptr);

// First step, condoms: the qualification pictures become hidden pictures; the qualification
// is reset to the encoded template.
void StashQualificationPictures(std::string& qualification, std::string& description,
                                std::string_view webFolder, bool* writeFailed = nullptr,
                                PictureNotes* notes = nullptr);

// How the second step chooses the qualification pictures (the user's settings, filled in).
struct QualificationChoice {
  bool normalMode;  // the hidden pictures; otherwise the large ones, fetched into the row folder
  int picture1;     // positions among the chosen (1-based; below 1 means the first)
  int picture2;
};

// Second step: chooses the background and front picture among the description's pictures.
std::string ChooseQualificationPictures(std::string_view description, std::string_view rowFolder,
                                        const QualificationChoice& choice,
                                        bool* writeFailed = nullptr, PictureNotes* notes = nullptr);

// True when the description holds an img tag with both width=1 and height=1.
bool HasMarkedPictures(std::string_view description);
// Third step: the first five marked pictures become the main pictures. Returns the picture
// field; with `showInDescription` the hiding attributes are removed from the description.
std::string ChooseMarkedMainPictures(std::string& description, bool showInDescription,
                                     PictureNotes* notes = nullptr);
// A file copy left to the caller.
struct FileCopy {
  std::string from, to;
};

// Which description pictures may become main pictures (the user's settings, filled in).
struct MainPictureSizes {
  bool squareOnly;
  int minWidth;
  int maxWidth;
};

// Third step without marked pictures: up to five description pictures chosen by width and
// squareness, copied into the package picture folder (or, with `copies`, listed there for
// the caller to make). Returns the picture field.
std::string ChooseMainPicturesBySize(std::string_view description, std::string_view webFolder,
                                     std::string_view packagePictureFolder,
                                     const MainPictureSizes& sizes,
                                     std::vector<FileCopy>* copies = nullptr,
                                     bool* writeFailed = nullptr, PictureNotes* notes = nullptr);

}  // namespace cenlu
