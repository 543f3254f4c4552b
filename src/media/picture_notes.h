#pragma once
// What a row did with every picture it touched, kept beside the row while it is worked on so
// that the run report can show the seller, row by row, which pictures were kept, dropped or
// left remote and why. Filled by the picture stages when they are given a PictureNotes; the
// package they write does not depend on it.

#include "net/download.h"

#include <string>
#include <vector>

namespace cenlu {

// Where the picture belongs in the item.
enum class PictureRole {
  kDescription,    // a picture of the PC description
  kMain,           // a main picture (主图)
  kMobile,         // a picture of the mobile description
  kSlice,          // a mobile slice cut from a description picture
  kQualification,  // a qualification picture (资质图)
};

// What became of it.
enum class PictureFate {
  kSaved,       // downloaded into a local file the client uploads
  kKept,        // kept as it was (a local file, or an address in the picture space)
  kKeptRemote,  // could not be fetched: the description keeps its web address
  kDropped,     // taken out of the item
  kMade,        // made by the program (a mobile slice)
};

// Why a picture is missing or dropped; kNone when nothing went wrong.
enum class PictureProblem {
  kNone,
  kHttpStatus,      // the server answered with an error status
  kTimedOut,        // no whole answer in time
  kTooLarge,        // the picture passed the size limit
  kNotAPicture,     // the answer was no picture
  kUnreachable,     // the host could not be reached
  kRefusedAddress,  // an address the program does not fetch (not http or https)
  kRefusedName,     // a file name that would leave its folder
  kMissingFile,     // a local picture whose file is not there
  kWriteFailed,     // the file could not be written
  kStopped,         // the job was stopped during the download
  kNotApproved,     // the picture space does not show it (frozen or not approved)
  kNotInSpace,      // the client takes only pictures of the picture space
  kOther,
};

struct PictureNote {
  PictureRole role = PictureRole::kDescription;
  PictureFate fate = PictureFate::kSaved;
  std::string address;  // where it came from: an address, a package entry or a local path
  std::string file;     // the local file kept or made, "" when none
  PictureProblem problem = PictureProblem::kNone;
  long httpStatus = 0;  // with kHttpStatus
};

// How the third step chose the main pictures.
enum class MainPictureRule {
  kNone,    // not chosen (not a third-step row)
  kMarked,  // the pictures the first step marked (1 by 1 pixel)
  kBySize,  // the most square description pictures within the widths
};

struct MainPictureChoice {
  std::string address;
  std::string file;    // the local file measured, "" for a marked picture
  int width = 0;       // by size only
  int squareness = 0;  // |height - width|, by size only
};

// How the second step chose the qualification pictures.
enum class QualificationRule {
  kNone,     // not chosen
  kHidden,   // the hidden pictures of the description
  kLarge,    // hidden pictures of at least 700 pixels both ways
  kVisible,  // visible description pictures of at least 750 pixels both ways
};

struct PictureNotes {
  std::vector<PictureNote> pictures;
  // Third step.
  MainPictureRule mainRule = MainPictureRule::kNone;
  std::vector<MainPictureChoice> mainChoices;
  // Second step: whether the row needed qualification pictures, and which were chosen.
  bool qualificationChecked = false;
  QualificationRule qualificationRule = QualificationRule::kNone;
  std::vector<std::string> qualificationChosen;
  // First step: mobile slices made, and whether the row's size budget stopped them.
  bool slicesCut = false;
  int slices = 0;
  bool budgetStopped = false;

  void Add(PictureRole role, PictureFate fate, std::string address, std::string file = {},
           PictureProblem problem = PictureProblem::kNone, long httpStatus = 0) {
    pictures.push_back({role, fate, std::move(address), std::move(file), problem, httpStatus});
  }
  // A picture that could not be downloaded: `fate` says what the item kept instead.
  void AddFailed(PictureRole role, PictureFate fate, std::string address,
                 const DownloadOutcome& outcome) {
    Add(role, fate, std::move(address), {}, ProblemOf(outcome.failure), outcome.status);
  }
  static PictureProblem ProblemOf(DownloadFailure failure) {
    switch (failure) {
      case DownloadFailure::kNone:
        return PictureProblem::kNone;
      case DownloadFailure::kRefusedAddress:
        return PictureProblem::kRefusedAddress;
      case DownloadFailure::kUnreachable:
        return PictureProblem::kUnreachable;
      case DownloadFailure::kTimedOut:
        return PictureProblem::kTimedOut;
      case DownloadFailure::kTooLarge:
        return PictureProblem::kTooLarge;
      case DownloadFailure::kHttpStatus:
        return PictureProblem::kHttpStatus;
      case DownloadFailure::kNotAPicture:
        return PictureProblem::kNotAPicture;
      case DownloadFailure::kStopped:
        return PictureProblem::kStopped;
      case DownloadFailure::kOther:
        break;
    }
    return PictureProblem::kOther;
  }
};

}  // namespace cenlu
