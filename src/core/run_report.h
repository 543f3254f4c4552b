#pragma once
// The run report: a self-contained HTML page in Chinese beside the package (F/N.报告.html)
// that shows the seller, row by row, every picture kept, dropped or left remote and why, the
// choices of each step and the rows with problems first. It is made from the job's typed
// events (RowRecorded) by one collector that forwards every event to the front end, and it is
// streamed to disk in row order: only the problem rows' short entries stay in memory.

#include "core/process_options.h"
#include "media/picture_notes.h"
#include "platform/job_reporter.h"
#include "platform/staged_file.h"

#include <mutex>
#include <string>
#include <vector>

namespace cenlu {

// Why a copied item was not copied.
enum class ItemFailure {
  kNone,
  kOffShelf,    // the item is off the shelf
  kNoItemPage,  // no answer held the item (no such item, an error or a verification refused)
  kTooComplex,  // the page or its description was too complex to search
};

// A written row (or item), as the run report shows it.
struct RowRecord {
  long number = 0;  // from 1
  RowStep step = RowStep::kNone;
  std::string title;
  std::string link;   // copy mode: the item's link
  std::string price;  // copy mode
  ItemFailure failure = ItemFailure::kNone;
  bool textTooComplex = false;  // processing: the row was written as read
  PictureNotes notes;
};

// The run, as the top of the report shows it.
struct RunFacts {
  bool copyMode = false;
  std::string input;  // the package read, or the number of links in copy mode
  ProcessOptions options;
  int workers = 1;
};

// F/N.csv -> F/N.报告.html: beside the package, outside the picture folders the client
// uploads, and never taken for a package.
std::string ReportPathOf(const std::string& csvPath);

// The seller's words for why a picture is missing (HTTP status, time-out, ...).
std::string PictureProblemText(PictureProblem problem, long httpStatus);

class RunReport : public JobReporter {
 public:
  explicit RunReport(JobReporter& target) : target_(target) {}
  ~RunReport() override;
  RunReport(const RunReport&) = delete;
  RunReport& operator=(const RunReport&) = delete;

  // Starts the report for the package `csvPath` under a temporary name; false when it cannot
  // be written (the job goes on without it).
  [[nodiscard]] bool Begin(const std::string& csvPath, const RunFacts& facts);
  bool open() const;
  // Writes the problem list, the run's facts and counts, and gives the file its name. `end`
  // says how the run ended. False when the report could not be written whole (nothing is
  // left under its name then).
  [[nodiscard]] bool End(const std::string& end);
  // The report's path (after End).
  const std::string& path() const { return path_; }
  // "3 张图片下载失败，12 个宝贝正常" (after End).
  std::string Summary() const;

  // Every event goes on to the front end's reporter; RowRecorded is written first.
  void Status(const std::string& text) override { target_.Status(text); }
  void Message(const std::string& title, const std::string& text) override {
    target_.Message(title, text);
  }
  bool Question(const std::string& title, const std::string& text) override {
    return target_.Question(title, text);
  }
  void SetClipboard(const std::string& text) override { target_.SetClipboard(text); }
  void Progress(long done, long total) override { target_.Progress(done, total); }
  void RowStarted(long row, long total, const std::string& text) override {
    target_.RowStarted(row, total, text);
  }
  void Completed(const std::string& text, const std::string& csvPath) override {
    target_.Completed(text, csvPath);
  }
  void Stopped(const std::string& text, const std::string& csvPath, long rowsWritten) override {
    target_.Stopped(text, csvPath, rowsWritten);
  }
  void Failed(const std::string& text, const std::string& reason) override {
    target_.Failed(text, reason);
  }
  void Finished() override { target_.Finished(); }
  void RowRecorded(const RowRecord& record) override;

 private:
  struct Problem {
    long number;
    std::string title;    // cut short
    std::string reasons;  // escaped HTML
  };
  struct Counts {
    long rows = 0, steps[4] = {0, 0, 0, 0}, saved = 0, dropped = 0, keptRemote = 0, slices = 0,
         failedPictures = 0, failedItems = 0, problemRows = 0;
  };

  JobReporter& target_;
  mutable std::mutex mutex_;
  StagedFile file_;
  bool writeFailed_ = false;
  std::string folder_;  // F with a separator: pictures are linked relative to it
  std::string path_;
  std::string csvPath_;
  RunFacts facts_;
  std::string started_;
  Counts counts_;
  std::vector<Problem> problems_;
  std::string buffer_;  // one row's section, reused
};

}  // namespace cenlu
