// The decisions every front end leaves to the job preparation: the target, the name, the
// number of workers and the rules a kind of job fixes.

#include "core/job_preparation.h"

#include "core/job_frame.h"
#include "core/output_target.h"
#include "platform/config.h"
#include "platform/files.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace cenlu {
namespace {

TEST(JobPreparation, TargetNameWorkersAndFixedRules) {
  test::TempDir out;
  // The taken name is a folder that already stands in the output folder; no package file is needed
  // for the refusal.
  ASSERT_GE(CreateFolderPath(out / "已有"), 0);
  // The two settings have different values, so a plan that read the other kind's setting would
  // show the wrong number of workers.
  const Config config = Config::FromText("[processing]\njobs=3\n[marketplace]\nparallel_items=5\n");
  struct Case {
    const char* what;
    JobKind kind;
    std::string folder, name;
    int workers;  // the person's own choice, 0 for none
    JobPlan::Refusal refusal;
    int expectedWorkers;
  };
  const Case cases[] = {
      {"processing, typed name", JobKind::kProcess, out.path(), "新包", 0, JobPlan::Refusal::kNone,
       3},
      {"copying, typed name", JobKind::kCopy, out.path(), "新包", 0, JobPlan::Refusal::kNone, 5},
      {"--jobs wins", JobKind::kProcess, out.path(), "新包", 2, JobPlan::Refusal::kNone, 2},
      {"generated name", JobKind::kCopy, out.path(), "", 0, JobPlan::Refusal::kNone, 5},
      {"missing folder", JobKind::kProcess, out / "没有", "新包", 0,
       JobPlan::Refusal::kFolderMissing, 1},
      {"typed name taken", JobKind::kProcess, out.path(), "已有", 0, JobPlan::Refusal::kNameTaken,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options;
    options.outputFolder = c.folder;
    options.packageName = c.name;
    // Links start as kept, so a true value after copying can only come from the preparation.
    options.removeLinks = false;
    const JobPlan plan = PrepareJob(c.kind, options, config, c.workers);
    EXPECT_EQ(plan.refusal, c.refusal);
    // A refused plan is checked for its message alone: continue goes on to the next case, and the
    // worker number in that table row is not compared.
    switch (c.refusal) {
      case JobPlan::Refusal::kFolderMissing:
        EXPECT_EQ(plan.refusalMessage, FolderMissingMessage());
        continue;
      case JobPlan::Refusal::kNameTaken:
        EXPECT_EQ(plan.refusalMessage, NameTakenMessage(c.name));
        continue;
      case JobPlan::Refusal::kNone:
        break;
    }
    EXPECT_EQ(plan.workers, c.expectedWorkers);
    EXPECT_EQ(plan.options.packageNameGenerated, c.name.empty());
    // This check is needed beside the digit test below, because an empty name would pass that one
    // too.
    EXPECT_FALSE(plan.options.packageName.empty());
    if (c.name.empty()) {
      EXPECT_EQ(plan.options.packageName.find_first_not_of("0123456789"), std::string::npos);
    }
    // Copied descriptions never keep links, whatever the options said.
    EXPECT_EQ(plan.options.removeLinks, c.kind == JobKind::kCopy);
    EXPECT_TRUE(plan.warnings.empty());
  }
}

TEST(JobPreparation, ASettingThatCannotBeUsedWarnsAndGivesTheDefault) {
  test::TempDir out;
  ProcessOptions options;
  options.outputFolder = out.path();
  options.packageName = "包";
  // Both settings are unusable at once, one not a number and the other a number that is not
  // accepted. Each kind must still give just one warning, about the setting it reads itself.
  const Config config =
      Config::FromText("[processing]\njobs=abc\n[marketplace]\nparallel_items=99\n");
  const JobPlan process = PrepareJob(JobKind::kProcess, options, config);
  EXPECT_EQ(process.workers, CoreCount());
  ASSERT_EQ(process.warnings.size(), 1u);
  // The warning repeats the setting as it was written, so the person can find it in the
  // configuration.
  EXPECT_NE(process.warnings[0].find("jobs=abc"), std::string::npos);
  const JobPlan copy = PrepareJob(JobKind::kCopy, options, config);
  // The refused 99 is replaced by the default and not cut down to the nearest accepted number.
  EXPECT_EQ(copy.workers, kDefaultParallelItems);
  ASSERT_EQ(copy.warnings.size(), 1u);
  EXPECT_NE(copy.warnings[0].find("parallel_items=99"), std::string::npos);
}

}  // namespace
}  // namespace cenlu
