/*
 * Rewrites one row's description, qualification and picture field according to the row's step. The
 * description passes from stage to stage, each working on the text the one before it left, so the
 * order of the stages decides which pictures the later ones see. Failed writes and picture notes
 * collect in the row on the way. The entry point keeps copies of the texts and puts them back when
 * a search gives up with TextTooComplex.
 */
#include "core/row_stages.h"

#include "core/picture_selection.h"
#include "media/description_cleanup.h"
#include "media/description_markup.h"
#include "media/mobile_description.h"
#include "platform/job_reporter.h"
#include "text/text_patterns.h"

#include <string>

namespace cenlu {

namespace {

void RunStages(const RunContext& context, RowWork& row) {
  const ProcessOptions& options = *context.options;
  const bool condom = row.category == kCondomCategory;
  // In step 1 this picks one of two paths: an existing mobile text is stashed in the description
  // further down, while an empty one may be generated from the description's pictures.
  const bool hadMobile = !row.mobile.empty();

  if (options.removeLinks) row.description = RemoveLinks(row.description);
  if (options.removeRelatedBlocks) row.description = RemoveRelatedBlocks(row.description);

  if (row.step == RowStep::kStep1) {
    NthPictureOption nth{options.useNthDescriptionPicture, options.nthDescriptionPicture};
    row.description =
        LocaliseDescriptionPictures(row.description, row.webFolder, nth,
                                    row.localDescriptionPictures, &row.writeFailed, &row.notes);
    if (!hadMobile && options.generateMobile) {
      row.description = GenerateMobilePictures(row.description, row.localDescriptionPictures,
                                               row.wapFolder, row.number, context.rowCount,
                                               row.reporter, &row.writeFailed, &row.notes);
    }
    if (condom)
      StashQualificationPictures(row.qualification, row.description, row.webFolder,
                                 &row.writeFailed, &row.notes);
  }

  if (row.step == RowStep::kStep2) {
    // Runs before the choice below, which collects its candidates from this same description; a
    // tag dropped here can no longer be chosen.
    row.description = DropUnusablePictures(row.description, row.uploadStatus, &row.notes);
    // Rows of other categories qualify too, through the upload status or their own field. The name
    // is also found in a percent-encoded field, since letters and underscores stay unencoded.
    if (condom || ContainsText(row.uploadStatus, "商品标志标识)不能为空", true) ||
        ContainsText(row.uploadStatus, "field_item_pack_imag", true) ||
        ContainsText(row.qualification, "field_item_pack_imag", true)) {
      row.qualification =
          ChooseQualificationPictures(row.description, row.rowFolder,
                                      {.normalMode = options.qualificationNormalMode,
                                       .picture1 = options.qualificationPicture1,
                                       .picture2 = options.qualificationPicture2},
                                      &row.writeFailed, &row.notes);
    }
  }

  if (row.step == RowStep::kStep1 && hadMobile)
    row.description = StashMobileDescription(row.description, row.mobile, row.wapFolder,
                                             &row.writeFailed, &row.notes);

  if (row.step == RowStep::kStep3)
    row.description = RestoreMobileDescription(row.description, row.mobile);

  // Step kNone matches no branch below and so leaves the picture field empty.
  row.pictures.clear();
  if (row.step == RowStep::kStep1) {
    MovePicturesToDescription(row.inputPictures, context.inputPictureFolder, row.description,
                              row.rowFolder, context.outputPictureFolder, context.timeStamp,
                              row.number, row.pictures, &row.writeFailed, &row.notes);
  } else if (row.step == RowStep::kStep2) {
    row.pictures = row.inputPictures;
  } else if (row.step == RowStep::kStep3) {
    // Tested after the mobile description is restored, on the final text. The choice by size is
    // given a copy list, so it only records the copies into the package folder; the caller has to
    // make them.
    if (HasMarkedPictures(row.description))
      row.pictures =
          ChooseMarkedMainPictures(row.description, options.mainPicturesInDescription, &row.notes);
    else
      row.pictures =
          ChooseMainPicturesBySize(row.description, row.webFolder, context.outputPictureFolder,
                                   {.squareOnly = options.squareOnly,
                                    .minWidth = options.minWidth,
                                    .maxWidth = options.maxWidth},
                                   &row.packageFolderCopies, &row.writeFailed, &row.notes);
  }

  // Comes after the main pictures were moved in as hidden pictures, and before the filler, which
  // is added to the reduced text.
  if ((row.step == RowStep::kStep1 || row.step == RowStep::kStep2) && options.picturesOnly)
    row.description = ImgTagsOnly(row.description);

  if (row.step == RowStep::kStep1) row.description += kDescriptionFiller;
}

}  // namespace

void RunRowStages(const RunContext& context, RowWork& row) {
  // The texts as read: a row whose text cannot be searched is written as it came, never half
  // rewritten (links gone but pictures not carried, a step-1 row without its marker).
  const std::string description = row.description;
  const std::string mobile = row.mobile;
  const std::string qualification = row.qualification;
  // Other exceptions pass through with the row half changed. `writeFailed` is not reset below, so
  // a write that failed before the throw still counts.
  try {
    RunStages(context, row);
  } catch (const TextTooComplex&) {
    row.textTooComplex = true;
    row.description = description;
    row.mobile = mobile;
    row.qualification = qualification;
    row.pictures = row.inputPictures;
    // The restored picture field does not refer to these files, so they must not be copied into
    // the package.
    row.packageFolderCopies.clear();
    row.notes = {};  // the row went out as read: none of the stages' pictures are in it
    if (row.reporter != nullptr) row.reporter->Status(TextTooComplexStatus(row.number));
  }
}

std::string TextTooComplexStatus(long row) {
  return "亲，第" + std::to_string(row) +
         "个宝贝的内容太复杂了，无法查找，这个宝贝已按原样保留哦！";
}

}  // namespace cenlu
