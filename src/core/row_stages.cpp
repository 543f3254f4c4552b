#include "core/row_stages.h"

#include "core/picture_selection.h"
#include "media/description_cleanup.h"
#include "media/description_markup.h"
#include "media/mobile_description.h"
#include "text/text_patterns.h"

namespace cenlu {

void RunRowStages(const RunContext& context, RowWork& row) {
  const ProcessOptions& options = *context.options;
  const bool condom = row.category == kCondomCategory;
  const bool hadMobile = !row.mobile.empty();

  if (options.removeLinks) row.description = RemoveLinks(row.description);
  if (options.removeRelatedBlocks) row.description = RemoveRelatedBlocks(row.description);

  if (row.step == RowStep::kStep1) {
    NthPictureOption nth{options.useNthDescriptionPicture, options.nthDescriptionPicture};
    row.description = LocaliseDescriptionPictures(row.description, row.webFolder, nth,
                                                  row.localDescriptionPictures, &row.writeFailed);
    if (!hadMobile && options.generateMobile) {
      row.description =
          GenerateMobilePictures(row.description, row.localDescriptionPictures, row.wapFolder,
                                 row.number, context.rowCount, row.reporter, &row.writeFailed);
    }
    if (condom)
      StashQualificationPictures(row.qualification, row.description, row.webFolder,
                                 &row.writeFailed);
  }

  if (row.step == RowStep::kStep2) {
    row.description = DropUnusablePictures(row.description, row.uploadStatus);
    if (condom || ContainsText(row.uploadStatus, "商品标志标识)不能为空", true) ||
        ContainsText(row.uploadStatus, "field_item_pack_imag", true) ||
        ContainsText(row.qualification, "field_item_pack_imag", true)) {
      row.qualification =
          ChooseQualificationPictures(row.description, row.rowFolder,
                                      {.normalMode = options.qualificationNormalMode,
                                       .picture1 = options.qualificationPicture1,
                                       .picture2 = options.qualificationPicture2},
                                      &row.writeFailed);
    }
  }

  if (row.step == RowStep::kStep1 && hadMobile)
    row.description =
        StashMobileDescription(row.description, row.mobile, row.wapFolder, &row.writeFailed);

  if (row.step == RowStep::kStep3)
    row.description = RestoreMobileDescription(row.description, row.mobile);

  row.pictures.clear();
  if (row.step == RowStep::kStep1) {
    MovePicturesToDescription(row.inputPictures, context.inputPictureFolder, row.description,
                              row.rowFolder, context.outputPictureFolder, context.timeStamp,
                              row.number, row.pictures, &row.writeFailed);
  } else if (row.step == RowStep::kStep2) {
    row.pictures = row.inputPictures;
  } else if (row.step == RowStep::kStep3) {
    if (HasMarkedPictures(row.description))
      row.pictures = ChooseMarkedMainPictures(row.description, options.mainPicturesInDescription);
    else
      row.pictures =
          ChooseMainPicturesBySize(row.description, row.webFolder, context.outputPictureFolder,
                                   {.squareOnly = options.squareOnly,
                                    .minWidth = options.minWidth,
                                    .maxWidth = options.maxWidth},
                                   &row.packageFolderCopies, &row.writeFailed);
  }

  if ((row.step == RowStep::kStep1 || row.step == RowStep::kStep2) && options.picturesOnly)
    row.description = ImgTagsOnly(row.description);

  if (row.step == RowStep::kStep1) row.description += kDescriptionFiller;
}

}  // namespace cenlu
