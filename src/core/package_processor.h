#pragma once
#include "core/process_options.h"

#include <string>

namespace cenlu {

class JobReporter;

// Decides the step of a row from its 数字ID text and picture field.
RowStep DecideRowStep(const std::string& numberId, const std::string& pictureField);

// Puts the output path on the clipboard and shows the instructions for the step.
void CompletionNotice(JobReporter& reporter, const std::string& csvPath, RowStep firstStep,
                      const std::string& firstApproveStatus);
// The text of the completion notice (lines joined by CR LF CR LF), "" for step 0.
std::string CompletionNoticeText(RowStep step, const std::string& firstApproveStatus);

struct ProcessResult {
  enum Outcome { kFinished, kNotAPackage, kCannotWrite } outcome = kFinished;
  std::string csvPath;
  long rowsWritten = 0;
  RowStep firstStep = RowStep::kNone;
};

// Turns one input package into a new one. Runs on the calling (worker) thread and talks to
// the person only through the reporter.
class PackageProcessor {
 public:
  PackageProcessor(std::string inputCsv, ProcessOptions options, JobReporter& reporter)
      : input_(std::move(inputCsv)), options_(std::move(options)), reporter_(reporter) {}
  ProcessResult Run();

 private:
  std::string input_;
  ProcessOptions options_;
  JobReporter& reporter_;
};

}  // namespace cenlu
