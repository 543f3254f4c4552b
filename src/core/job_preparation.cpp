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
  const std::string text = config.Get("marketplace", "parallel_items");
  if (text.empty()) return kDefaultParallelItems;
  bool digits = text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  const int n = digits ? std::stoi(text) : -1;
  if (n >= 1 && n <= kMaxParallelItems) return n;
  if (warning)
    *warning = "警告：cenlu.ini 中 [marketplace] parallel_items=" + text + " 无效（应为 1 到 " +
               std::to_string(kMaxParallelItems) + "），已使用默认值 " +
               std::to_string(kDefaultParallelItems) + "。";
  return kDefaultParallelItems;
}

}  // namespace cenlu
