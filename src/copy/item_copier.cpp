#include "copy/item_copier.h"

#include "copy/item_properties.h"
#include "copy/marketplace.h"
#include "core/output_target.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "core/picture_selection.h"
#include "media/mobile_description.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <cstdio>

namespace cenlu {

namespace {

// Keeps the marketplace from ever seeing the description as too short.
constexpr const char* kDescriptionTail =
    "<P><FONT color=#ffffff>这段代码是防止出现【描述不能少于0大于25000字符】的--岑鹭</FONT></P>";

// The name becomes a file and a folder name next to each other in F.
bool IsPackageFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (std::size_t pos = 0; pos < name.size(); pos += CharLength(name, pos)) {
    const char c = name[pos];
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

class LineFile {
 public:
  ~LineFile() { Close(); }
  bool Create(const std::string& path) {
    file_ = OpenFile(path, "wb");
    return file_ != nullptr;
  }
  void Append(const std::string& text) {
    if (!file_) return;
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
  }
  void Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
  }

 private:
  std::FILE* file_ = nullptr;
};

std::string LocaliseForCopy(const std::string& description, bool generateMobile,
                            const std::string& webFolder, const std::string& wapFolder,
                            const ProcessOptions& options, JobReporter& reporter);

}  // namespace

std::string FailureListPath(const std::string& packageName) {
  return WithTrailingBackslash(ProgramFolder()) + "CSV[" + packageName + "]采集失败的宝贝链接.txt";
}

ItemCopier::ItemCopier(std::string linksText, ProcessOptions options, JobReporter& reporter,
                       Verifier& verifier, CopySettings settings)
    : linksText_(std::move(linksText)),
      options_(std::move(options)),
      reporter_(reporter),
      verifier_(verifier),
      settings_(settings) {}

std::optional<RowValues> ItemCopier::copiedRowValues(const std::string& link,
                                                     const std::string& webFolder,
                                                     const std::string& wapFolder,
                                                     bool generateMobile) {
  CopiedItem item;
  const std::string id = TextBetween(link + "&", "id=", "&");
  if (parseItemPage(link, id, options_.copyDiscountPrice, item, settings_.page) !=
      PageOutcome::kCopied)
    return std::nullopt;
  const ResolvedProperties properties = ResolveProperties(item.pageText, item.cid, &reporter_);
  std::string description =
      LocaliseForCopy(item.description, generateMobile, webFolder, wapFolder, options_, reporter_);
  description += kDescriptionTail;

  RowValues values;
  auto set = [&values](const char* column, std::string value) {
    const int index = ColumnIndex(column);
    if (index >= 0) values[index] = std::move(value);
  };
  set("title", item.title);
  set("cid", item.cid);
  set("location_state", "北京");
  set("location_city", "北京");
  set("price", item.price);
  set("num", item.num);
  set("approve_status", "2");
  set("description", description);
  set("cateProps", properties.cateProps + item.skuValues);
  set("picture", std::string(kMarkerEntry));
  set("skuProps", item.skuProps);
  set("inputPids", properties.inputPids);
  set("inputValues", properties.inputValues);
  set("outer_id", item.itemId);
  set("propAlias", item.propAlias);
  set("subtitle", item.subtitle);
  if (item.cid == kCondomCategory) {
    set("qualification", EncodeQualification(QualificationTemplate()));
    set("add_qualification", "1");
  }
  return values;
}

std::string ItemCopier::buildCopiedRow(const std::string& link, const std::string& webFolder,
                                       const std::string& wapFolder, bool generateMobile) {
  auto values = copiedRowValues(link, webFolder, wapFolder, generateMobile);
  return values ? BuildRow(*values) : std::string();
}

CopyResult ItemCopier::run() {
  finishedReported_ = false;
  CopyResult result = runInner();
  if (!finishedReported_) reporter_.Finished();
  return result;
}

CopyResult ItemCopier::runInner() {
  CopyResult result;
  const std::string name = options_.packageName;
  if (!IsPackageFileName(name)) {
    reporter_.Message("提示", "亲，数据包名称不能为空，也不能包含 / 或 \\ 哦，么么哒");
    result.outcome = CopyResult::kBadName;
    return result;
  }

  CollectedLinks links = collectLinks(linksText_, name, reporter_, verifier_, settings_.collect);
  result.linkListPath = links.linkListPath;
  result.itemsFound = static_cast<long>(links.ids.size());
  if (links.outcome == CollectedLinks::kNoItems) {
    result.outcome = CopyResult::kNoItems;
    return result;
  }
  if (links.outcome == CollectedLinks::kCancelled) {
    result.outcome = CopyResult::kCancelled;
    return result;
  }

  const OutputPaths paths = PrepareOutputPackage(options_.outputFolder, name);
  const std::string& workFolder = paths.workFolder;
  result.csvPath = paths.csvPath;

  PackageWriter writer;
  if (!writer.Open(result.csvPath) || !writer.WriteHeader()) {
    reporter_.Message("提示", "亲，数据包文件无法写入：" + result.csvPath);
    result.outcome = CopyResult::kCannotWrite;
    return result;
  }
  result.failureListPath = FailureListPath(name);
  LineFile failures;
  if (!failures.Create(result.failureListPath)) {
    writer.Close();
    reporter_.Message("提示", "亲，采集失败列表文件无法写入：" + result.failureListPath);
    result.outcome = CopyResult::kCannotWrite;
    return result;
  }

  const long n = static_cast<long>(links.ids.size());
  for (long i = 1; i <= n; ++i) {
    reporter_.Status("正在采集并处理宝贝 " + std::to_string(i) + "/" + std::to_string(n) + " (" +
                     result.csvPath + ")");
    reporter_.Progress(i - 1, n);
    const std::string itemFolder = WithTrailingBackslash(workFolder + std::to_string(i));
    const std::string webFolder = WithTrailingBackslash(itemFolder + "web");
    const std::string wapFolder = WithTrailingBackslash(itemFolder + "wap");
    CreateFolderPath(webFolder);
    CreateFolderPath(wapFolder);
    const std::string link = ItemLinkPrefix() + links.ids[i - 1];
    const std::string row = buildCopiedRow(link, webFolder, wapFolder, options_.generateMobile);
    if (!row.empty() && writer.AppendRow(row, "\r\n")) {
      ++result.rowsWritten;
    } else {
      failures.Append(link + "\r\n");
      ++result.itemsFailed;
    }
  }
  reporter_.Progress(n, n);
  writer.Close();
  failures.Close();
  reporter_.Status("处理完成 点击复制(" + result.csvPath + ")");
  reporter_.Finished();
  finishedReported_ = true;
  CompletionNotice(reporter_, result.csvPath, RowStep::kStep1, "");
  result.outcome = CopyResult::kFinished;
  return result;
}

CopyResult RunCopyJob(const std::string& linksText, const ProcessOptions& options,
                      JobReporter& reporter, Verifier& verifier) {
  ItemCopier copier(linksText, options, reporter, verifier);
  return copier.run();
}

namespace {

std::string LocaliseForCopy(const std::string& description, bool generateMobile,
                            const std::string& webFolder, const std::string& wapFolder,
                            const ProcessOptions& options, JobReporter& reporter) {
  NthPictureOption nth;
  nth.on = options.useNthDescriptionPicture;
  nth.n = options.nthDescriptionPicture;
  return LocaliseCopiedDescription(description, generateMobile, webFolder, wapFolder, nth,
                                   &reporter);
}

}  // namespace

}  // namespace cenlu
