#pragma once
// The stages a row passes through in its step. Each is a function of the row's working
// values, the run's read-only context and what the network returns, so rows share no
// mutable state.

#include "core/picture_selection.h"
#include "core/process_options.h"
#include "media/picture_notes.h"

#include <string>
#include <vector>

namespace cenlu {

class JobReporter;

// Read-only for the whole run.
struct RunContext {
  const ProcessOptions* options = nullptr;
  std::string inputPictureFolder;   // ends with a separator
  std::string outputPictureFolder;  // F/N/ (ends with a separator)
  std::string workFolder;           // F/N/images/ (ends with a separator)
  std::string timeStamp;            // T
  long rowCount = 0;
};

// The row's working values and per-row state.
struct RowWork {
  long number = 0;  // i, from 1
  RowStep step = RowStep::kNone;
  std::string rowFolder;      // F/N/images/i/ (ends with a separator)
  std::string webFolder;      // .../web/
  std::string wapFolder;      // .../wap/
  std::string category;       // 宝贝类目
  std::string inputPictures;  // 新图片 as read
  std::string numberId;       // 数字ID
  std::string uploadStatus;   // 上传状态
  std::string outerId;        // 商家编码
  std::string description;    // 宝贝描述 (working)
  std::string mobile;         // 无线详情 (working)
  std::string qualification;  // 商品资质 (working)
  std::string pictures;       // 新图片 (working; starts empty)
  std::vector<std::string> localDescriptionPictures;
  std::vector<std::string> mobilePictures;
  // Copies into the package picture folder, where rows may name the same file: the writer
  // makes them in input order, so the last row's file wins as in a run of one row at a time.
  std::vector<FileCopy> packageFolderCopies;
  // A picture of the row could not be written (full or refused disk): the run ends with the
  // write failure in this row's place.
  bool writeFailed = false;
  // A text of the row was too complex for the regular-expression engine (it stopped at its
  // limit): the stages stopped there, the working values are the row's as read (the picture
  // field its 新图片), and the row's status said so.
  bool textTooComplex = false;
  // What the stages did with each picture, for the run report.
  PictureNotes notes;
  JobReporter* reporter = nullptr;  // the row's own reporter
};

// Runs the stages of the row's step on its working values. When a text of the row is too
// complex to search, the row keeps its values as read instead, textTooComplex is set and the
// row's status says so (TextTooComplexStatus).
void RunRowStages(const RunContext& context, RowWork& row);

// What the status says of row `row` (from 1) when its text is too complex to search.
std::string TextTooComplexStatus(long row);

}  // namespace cenlu
