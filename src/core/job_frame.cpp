#include "core/job_frame.h"

#include "core/package_processor.h"
#include "platform/config.h"
#include "platform/files.h"
#include "text/encoding.h"

#include <thread>

namespace cenlu {

// A package that cannot be written (read-only folder, full disk) is reported, never lost
// in silence; the rows written so far stay readable.
const char kWriteFailedMessage[] =
    "亲，数据包写入失败了哦，请检查保存文件夹是否可以写入、磁盘是否已满！";

// The rows written before the error stay readable under the package's name.
const char kJobFailedMessage[] =
    "亲，处理出错中断了哦，已经写入的宝贝仍然可以导入，请重新开始处理！(么么哒~~~)";

class OrderedReports::Channel : public JobReporter {
 public:
  Channel(OrderedReports& reports, long seq) : reports_(reports), seq_(seq) {}
  void Status(const std::string& text) override {
    reports_.Deliver(seq_, [text](JobReporter& r) { r.Status(text); });
  }
  void Message(const std::string& title, const std::string& text) override {
    reports_.Deliver(seq_, [title, text](JobReporter& r) { r.Message(title, text); });
  }
  void Progress(long done, long total) override {
    reports_.Deliver(seq_, [done, total](JobReporter& r) { r.Progress(done, total); });
  }
  void RowStarted(long row, long total, const std::string& text) override {
    reports_.Deliver(seq_, [row, total, text](JobReporter& r) { r.RowStarted(row, total, text); });
  }
  void SetClipboard(const std::string& text) override {
    reports_.Deliver(seq_, [text](JobReporter& r) { r.SetClipboard(text); });
  }
  void RowRecorded(const RowRecord& record) override {
    reports_.Deliver(seq_, [record](JobReporter& r) { r.RowRecorded(record); });
  }
  // A question cannot wait for earlier rows: the row needs its answer now. Every other
  // report waits behind it, so one question is on screen at a time.
  bool Question(const std::string& title, const std::string& text) override {
    std::lock_guard lock(reports_.mutex_);
    return reports_.target_.Question(title, text);
  }

 private:
  OrderedReports& reports_;
  long seq_;
};

OrderedReports::OrderedReports(JobReporter& target) : target_(target) {}
OrderedReports::~OrderedReports() = default;

JobReporter& OrderedReports::Open(long& seq) {
  std::lock_guard lock(mutex_);
  seq = next_++;
  auto& channel = channels_[seq];
  channel = std::make_unique<Channel>(*this, seq);
  return *channel;
}

void OrderedReports::Deliver(long seq, std::function<void(JobReporter&)> call) {
  std::lock_guard lock(mutex_);
  if (seq == head_)
    call(target_);
  else
    waiting_[seq].push_back(std::move(call));
}

void OrderedReports::Close(long seq) {
  std::lock_guard lock(mutex_);
  if (seq != head_) return;  // rows are closed in reading order
  channels_.erase(seq);
  waiting_.erase(seq);
  head_ = seq + 1;
  auto it = waiting_.find(head_);
  if (it == waiting_.end()) return;
  for (auto& call : it->second) call(target_);
  waiting_.erase(it);
}

JobFrame::~JobFrame() { End(); }

bool JobFrame::OpenPackage(const std::string& outputFolder, const std::string& name,
                           bool generatedName) {
  bool taken = false;
  const std::string claimed = ClaimPackageName(outputFolder, name, generatedName, &taken);
  if (claimed.empty()) {
    if (taken && !generatedName) {
      result_.outcome = JobOutcome::kNameTaken;
      reporter_.Status(NameTakenMessage(name));
      reporter_.Message("提示", NameTakenMessage(name));
    } else {
      WriteFailed();
    }
    return false;
  }
  bool prepared = false;
  paths_ = PrepareOutputPackage(outputFolder, claimed, &prepared);
  result_.csvPath = paths_.csvPath;
  if (prepared && writer_.Open(paths_.csvPath) && writer_.WriteHeader()) return true;
  WriteFailed();
  return false;
}

bool JobFrame::MakeRowFolders(long i, RowFolders& folders) const {
  folders.row = WithTrailingBackslash(paths_.workFolder + std::to_string(i));
  folders.web = WithTrailingBackslash(folders.row + "web");
  folders.wap = WithTrailingBackslash(folders.row + "wap");
  for (const std::string* folder : {&folders.row, &folders.web, &folders.wap}) {
    // A refusal shows only in the folder's absence: the rows after it would lose every
    // picture without a word.
    if (CreateFolderPath(*folder) < 0 || !FolderExists(*folder)) return false;
  }
  return true;
}

bool JobFrame::AppendRow(std::string_view row, std::string_view separator) {
  if (!writer_.AppendRow(row, separator)) return false;
  ++result_.rowsWritten;
  return true;
}

void JobFrame::WriteFailed() {
  result_.outcome = JobOutcome::kCannotWrite;
  CloseWriter();
  reporter_.Status(kWriteFailedMessage);
  reporter_.Message("提示", kWriteFailedMessage);
}

void JobFrame::Failed(const std::string& reason) {
  if (result_.outcome == JobOutcome::kCannotWrite) return;  // already reported
  result_.outcome = JobOutcome::kFailed;
  CloseWriter();
  std::string text = kJobFailedMessage;
  if (!reason.empty()) text += "（" + reason + "）";
  reporter_.Failed(text, reason);
  reporter_.Message("提示", text);
}

void JobFrame::Stopped() {
  result_.outcome = JobOutcome::kStopped;
  CloseWriter();
  if (result_.outcome != JobOutcome::kStopped) return;  // the naming failed, reported
  reporter_.Stopped("处理已停止，已写入" + std::to_string(result_.rowsWritten) + "个宝贝(" +
                        result_.csvPath + ")",
                    result_.csvPath, result_.rowsWritten);
}

void JobFrame::End() {
  if (ended_) return;
  ended_ = true;
  CloseWriter();
  reporter_.Finished();
}

void JobFrame::CloseWriter() {
  // The rows written so far get the package's name on every end: finished, stopped or
  // failed. A package that cannot be named is a write failure, never a success.
  const std::string temporary = writer_.temporaryPath();
  if (!temporary.empty() && !writer_.Close() && result_.outcome != JobOutcome::kCannotWrite) {
    result_.outcome = JobOutcome::kCannotWrite;
    reporter_.Status(kWriteFailedMessage);
    reporter_.Message("提示", kWriteFailedMessage);
  }
  CloseReport();
}

namespace {
// Said in the status when the report cannot be written; the package is not touched by it.
const char kReportFailedMessage[] = "亲，运行报告写入失败了哦，数据包不受影响！";
}  // namespace

void JobFrame::StartReport(const RunFacts& facts) {
  if (!facts.options.writeReport || paths_.csvPath.empty()) return;
  if (!report_.Begin(paths_.csvPath, facts)) reporter_.Status(kReportFailedMessage);
}

void JobFrame::CloseReport() {
  if (!report_.open()) return;
  const char* end = "处理完成";
  switch (result_.outcome) {
    case JobOutcome::kFinished:
      break;
    case JobOutcome::kStopped:
      end = "处理已停止，报告只含已写入的宝贝";
      break;
    case JobOutcome::kCannotWrite:
      end = "数据包写入失败，处理中断";
      break;
    default:
      end = "处理出错中断，报告只含已写入的宝贝";
      break;
  }
  if (!report_.End(end)) {
    reporter_.Status(kReportFailedMessage);
    return;
  }
  result_.reportPath = report_.path();
  result_.reportSummary = report_.Summary();
}

std::string ReportSummaryLine(const JobResult& result) {
  if (result.reportPath.empty()) return {};
  return result.reportSummary + "，详见报告：" + result.reportPath;
}

void JobFrame::Complete(RowStep firstStep, const std::string& firstApproveStatus) {
  result_.outcome = JobOutcome::kFinished;
  CloseWriter();
  if (result_.outcome != JobOutcome::kFinished) {
    End();
    return;
  }
  result_.firstStep = firstStep;
  End();
  reporter_.Completed("处理完成 点击复制(" + result_.csvPath + ")", result_.csvPath);
  CompletionNotice(reporter_, result_.csvPath, firstStep, firstApproveStatus);
}

int CoreCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int(n);
}

int ConfiguredRowJobs(const Config& config, std::string* warning) {
  std::vector<std::string> warnings;
  const int n = config.WholeNumber(kRowJobsSetting, &warnings);
  if (warning && !warnings.empty()) *warning = warnings.front();
  return n == 0 ? CoreCount() : n;  // 0 asks for one per core
}

}  // namespace cenlu
