#pragma once
// The frame every job runs in, processing a package or copying items: output preparation,
// row folders, rows worked on by N threads and written in input order, progress, write
// failures, and the end of the job reported to the person on every path.

#include "core/ordered_pipeline.h"
#include "core/output_target.h"
#include "core/package_format.h"
#include "core/process_options.h"
#include "core/run_report.h"
#include "platform/config.h"
#include "platform/job_reporter.h"

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class Config;

enum class JobOutcome {
  kFinished,
  kNotAPackage,  // the input could not be decoded as a package
  kNoItems,      // copy: no Taobao item or shop link gave an item
  kCancelled,    // copy: the person answered the question with Cancel
  kCannotWrite,  // the package (or a row folder) could not be written
  kBadName,      // copy: a package name that is no file name
  kStopped,      // the program is closing: the rows written so far stay readable
  kNameTaken,    // the typed package name was taken when the job claimed it
  kFailed,       // an error inside the program ended the job; the rows written stay readable
};

// What a job gives back to its front end.
struct JobResult {
  using enum JobOutcome;
  JobOutcome outcome = JobOutcome::kFinished;
  std::string csvPath;   // F/N.csv, once the package was prepared
  long rowsWritten = 0;  // rows appended to the package
  RowStep firstStep = RowStep::kNone;
  std::string reportPath;     // the run report, once written under its name
  std::string reportSummary;  // "3 张图片下载失败，12 个宝贝正常"
};

// What the front ends say after a run with a report: the summary and where the report is.
std::string ReportSummaryLine(const JobResult& result);

// The message of every write failure (status and message box).
extern const char kWriteFailedMessage[];
// The message of a job that an error inside the program ended (status and message box).
extern const char kJobFailedMessage[];

// F/N/images/i/ and its web/ and wap/ subfolders (each ends with a separator).
struct RowFolders {
  std::string row, web, wap;
};

// Rows worked on at the same time report in input order: the texts of a row wait until every
// earlier row has been written, then follow as they come. The person sees what a run of one
// row after the other shows, and the target reporter hears one caller at a time.
class OrderedReports {
 public:
  explicit OrderedReports(JobReporter& target);
  ~OrderedReports();
  // The reporter of the next row in reading order and its sequence number.
  JobReporter& Open(long& seq);
  // The row `seq` was written: the next row's texts go out.
  void Close(long seq);

 private:
  class Channel;
  void Deliver(long seq, std::function<void(JobReporter&)> call);

  JobReporter& target_;
  std::mutex mutex_;
  long head_ = 0;  // the oldest row not yet written
  long next_ = 0;  // the sequence number of the next row opened
  std::map<long, std::vector<std::function<void(JobReporter&)>>> waiting_;
  std::map<long, std::unique_ptr<Channel>> channels_;
};

class JobFrame {
 public:
  // `result` is the job's result, filled as the job goes.
  JobFrame(JobReporter& reporter, JobResult& result)
      : report_(reporter), reporter_(report_), result_(result) {}
  // Closes the package and tells the reporter that the job has ended, on every path.
  ~JobFrame();
  JobFrame(const JobFrame&) = delete;
  JobFrame& operator=(const JobFrame&) = delete;

  // Claims the name (see ClaimPackageName: a generated one gets a suffix when taken), then
  // F/N/images/, the marker picture and F/N.csv with its header, written under a temporary
  // name until the job ends. False, reported, when the name is taken or the package cannot
  // be written.
  [[nodiscard]] bool OpenPackage(const std::string& outputFolder, const std::string& name,
                                 bool generatedName = false);
  const OutputPaths& paths() const { return paths_; }
  // Starts the run report beside the package (after OpenPackage) unless the options turn it
  // off; rows recorded from now on are written into it. A report that cannot be written is
  // said in the status; the job goes on.
  void StartReport(const RunFacts& facts);

  // F/N/images/i/ with web/ and wap/; false when one of them cannot be made.
  [[nodiscard]] bool MakeRowFolders(long i, RowFolders& folders) const;

  // Appends separator + row and counts it; false when the write failed.
  [[nodiscard]] bool AppendRow(std::string_view row, std::string_view separator);
  // Reports the write failure (status and message box); the rows so far stay readable.
  void WriteFailed();

  // The reporter of the next row read, and its sequence number for CloseRow.
  JobReporter& OpenRow(long& seq) { return reports_.Open(seq); }
  void CloseRow(long seq) { reports_.Close(seq); }

  // Reads, works on and writes the rows with `workers` threads (see RunOrderedPipeline);
  // `stop` ends the run at once: the rows whose work was whole before it are written. With
  // `downloadAhead`, RowsAhead(workers) more rows have their downloads under way while
  // `workers` rows compute. False when the run ended early; a stop makes the outcome
  // kStopped, an exception of any stage kFailed (reported; the rows so far stay readable).
  template <typename Item>
  [[nodiscard]] bool RunRows(int workers, OrderedStages<Item> stages, const std::stop_token& stop,
                             bool downloadAhead = false) {
    stages.stop = stop;
    const int ahead = downloadAhead ? RowsAhead(workers) : 0;
    bool completed = false;
    if (!Guarded([&] {
          completed =
              RunOrderedPipeline(workers + ahead, RowWindow(workers + ahead), stages, workers);
        }))
      return false;
    if (!completed && stop.stop_requested() && result_.outcome == JobOutcome::kFinished) Stopped();
    return completed;
  }
  // The job was stopped: the rows so far get the package's name, and the person is told how
  // many were written and where.
  void Stopped();
  // Runs `body`; an exception inside ends the job as kFailed (reported with Failed) and
  // gives false.
  template <typename Body>
  bool Guarded(Body&& body) {
    try {
      body();
      return true;
    } catch (const std::exception& e) {
      Failed(e.what());
    } catch (...) {
      Failed("");
    }
    return false;
  }
  // Reports that an error inside the program ended the job (`reason`: its own words, may be
  // empty); the rows so far stay readable under the package's name.
  void Failed(const std::string& reason);

  // Closes the package and tells the reporter that the job has ended (once).
  void End();
  // The normal end: "处理完成 点击复制(F/N.csv)", the path on the clipboard and the
  // instructions of the first row's step.
  void Complete(RowStep firstStep, const std::string& firstApproveStatus);

  // Rows read ahead of the writer: enough to keep every worker busy behind one slow row.
  static std::size_t RowWindow(int workers) { return std::size_t(workers > 1 ? 4 * workers : 1); }
  // Rows downloading beside the computing ones: enough to keep the connections busy while
  // every core computes. One worker means one row at a time, downloads included.
  static int RowsAhead(int workers) { return workers > 1 ? workers + 2 : 0; }

 private:
  void CloseWriter();
  void CloseReport();

  RunReport report_;  // forwards every event to the front end's reporter
  JobReporter& reporter_;
  JobResult& result_;
  OutputPaths paths_;
  PackageWriter writer_;
  OrderedReports reports_{reporter_};
  bool ended_ = false;
};

// Row workers of a processing run: [processing] jobs of cenlu.ini; 0 or absent means one per
// core. A value that is no number or out of range gives the default and a warning text.
int ConfiguredRowJobs(const Config& config, std::string* warning = nullptr);
// One worker per core (at least 1).
int CoreCount();
inline constexpr int kMaxJobs = kRowJobsSetting.most;

}  // namespace cenlu
