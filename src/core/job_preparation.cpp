/*
 * Turns a front end's options into a plan: either a refusal with its message, or completed options
 * with a worker count and any warning. The folder test comes first, since the name check after it
 * looks only for a taken name. Nothing is created here, so a typed name found free can still be
 * refused when the job claims it.
 */
#include "core/job_preparation.h"

#include "core/job_frame.h"
#include "core/output_target.h"
#include "platform/config.h"

namespace cenlu {

JobPlan PrepareJob(JobKind kind, ProcessOptions options, const Config& config, int workers) {
  JobPlan plan;
  if (!FolderTest(options.outputFolder)) {
    plan.refusal = JobPlan::Refusal::kFolderMissing;
    plan.refusalMessage = FolderMissingMessage();
    return plan;
  }
  if (options.packageName.empty()) {
    options.packageName = DefaultPackageName();
    // This flag is what lets ClaimPackageName try suffixes, so a generated name needs no check
    // here.
    options.packageNameGenerated = true;
  } else if (CheckOutputTarget(options.outputFolder, options.packageName) ==
             TargetCheck::kNameTaken) {
    plan.refusal = JobPlan::Refusal::kNameTaken;
    plan.refusalMessage = NameTakenMessage(options.packageName);
    return plan;
  }
  std::string warning;
  if (kind == JobKind::kCopy) {
    // Copied descriptions never keep the shop's links.
    options.removeLinks = true;
    plan.workers = workers > 0 ? workers : ConfiguredParallelItems(config, &warning);
  } else {
    plan.workers = workers > 0 ? workers : ConfiguredRowJobs(config, &warning);
  }
  if (!warning.empty()) plan.warnings.push_back(warning);
  plan.options = std::move(options);
  return plan;
}

int ConfiguredParallelItems(const Config& config, std::string* warning) {
  std::vector<std::string> warnings;
  const int n = config.WholeNumber(kParallelItemsSetting, &warnings);
  // Without a `warning` pointer the text is dropped and only the number comes back.
  if (warning && !warnings.empty()) *warning = warnings.front();
  return n;
}

}  // namespace cenlu
