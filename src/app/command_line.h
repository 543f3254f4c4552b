#pragma once
// The processing options of the `cenlu` program's subcommands, and how they become the
// ProcessOptions a job runs with (the same fallbacks as the settings window).

#include "core/process_options.h"

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace cenlu {

struct CommandLineOptions {
  std::string out, name;  // UTF-8, as typed
  bool shuffleTitle = false, picturesOnly = false, squareOnly = false;
  bool mainPicturesInDescription = false, strongQualification = false;
  int nthPicture = 0;                      // 0: not given
  std::vector<int> qualificationPictures;  // empty: not given
  int minWidth = 0, maxWidth = 0;          // 0: not given
  bool noRemoveLinks = false, noRemoveRelated = false, noGenerateMobile = false;
  bool noDiscountPrice = false;
  bool noReport = false;
  int jobs = 0;  // 0: from cenlu.ini
};

void AddProcessingOptions(CLI::App* command, CommandLineOptions& options);
// The job's options; the output folder defaults to the working folder.
ProcessOptions ToProcessOptions(const CommandLineOptions& options);
// Parses processing options alone (the arguments after the subcommand and its file); nullopt
// when they are not accepted.
std::optional<ProcessOptions> ParseProcessingOptions(const std::vector<std::string>& args);

}  // namespace cenlu
