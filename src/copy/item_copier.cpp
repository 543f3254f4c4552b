/*
 * Turns a list of links into package rows and a list of the links that could not be copied. A run
 * checks the package name, collects the links, opens the package and the failure list, and then
 * passes each item through three stages: read numbers it and makes its folders, work fetches it
 * and builds its row, write stores the row or a failure line. RowValuesOf does the work for one
 * item, both in a run and for the single-item calls. The workers share the options, the page
 * settings with their gate, and the category dictionaries, while each item carries its own
 * reporter and record.
 */
#include "copy/item_copier.h"

#include "copy/item_properties.h"
#include "copy/marketplace.h"
#include "copy/row_safety.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "core/picture_selection.h"
#include "media/description_markup.h"
#include "media/mobile_description.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/job_stop.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <cstdio>

namespace cenlu {

namespace {

// The name becomes a file and a folder name next to each other in F.
bool IsPackageFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Steps by whole characters, so a later byte of a multi-byte character that happens to equal
  // '\\' is not taken for a separator.
  for (std::size_t pos = 0; pos < name.size(); pos += CharLength(name, pos)) {
    const char c = name[pos];
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

// Owns the open file: the destructor closes it when a run returns early, and Close clears the
// pointer so that it is not closed twice.
class LineFile {
 public:
  ~LineFile() {
    if (file_) std::fclose(file_);
  }
  bool Create(const std::string& path) {
    file_ = OpenFile(path, "wb");
    return file_ != nullptr;
  }
  // False when the line did not reach the file: the list is the seller's only record of the
  // items to copy again.
  [[nodiscard]] bool Append(const std::string& text) {
    if (!file_) return false;
    // Flushing after each line hands it to the system at once, so the lines so far survive if the
    // program ends abruptly.
    return std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
           std::fflush(file_) == 0;
  }
  [[nodiscard]] bool Close() {
    if (!file_) return true;
    // fclose can still report a failed write. The stream is gone even then, so the pointer is
    // cleared in both cases.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return closed;
  }

 private:
  std::FILE* file_ = nullptr;
};

// Declared here for RowValuesOf and defined at the end of the file; the unnamed namespaces of one
// file are the same namespace.
std::string LocaliseForCopy(const std::string& description, bool generateMobile,
                            const std::string& webFolder, const std::string& wapFolder,
                            const ProcessOptions& options, JobReporter& reporter,
                            PictureNotes* notes);

}  // namespace

std::string FailureListPath(const std::string& packageName) {
  return WithTrailingBackslash(ProgramFolder()) +
         SafeFileName("CSV[" + packageName + "]采集失败的宝贝链接.txt");
}

ItemCopier::ItemCopier(std::string linksText, ProcessOptions options, JobReporter& reporter,
                       Verifier& verifier, CopySettings settings)
    : linksText_(std::move(linksText)),
      options_(std::move(options)),
      reporter_(reporter),
      verifier_(verifier),
      settings_(std::move(settings)) {
  // Replaces any gate the caller put in the settings. The pointer leads into this object, so these
  // settings must not be used after the copier is gone.
  settings_.page.gate = &gate_;
}

// Passes no record and reports to the job's own reporter. TextTooComplex is caught only in the
// work stage of a run, so from here it reaches the caller.
std::optional<RowValues> ItemCopier::copiedRowValues(const std::string& link,
                                                     const std::string& webFolder,
                                                     const std::string& wapFolder,
                                                     bool generateMobile) {
  return RowValuesOf(link, webFolder, wapFolder, generateMobile, reporter_);
}

// Runs on several workers at once when parallelItems is above 1, so whatever belongs to one item
// has to stay in locals, `reporter` and `record`. An item without a usable page returns before the
// picture folders are used.
std::optional<RowValues> ItemCopier::RowValuesOf(const std::string& link,
                                                 const std::string& webFolder,
                                                 const std::string& wapFolder, bool generateMobile,
                                                 JobReporter& reporter, RowRecord* record) {
  CopiedItem item;
  // The added "&" closes an id that stands last in the link: "?id=123" is searched as "?id=123&"
  // and gives "123".
  const std::string id = TextBetween(link + "&", "id=", "&");
  const PageOutcome outcome =
      parseItemPage(link, id, options_.copyDiscountPrice, item, settings_.page);
  if (outcome != PageOutcome::kCopied) {
    if (record)
      record->failure =
          outcome == PageOutcome::kOffShelf ? ItemFailure::kOffShelf : ItemFailure::kNoItemPage;
    return std::nullopt;
  }
  if (record) {
    // Noted before the properties and the description are worked on, so the report still has title
    // and price when one of those steps throws.
    record->title = item.title;
    record->price = item.price;
  }
  const ResolvedProperties properties =
      ResolveWithDictionary(item.pageText, dictionaries_.Load(item.cid, &reporter));
  std::string description = LocaliseForCopy(item.description, generateMobile, webFolder, wapFolder,
                                            options_, reporter, record ? &record->notes : nullptr);
  // Added after the localising step, which therefore does not see the filler.
  description += kDescriptionFiller;

  RowValues values;
  auto set = [&values](const char* column, std::string value) {
    // A column name that ColumnIndex does not know is skipped without a message, so a misspelt
    // name here would just lose its value.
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
  // Has to follow the last set(): a value stored after it would miss the treatment.
  MakeRowSafe(values);
  return values;
}

std::string ItemCopier::buildCopiedRow(const std::string& link, const std::string& webFolder,
                                       const std::string& wapFolder, bool generateMobile) {
  auto values = copiedRowValues(link, webFolder, wapFolder, generateMobile);
  return values ? BuildRow(*values) : std::string();
}

namespace {

// One item on its way through a run: read in link order, fetched by any worker, written in
// link order.
struct CopyItem {
  long seq = 0;  // for the ordered reports
  // The row's own reporter, handed out by the frame in the read stage and last used just before
  // CloseRow.
  JobReporter* reporter = nullptr;
  // False makes the work stage skip the item and the write stage end the run.
  bool foldersMade = false;
  RowFolders folders;
  std::string link;
  std::string row;  // "" when the item cannot be copied
  RowRecord record;
  // The page or its description was too complex to search: nothing of the item is written
  // but its failure line, which says so.
  bool tooComplex = false;
};

// After the link in the failure list (a TAB before it, so the list still reads as links).
constexpr std::string_view kTooComplexNote = "内容太复杂，无法查找，没有采集";

std::string TooComplexStatus(const std::string& link) {
  return "亲，宝贝 " + link + " 的内容太复杂了，无法查找，没有采集，已记入采集失败列表哦！";
}

}  // namespace

CopyResult ItemCopier::run() {
  JobStopScope stopScope(settings_.stop);  // every wait of the job, collection included
  CopyResult result;
  JobFrame frame(reporter_, result);
  frame.Guarded([&] { RunIn(frame, result); });
  return result;
}

// Each early return either sets result.outcome first or follows a frame call that failed, where
// the outcome is left to the frame. Only the last line completes the run.
void ItemCopier::RunIn(JobFrame& frame, CopyResult& result) {
  const std::string name = options_.packageName;
  if (!IsPackageFileName(name)) {
    reporter_.Message("提示", "亲，数据包名称不能为空，也不能包含 / 或 \\ 哦，么么哒");
    result.outcome = CopyResult::kBadName;
    return;
  }

  CollectedLinks links = collectLinks(linksText_, name, reporter_, verifier_, settings_.collect);
  result.linkListPath = links.linkListPath;
  result.itemsFound = static_cast<long>(links.ids.size());
  // Asked before links.outcome is looked at, so a stop during the collection is reported as
  // kStopped and not as a cancelled or empty list.
  if (JobStopRequested()) {
    result.outcome = CopyResult::kStopped;
    return;
  }
  switch (links.outcome) {
    case CollectedLinks::kContinue:
      break;
    case CollectedLinks::kCancelled:
      result.outcome = CopyResult::kCancelled;
      return;
    case CollectedLinks::kNoItems:
      result.outcome = CopyResult::kNoItems;
      return;
    case CollectedLinks::kCannotWrite:
      result.outcome = CopyResult::kCannotWrite;
      return;
  }

  if (!frame.OpenPackage(options_.outputFolder, name, options_.packageNameGenerated)) return;
  frame.StartReport({.copyMode = true,
                     .input = std::to_string(links.ids.size()),
                     .options = options_,
                     .workers = settings_.parallelItems});
  result.failureListPath = FailureListPath(name);
  LineFile failures;
  // "wb" empties an earlier list of the same name, so this waits until the package has been
  // opened.
  if (!failures.Create(result.failureListPath)) {
    result.outcome = CopyResult::kCannotWrite;
    reporter_.Message("提示", "亲，采集失败列表文件无法写入：" + result.failureListPath);
    return;
  }

  const long n = static_cast<long>(links.ids.size());
  const std::string prefix = ItemLinkPrefix();
  // `next` and `folderFailed` have no lock: only the read stage touches them, and it takes the
  // items in link order.
  long next = 1;
  bool folderFailed = false;
  OrderedStages<CopyItem> stages;
  stages.read = [&](CopyItem& item) {
    if (next > n || folderFailed) return false;
    const long i = next++;
    item.reporter = &frame.OpenRow(item.seq);
    item.reporter->RowStarted(i, n,
                              "正在采集并处理宝贝 " + std::to_string(i) + "/" + std::to_string(n) +
                                  " (" + result.csvPath + ")");
    // Counts the items before this one: the first of five reports 0 of 5, and 5 of 5 comes only
    // after RunRows has succeeded.
    item.reporter->Progress(i - 1, n);
    item.foldersMade = frame.MakeRowFolders(i, item.folders);
    folderFailed = !item.foldersMade;  // the run ends there: nothing after it is read
    item.link = prefix + links.ids[i - 1];
    item.record.number = i;
    item.record.step = RowStep::kStep1;
    item.record.link = item.link;
    // True even when the folders could not be made: the item still has to reach the write stage,
    // which ends the run in its turn, after the rows before it.
    return true;
  };
  // May run for several items at the same time and changes only its own item. An item without
  // values keeps an empty row, which the write stage takes as a failure.
  stages.work = [&](CopyItem& item) {
    if (!item.foldersMade) return;
    // Only TextTooComplex is turned into a failed item, after which the run goes on; any other
    // exception leaves the stage.
    try {
      auto values = RowValuesOf(item.link, item.folders.web, item.folders.wap,
                                options_.generateMobile, *item.reporter, &item.record);
      if (values) item.row = BuildRow(*values);
    } catch (const TextTooComplex&) {
      item.tooComplex = true;
      item.record.failure = ItemFailure::kTooComplex;
      item.record.notes = {};  // nothing of the item is written
      item.reporter->Status(TooComplexStatus(item.link));
    }
  };
  // Takes the items in link order, so rows and failure lines follow the list whichever worker
  // finished first. Returning false ends the run.
  stages.write = [&](CopyItem& item) {
    if (!item.foldersMade) {
      frame.WriteFailed();
      return false;
    }
    if (item.row.empty()) {
      // A plain failure is written as the link alone, a too complex one as link, TAB and note.
      const std::string note = item.tooComplex ? "\t" + std::string(kTooComplexNote) : "";
      if (!failures.Append(item.link + note + "\r\n")) {
        frame.WriteFailed();
        return false;
      }
      // Counted only once the line is in the list, so the number never exceeds the lines written.
      ++result.itemsFailed;
      // Whatever the item fetched before it failed is not in the package.
      if (item.record.failure == ItemFailure::kNone) item.record.failure = ItemFailure::kNoItemPage;
    } else if (!frame.AppendRow(item.row, "\r\n")) {
      frame.WriteFailed();
      return false;
    }
    // Goes through the row's own reporter and so must come before CloseRow.
    item.reporter->RowRecorded(item.record);
    frame.CloseRow(item.seq);
    return true;
  };
  if (!frame.RunRows(settings_.parallelItems, stages, settings_.stop)) return;
  reporter_.Progress(n, n);
  // Checked before Complete, so a list that could not be written to the end makes the run fail
  // instead of finishing as a success.
  if (!failures.Close()) {
    frame.WriteFailed();
    return;
  }
  frame.Complete(RowStep::kStep1, "");
}

CopyResult RunCopyJob(const std::string& linksText, const ProcessOptions& options,
                      JobReporter& reporter, Verifier& verifier, CopySettings settings) {
  // The copier lives for this one job, so its gate and dictionaries start fresh each time.
  ItemCopier copier(linksText, options, reporter, verifier, std::move(settings));
  return copier.run();
}

namespace {

// Hands on just the two options about the nth picture. `notes` is null when the row is built
// outside a run.
std::string LocaliseForCopy(const std::string& description, bool generateMobile,
                            const std::string& webFolder, const std::string& wapFolder,
                            const ProcessOptions& options, JobReporter& reporter,
                            PictureNotes* notes) {
  NthPictureOption nth;
  nth.on = options.useNthDescriptionPicture;
  nth.n = options.nthDescriptionPicture;
  return LocaliseCopiedDescription(description, generateMobile, webFolder, wapFolder, nth,
                                   &reporter, nullptr, notes);
}

}  // namespace

}  // namespace cenlu
