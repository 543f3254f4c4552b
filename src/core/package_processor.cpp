/*
 * Turns one input package into a new output package, row by row. The size check and decoding come
 * first, then the output is opened, and three lambdas go to a staged run: read takes rows in input
 * order, work builds them on the workers, and write appends them in input order. The row position,
 * the title random source and the folder-failure flag belong to read alone, while the first step
 * and first approve status are set by write alone, so workers share none of them. Each row's
 * number ID and picture field choose its step, and the step of the first row to reach writing is
 * passed on at completion.
 */
#include "core/package_processor.h"

#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/row_stages.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/job_stop.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace cenlu {

// Tests run from the clearest case down, and the first match wins. With ID 5, an empty picture
// field or the 12-byte kMarkerEntry gives kStep3. With ID 0, kMarkerEntry gives kStep2, but an
// empty field falls through to kStep1, because the length test there also demands some text.
RowStep DecideRowStep(const std::string& numberId, const std::string& pictureField) {
  long long id = LeadingNumber(numberId);
  const std::string& p = pictureField;
  // FindText returns a 1-based position and a negative number for no match, so a hit at the very
  // start is 1.
  bool hasMarker = FindText(p, kMarkerName, 1, true) > 0;
  if (id > 0 && p.size() <= 14) return RowStep::kStep3;
  if (id > 0 && hasMarker) return RowStep::kStep3;
  if (id == 0 && !p.empty() && p.size() <= 14) return RowStep::kStep2;
  if (id == 0 && hasMarker) return RowStep::kStep2;
  if (id == 0 && FindText(p, "05e0c655-5192-49a7-9f4f-6987f4afb5a6", 1, true) > 0)
    return RowStep::kStep2;
  // Left over are negative IDs, positive IDs with a longer unmarked field, and ID 0 with an empty
  // field or a longer one that matched nothing above.
  return RowStep::kStep1;
}

// The approve status matters only for kStep3, where "2" selects the warehouse wording and anything
// else, empty included, the on-sale wording. A step outside the three gives "", which the caller
// takes as no message.
std::string CompletionNoticeText(RowStep step, const std::string& firstApproveStatus) {
  const char* lines[3] = {};
  if (step == RowStep::kStep1) {
    lines[0] = "1、请现在到助理【本地库存宝贝】-- 点击【导入CSV】-- 然后直接CTRL+V黏贴即可！";
    lines[1] = "2、导入完成以后，到【图片空间】新建一个文件夹。";
    lines[2] =
        "3、然后到【宝贝管理】选中导入的宝贝，再点击【上传宝贝】，图片文件夹选择刚刚新建的文件"
        "夹。";
  } else if (step == RowStep::kStep2) {
    lines[0] = "1、请先将助理【本地库存宝贝】里面导出来的宝贝删除。";
    lines[1] = "2、然后点击【导入CSV】-- 然后直接CTRL+V黏贴即可！";
    lines[2] =
        "3、导入完成以后，完善宝贝[运费模板]及其他信息，选中导入的宝贝，再点击【上传宝贝】。";
  } else if (step == RowStep::kStep3) {
    lines[0] =
        firstApproveStatus == "2"
            ? "1、请现在到助理【线上仓库中的宝贝】-- 点击【导入CSV】-- 然后直接CTRL+V黏贴即可！"
            : "1、请现在到助理【出售中的宝贝】-- 点击【导入CSV】-- 然后直接CTRL+V黏贴即可！";
    lines[1] = "2、导入完成以后，再点击【上传宝贝】。";
    lines[2] = "3、到此为止，宝贝就已经上传好了。";
  } else {
    return "";
  }
  return std::string(lines[0]) + "\r\n\r\n" + lines[1] + "\r\n\r\n" + lines[2];
}

void CompletionNotice(JobReporter& reporter, const std::string& csvPath, RowStep firstStep,
                      const std::string& firstApproveStatus) {
  // The kStep1 to kStep3 texts tell the user to paste with CTRL+V, so the path must be on the
  // clipboard before the message appears. It is set even when no message follows.
  reporter.SetClipboard(csvPath);
  std::string text = CompletionNoticeText(firstStep, firstApproveStatus);
  if (!text.empty()) reporter.Message("数据包处理完成", text);
}

namespace {

// One row on its way through a run: read in order, worked on by any worker, written in order.
struct ProcessingRow {
  long seq = 0;  // for the ordered reports
  JobReporter* reporter = nullptr;
  bool foldersMade = false;
  // Holds views into the package's rows and header, not copies. Both strings must stay alive and
  // unchanged until the last row has left the run.
  std::optional<RowFields> fields;
  RowWork work;
  // -1 means the title is not shuffled.
  int shuffleCut = -1;  // drawn in input order, so a seed gives the same titles for any N
  std::string approve;  // 放入仓库
  std::string title;    // as written
  std::string built;
};

// The largest package file that is read (2 GB less one byte).
constexpr std::int64_t kMaxPackageBytes = 0x7FFFFFFF;
const char kTooLargeMessage[] =
    "亲，数据包文件超过2G了哦，请在助理里分成几个小一点的数据包再处理吧！(么么哒~~~)";

}  // namespace

ProcessResult PackageProcessor::Run() {
  // Declared first, so it is destroyed last and the stop setting covers the frame's whole
  // lifetime.
  JobStopScope stopScope(settings_.stop);
  ProcessResult result;
  JobFrame frame(reporter_, result);
  frame.Guarded([&] { RunIn(frame, result); });
  return result;
}

void PackageProcessor::RunIn(JobFrame& frame, ProcessResult& result) {
  // Taken once, so every row of the run shares the same stamp.
  const std::string timeStamp = NowMillis();
  reporter_.Status("正在检查CSV文件，转码中...");

  DataPackage package;
  package.path = input_;
  package.pictureFolder = PictureFolderOf(input_);
  // Positions in a package are counted in `long`, which has 32 bits on Windows; a file that
  // large is refused before it is read, never cut short.
  if (FileSize(input_) > kMaxPackageBytes) {
    // A file of exactly 0x7FFFFFFF bytes still passes; one byte more ends here.
    reporter_.Status(kTooLargeMessage);
    reporter_.Message("提示", kTooLargeMessage);
    result.outcome = JobOutcome::kNotAPackage;
    return;
  }
  // Both tests are needed: a readable file that is no package returns true with empty rows.
  if (!ReadPackageFile(input_, package.rows, &package.header) || package.rows.empty()) {
    reporter_.Status("亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)");
    result.outcome = ProcessResult::kNotAPackage;
    return;
  }
  const long rowCount = CountRows(package.rows);
  if (!frame.OpenPackage(options_.outputFolder, options_.packageName,
                         options_.packageNameGenerated))
    return;
  frame.StartReport(
      {.copyMode = false, .input = input_, .options = options_, .workers = settings_.jobs});

  // Filled completely before the first row is read, since the workers all use this one object. The
  // frame's paths are taken only after OpenPackage has succeeded.
  RunContext context;
  context.options = &options_;
  context.inputPictureFolder = package.pictureFolder;
  context.outputPictureFolder = frame.paths().packageFolder;
  context.workFolder = frame.paths().workFolder;
  context.timeStamp = timeStamp;
  context.rowCount = rowCount;

  std::mt19937 titleCuts(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  long i = 0;
  std::size_t pos = 0;
  OrderedStages<ProcessingRow> stages;
  bool folderFailed = false;
  // Returns true with one row filled in, or false when the input is used up or a folder could not
  // be made.
  stages.read = [&](ProcessingRow& r) {
    while (i < rowCount && !folderFailed) {
      // Skipped rows are counted too, so a number is the row's place in the package. For "A", an
      // empty row and "B", rowCount is 3 and B is row 3.
      ++i;
      // Rows are walked in place rather than with RowAt, which would rescan from the start.
      std::size_t end = package.rows.find("\r\n", pos);
      std::string_view rowText =
          std::string_view(package.rows)
              .substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      // After the last row there is no separator, so pos stops at the end of the text instead of
      // passing it.
      pos = end == std::string::npos ? package.rows.size() : end + 2;
      // A package without data rows keeps its header line as the text; it is no item.
      if (rowText.empty() || (!package.header.empty() && rowText == package.header)) continue;

      r.reporter = &frame.OpenRow(r.seq);
      r.reporter->RowStarted(i, rowCount,
                             "处理中 " + std::to_string(i) + "/" + std::to_string(rowCount) + " (" +
                                 result.csvPath + ")");
      r.reporter->Progress(i, rowCount);
      r.fields.emplace(rowText, package.header, r.reporter);
      const RowFields& fields = *r.fields;
      RowWork& row = r.work;
      row.number = i;
      row.reporter = r.reporter;
      row.category = fields.Get("宝贝类目");
      RowFolders folders;
      r.foldersMade = frame.MakeRowFolders(i, folders);
      if (!r.foldersMade) {
        folderFailed = true;  // the run ends there: nothing after this row is read
        return true;          // reported by the writer, in the row's place
      }
      row.rowFolder = folders.row;
      row.webFolder = folders.web;
      row.wapFolder = folders.wap;
      row.inputPictures = fields.Get("新图片");
      row.numberId = fields.Get("数字ID");
      row.uploadStatus = fields.Get("上传状态");
      row.qualification = fields.Get("商品资质");
      row.outerId = fields.Get("商家编码");
      row.mobile = fields.Get("无线详情");
      row.description = fields.Get("宝贝描述");
      // Needs numberId and inputPictures, so it follows their lookup.
      row.step = DecideRowStep(row.numberId, row.inputPictures);
      if (options_.shuffleTitle)
        r.shuffleCut = std::uniform_int_distribution<int>(10, 20)(titleCuts);
      r.approve = fields.Get("放入仓库");
      return true;
    }
    return false;
  };
  // May run for several rows at once, so it changes only its own row and reads the rest.
  stages.work = [&](ProcessingRow& r) {
    if (!r.foldersMade) return;
    const RowFields& fields = *r.fields;
    RowWork& row = r.work;
    RunRowStages(context, row);

    std::string title = fields.Get("宝贝名称");
    if (r.shuffleCut >= 0) title = ShuffleTitleWith(title, r.shuffleCut);

    RowValues values;
    // A column the input lacks yields "", which BuildRow then replaces by the column's fallback
    // where its rule has one: a missing 新旧程度 is written as 0. The assignments below must follow
    // this loop, or it would overwrite the stage results with input values.
    for (int c = 0; c < kColumnCount; ++c) values[c] = fields.Get(kColumns[c].chinese);
    values[ColumnIndex("title")] = title;
    r.title = std::move(title);
    values[ColumnIndex("cid")] = row.category;
    values[ColumnIndex("description")] = std::move(row.description);
    values[ColumnIndex("picture")] = std::move(row.pictures);
    values[ColumnIndex("outer_id")] = row.outerId;
    values[ColumnIndex("wireless_desc")] = std::move(row.mobile);
    // Must be set before the next line moves the qualification away, since afterwards its
    // emptiness says nothing about the row.
    values[ColumnIndex("add_qualification")] = row.qualification.empty() ? "" : "1";
    values[ColumnIndex("qualification")] = std::move(row.qualification);
    values[ColumnIndex("has_discount")] = fields.Get("会员折扣");
    values[ColumnIndex("sku_barcode")] = fields.Get("sku条形码");
    r.built = BuildRow(values);
  };
  std::string firstApprove;
  stages.write = [&](ProcessingRow& r) {
    // A row whose pictures could not all be written is not written either: the run ends
    // there with the write failure, the rows before it readable.
    bool copied = r.foldersMade && !r.work.writeFailed;
    // Files are copied before the row is appended, so a row in the package has its copies in
    // place. After one failure the remaining copies are skipped.
    for (const FileCopy& copy : r.work.packageFolderCopies)
      copied = copied && CopyFileTo(copy.from, copy.to);
    if (!copied) {
      frame.WriteFailed();
      return false;
    }
    if (result.firstStep == RowStep::kNone) result.firstStep = r.work.step;
    // The header template ends without a line feed, so the separator goes in front of each row,
    // the first included.
    if (!frame.AppendRow(r.built, "\n")) {
      frame.WriteFailed();
      return false;
    }
    // Takes the first non-empty status, which can come from a later row than firstStep: with ""
    // then "2", the result is "2".
    if (firstApprove.empty()) firstApprove = r.approve;
    RowRecord record;
    record.number = r.work.number;
    record.step = r.work.step;
    record.title = std::move(r.title);
    record.textTooComplex = r.work.textTooComplex;
    record.notes = std::move(r.work.notes);
    // The row's reporter came from OpenRow, so the record is handed over before CloseRow ends that
    // row.
    r.reporter->RowRecorded(record);
    frame.CloseRow(r.seq);
    return true;
  };
  // Completion is reached only when RunRows returns true; otherwise the run ends without it.
  if (!frame.RunRows(settings_.jobs, stages, settings_.stop, true)) return;
  frame.Complete(result.firstStep, firstApprove);
}

}  // namespace cenlu
