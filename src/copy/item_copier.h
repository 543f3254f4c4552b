#pragma once
// Copy mode: from pasted Taobao links to a new data package, already prepared for the first
// pass (main pictures inside the description, the marker picture as the only main picture).

#include "copy/item_page_parser.h"
#include "copy/item_properties.h"
#include "copy/link_collection.h"
#include "copy/verification_gate.h"
#include "core/field_rules.h"
#include "core/job_frame.h"
#include "core/job_preparation.h"
#include "core/process_options.h"

#include <atomic>
#include <optional>
#include <stop_token>
#include <string>

namespace cenlu {

class JobReporter;

struct CopyResult : JobResult {
  std::string linkListPath;
  std::string failureListPath;
  long itemsFound = 0;
  long itemsFailed = 0;
};

struct CopySettings {
  CollectSettings collect;
  PageFetchSettings page;
  int parallelItems = 1;   // items fetched at the same time
  std::stop_token stop{};  // the job's stop (closing, Ctrl+C): ends it at once
};

class ItemCopier {
 public:
  ItemCopier(std::string linksText, ProcessOptions options, JobReporter& reporter,
             Verifier& verifier, CopySettings settings = {});
  // The whole run on the calling (worker) thread and `settings.parallelItems` item workers;
  // ends with reporter.Finished() on every path; an exception inside ends it as kFailed.
  [[nodiscard]] CopyResult run();

  // One item: the row text, or "" when the item cannot be copied.
  std::string buildCopiedRow(const std::string& link, const std::string& webFolder,
                             const std::string& wapFolder, bool generateMobile);
  // The column values behind buildCopiedRow; nothing when the item cannot be copied.
  std::optional<RowValues> copiedRowValues(const std::string& link, const std::string& webFolder,
                                           const std::string& wapFolder, bool generateMobile);

 private:
  void RunIn(JobFrame& frame, CopyResult& result);
  // With `record`, the item's title, price, pictures and failure are noted for the report.
  std::optional<RowValues> RowValuesOf(const std::string& link, const std::string& webFolder,
                                       const std::string& wapFolder, bool generateMobile,
                                       JobReporter& reporter, RowRecord* record = nullptr);

  std::string linksText_;
  ProcessOptions options_;
  JobReporter& reporter_;
  Verifier& verifier_;
  CopySettings settings_;
  VerificationGate gate_{verifier_};
  CategoryDictionaries dictionaries_;
};

// The failure list of a run: program folder + "CSV[" + name + "]采集失败的宝贝链接.txt".
std::string FailureListPath(const std::string& packageName);

// The entry point of the front ends.
CopyResult RunCopyJob(const std::string& linksText, const ProcessOptions& options,
                      JobReporter& reporter, Verifier& verifier, CopySettings settings = {});

}  // namespace cenlu
