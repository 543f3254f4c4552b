// A description from a package or a copied page: the cleanup operations, picture tag
// collection, and the hidden table that carries the mobile description through it.
#include "fuzz_support.h"
#include "media/description_cleanup.h"
#include "media/marked_texts.h"
#include "media/mobile_description.h"
#include "media/related_blocks.h"

#include <vector>

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::string mobile = in.ConsumeRandomLengthString(4096);
  std::string status = in.ConsumeRandomLengthString(64);
  std::string description = in.ConsumeRemainingBytesAsString();

  const std::string unlinked = RemoveLinks(description);
  std::string cleaned = RemoveRelatedBlocks(unlinked);
  if (cleaned.size() > description.size()) std::abort();  // both only remove text
  // The single scan and the passes it falls back to give the same text.
  if (RemoveRelatedBlocksPassByPass(unlinked) != cleaned) std::abort();
  std::vector<std::string> tags;
  int count = CollectPictureTags(cleaned, tags);
  if (count != int(tags.size())) std::abort();
  TagEditor editor(cleaned);
  for (std::size_t i = 0; i < tags.size() && i < 64; ++i) {
    PictureUrlOf(tags[i]);
    ExtensionOf(tags[i]);
    DownloadFileName("/tmp/", long(i), PictureUrlOf(tags[i]));
    if (IsHiddenPicture(tags[i]) || i % 2)
      editor.RemoveTag(tags[i]);
    else
      editor.ReplaceTag(tags[i], AppendHiddenPicture("", "/tmp/x.jpg"));
  }
  editor.Finish();
  ImgTagsOnly(description);
  // Pictures outside the picture space only: nothing is fetched.
  if (status.find("审核通过的") == std::string::npos)
    DropUnusablePictures(description, "只能使用淘宝图片空间的图片" + status);

  // The hidden table: written by the first step, read back by the third.
  std::vector<std::string> pictures;
  CollectMobilePictures(mobile, pictures);
  std::vector<HiddenTableRow> rows;
  for (const std::string& p : pictures) rows.push_back({true, p});
  rows.push_back({false, status});
  std::string restored;
  RestoreMobileDescription(description + HiddenTable(rows), restored);
  std::string fromDescription = mobile;
  RestoreMobileDescription(description, fromDescription);
  PathFromReference(PathForReference(status));
  return 0;
}
