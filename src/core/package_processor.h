#pragma once
#include "core/job_frame.h"
#include "core/process_options.h"

#include <atomic>
#include <stop_token>
#include <string>
#include <utility>

namespace cenlu {

class JobReporter;

// Decides the step of a row from its 数字ID text and picture field.
RowStep DecideRowStep(const std::string& numberId, const std::string& pictureField);

// Puts the output path on the clipboard and shows the instructions for the step.
void CompletionNotice(JobReporter& reporter, const std::string& csvPath, RowStep firstStep,
                      const std::string& firstApproveStatus);
// The text of the completion notice (lines joined by CR LF CR LF), "" for step 0.
std::string CompletionNoticeText(RowStep step, const std::string& firstApproveStatus);

using ProcessResult = JobResult;

// How a run is carried out; the output does not depend on it.
struct RunSettings {
  int jobs = 1;            // rows worked on at the same time
  std::stop_token stop{};  // the job's stop (closing, Ctrl+C): ends it at once
};

// Turns one input package into a new one. Runs on the calling (worker) thread, with
// `settings.jobs` row workers beside it, and talks to the person only through the reporter.
class PackageProcessor {
 public:
  PackageProcessor(std::string inputCsv, ProcessOptions options, JobReporter& reporter,
                   RunSettings settings = {})
      : input_(std::move(inputCsv)),
        options_(std::move(options)),
        reporter_(reporter),
        settings_(std::move(settings)) {}
  [[nodiscard]] ProcessResult Run();

 private:
  void RunIn(JobFrame& frame, ProcessResult& result);
  std::string input_;
  ProcessOptions options_;
  JobReporter& reporter_;
  RunSettings settings_;
};

}  // namespace cenlu
