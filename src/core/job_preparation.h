#pragma once
// What every front end decides before a job starts, in one place: the output folder and the
// package name checked (a missing name generated), how many rows or items run at once, and
// the rules a kind of job fixes. The command line and the desktop program only gather the
// input and show the result.

#include "core/process_options.h"
#include "platform/config.h"

#include <string>
#include <vector>

namespace cenlu {

enum class JobKind { kProcess, kCopy };

struct JobPlan {
  enum class Refusal { kNone, kFolderMissing, kNameTaken };
  Refusal refusal = Refusal::kNone;
  std::string refusalMessage;         // in the product's words, for a message box or the terminal
  ProcessOptions options;             // the name filled in, the kind's fixed rules applied
  int workers = 1;                    // rows (processing) or items (copying) at the same time
  std::vector<std::string> warnings;  // settings of cenlu.ini that could not be used (the
                                      // front ends say them all once at start)
};

// `workers` above 0 is the person's own choice (the command line's --jobs); otherwise
// cenlu.ini decides. The folder must exist; an empty name is generated from the time (and
// gets a suffix when the job claims it and finds it taken); a typed name must be new.
JobPlan PrepareJob(JobKind kind, ProcessOptions options, const Config& config, int workers = 0);

// Items fetched at once: [marketplace] parallel_items of cenlu.ini, read by the one reader of
// whole numbers (kParallelItemsSetting). A value that is no number or out of range gives the
// default and a warning text.
int ConfiguredParallelItems(const Config& config, std::string* warning = nullptr);
inline constexpr int kDefaultParallelItems = kParallelItemsSetting.fallback;
inline constexpr int kMaxParallelItems = kParallelItemsSetting.most;

}  // namespace cenlu
