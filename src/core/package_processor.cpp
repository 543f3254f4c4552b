#include "core/package_processor.h"

#include "core/field_rules.h"
#include "core/output_target.h"
#include "core/package_format.h"
#include "core/row_stages.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <cstdint>

namespace cenlu {

RowStep DecideRowStep(const std::string& numberId, const std::string& pictureField) {
  long long id = LeadingNumber(numberId);
  const std::string& p = pictureField;
  bool hasMarker = FindText(p, kMarkerName, 1, true) > 0;
  if (id > 0 && p.size() <= 14) return RowStep::kStep3;
  if (id > 0 && hasMarker) return RowStep::kStep3;
  if (id == 0 && !p.empty() && p.size() <= 14) return RowStep::kStep2;
  if (id == 0 && hasMarker) return RowStep::kStep2;
  if (id == 0 && FindText(p, "05e0c655-5192-49a7-9f4f-6987f4afb5a6", 1, true) > 0)
    return RowStep::kStep2;
  return RowStep::kStep1;
}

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
  reporter.SetClipboard(csvPath);
  std::string text = CompletionNoticeText(firstStep, firstApproveStatus);
  if (!text.empty()) reporter.Message("数据包处理完成", text);
}

namespace {

// A package that cannot be written (read-only folder, full disk) is reported, never lost
// in silence; the rows written so far stay readable.
const char kCannotWriteMessage[] =
    "亲，数据包写入失败了哦，请检查保存文件夹是否可以写入、磁盘是否已满！";

// The largest package file that is read (2 GB less one byte).
constexpr std::int64_t kMaxPackageBytes = 0x7FFFFFFF;
const char kTooLargeMessage[] =
    "亲，数据包文件超过2G了哦，请在助理里分成几个小一点的数据包再处理吧！(么么哒~~~)";

}  // namespace

ProcessResult PackageProcessor::Run() {
  ProcessResult result;
  const std::string timeStamp = NowMillis();
  reporter_.Status("正在检查CSV文件，转码中...");

  DataPackage package;
  package.path = input_;
  package.pictureFolder = WithTrailingBackslash(ReplaceAll(input_, ".csv", "", true));
  // Positions in a package are counted in `long`, which has 32 bits on Windows; a file that
  // large is refused before it is read, never cut short.
  if (FileSize(input_) > kMaxPackageBytes) {
    reporter_.Status(kTooLargeMessage);
    reporter_.Message("提示", kTooLargeMessage);
    reporter_.Finished();
    result.outcome = ProcessResult::kNotAPackage;
    return result;
  }
  std::string bytes;
  if (ReadFileBytes(input_, bytes)) package.rows = ReadPackageText(bytes, &package.header);
  bytes.clear();
  bytes.shrink_to_fit();
  if (package.rows.empty()) {
    reporter_.Status("亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)");
    reporter_.Finished();
    result.outcome = ProcessResult::kNotAPackage;
    return result;
  }
  const long rowCount = CountRows(package.rows);

  const std::string sep(1, kPathSeparator);
  const OutputPaths paths = PrepareOutputPackage(options_.outputFolder, options_.packageName);
  const std::string& packageFolder = paths.packageFolder;
  const std::string& workFolder = paths.workFolder;
  result.csvPath = paths.csvPath;

  PackageWriter writer;
  if (!writer.Open(result.csvPath) || !writer.WriteHeader()) {
    writer.Close();
    reporter_.Status(kCannotWriteMessage);
    reporter_.Message("提示", kCannotWriteMessage);
    reporter_.Finished();
    result.outcome = ProcessResult::kCannotWrite;
    return result;
  }

  RunContext context;
  context.options = &options_;
  context.inputPictureFolder = package.pictureFolder;
  context.outputPictureFolder = packageFolder;
  context.workFolder = workFolder;
  context.timeStamp = timeStamp;
  context.rowCount = rowCount;
  context.reporter = &reporter_;

  std::string firstApprove;
  bool writeFailed = false;
  std::size_t pos = 0;
  for (long i = 1; i <= rowCount; ++i) {
    // Rows are walked in place rather than with RowAt, which would rescan from the start.
    std::size_t end = package.rows.find("\r\n", pos);
    std::string_view rowText =
        std::string_view(package.rows)
            .substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? package.rows.size() : end + 2;
    // A package without data rows keeps its header line as the text; it is no item.
    if (rowText.empty() || (!package.header.empty() && rowText == package.header)) continue;

    reporter_.Status("处理中 " + std::to_string(i) + "/" + std::to_string(rowCount) + " (" +
                     result.csvPath + ")");
    reporter_.Progress(i, rowCount);

    RowFields fields(rowText, package.header, &reporter_);
    RowWork row;
    row.number = i;
    row.category = fields.Get("宝贝类目");
    row.rowFolder = workFolder + std::to_string(i) + sep;
    row.webFolder = row.rowFolder + "web" + sep;
    row.wapFolder = row.rowFolder + "wap" + sep;
    if (CreateFolderPath(row.rowFolder) < 0 || CreateFolderPath(row.webFolder) < 0 ||
        CreateFolderPath(row.wapFolder) < 0)
      break;
    row.inputPictures = fields.Get("新图片");
    row.numberId = fields.Get("数字ID");
    row.uploadStatus = fields.Get("上传状态");
    row.qualification = fields.Get("商品资质");
    row.outerId = fields.Get("商家编码");
    row.mobile = fields.Get("无线详情");
    row.description = fields.Get("宝贝描述");

    row.step = DecideRowStep(row.numberId, row.inputPictures);
    if (result.firstStep == RowStep::kNone) result.firstStep = row.step;

    RunRowStages(context, row);

    std::string title = fields.Get("宝贝名称");
    if (options_.shuffleTitle) title = ShuffleTitle(title);

    RowValues values;
    for (int c = 0; c < kColumnCount; ++c) values[c] = fields.Get(kColumns[c].chinese);
    values[ColumnIndex("title")] = title;
    values[ColumnIndex("cid")] = row.category;
    values[ColumnIndex("description")] = std::move(row.description);
    values[ColumnIndex("picture")] = std::move(row.pictures);
    values[ColumnIndex("outer_id")] = row.outerId;
    values[ColumnIndex("wireless_desc")] = std::move(row.mobile);
    values[ColumnIndex("add_qualification")] = row.qualification.empty() ? "" : "1";
    values[ColumnIndex("qualification")] = std::move(row.qualification);
    values[ColumnIndex("has_discount")] = fields.Get("会员折扣");
    values[ColumnIndex("sku_barcode")] = fields.Get("sku条形码");

    if (!writer.AppendRow(BuildRow(values), "\n")) {
      writeFailed = true;
      break;
    }
    ++result.rowsWritten;
    if (firstApprove.empty()) firstApprove = fields.Get("放入仓库");
  }

  writer.Close();
  reporter_.Finished();
  if (writeFailed) {
    reporter_.Status(kCannotWriteMessage);
    reporter_.Message("提示", kCannotWriteMessage);
    result.outcome = ProcessResult::kCannotWrite;
    return result;
  }
  reporter_.Status("处理完成 点击复制(" + result.csvPath + ")");
  CompletionNotice(reporter_, result.csvPath, result.firstStep, firstApprove);
  return result;
}

}  // namespace cenlu
