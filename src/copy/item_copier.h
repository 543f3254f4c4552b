#pragma once
// Copy mode: from pasted Taobao links to a new data package, already prepared for the first
// pass (main pictures inside the description, the marker picture as the only main picture).

#include "copy/item_page_parser.h"
#include "copy/link_collection.h"
#include "core/field_rules.h"
#include "core/process_options.h"

#include <optional>
#include <string>

namespace cenlu {

class JobReporter;

struct CopyResult {
  enum Outcome {
    kFinished,
    kNoItems,      // no Taobao item or shop link gave an item
    kCancelled,    // the person answered the question with Cancel
    kCannotWrite,  // the package or the failure list could not be created
    kBadName,      // a package name that is no file name
  } outcome = kNoItems;
  std::string csvPath;
  std::string linkListPath;
  std::string failureListPath;
  long itemsFound = 0;
  long rowsWritten = 0;
  long itemsFailed = 0;
};

struct CopySettings {
  CollectSettings collect;
  PageFetchSettings page;
};

class ItemCopier {
 public:
  ItemCopier(std::string linksText, ProcessOptions options, JobReporter& reporter,
             Verifier& verifier, CopySettings settings = {});
  // The whole run on the calling (worker) thread; ends with reporter.Finished() on every path.
  CopyResult run();

  // One item: the row text, or "" when the item cannot be copied.
  std::string buildCopiedRow(const std::string& link, const std::string& webFolder,
                             const std::string& wapFolder, bool generateMobile);
  // The column values behind buildCopiedRow; nothing when the item cannot be copied.
  std::optional<RowValues> copiedRowValues(const std::string& link, const std::string& webFolder,
                                           const std::string& wapFolder, bool generateMobile);

 private:
  CopyResult runInner();

  std::string linksText_;
  ProcessOptions options_;
  JobReporter& reporter_;
  Verifier& verifier_;
  CopySettings settings_;
  bool finishedReported_ = false;
};

// The failure list of a run: program folder + "CSV[" + name + "]采集失败的宝贝链接.txt".
std::string FailureListPath(const std::string& packageName);

// The entry point of the front ends.
CopyResult RunCopyJob(const std::string& linksText, const ProcessOptions& options,
                      JobReporter& reporter, Verifier& verifier);

}  // namespace cenlu
