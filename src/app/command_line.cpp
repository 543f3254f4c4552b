/*
 * Turns command-line words into the options a job runs with, in two stages. CLI11 first fills a
 * plain CommandLineOptions; ToProcessOptions then converts the typed text to GBK, inverts the "no"
 * flags and hands the numbers to ApplyOptionNumbers. ParseProcessingOptions runs both stages over
 * a bare argument list with a CLI::App of its own.
 */
#include "app/command_line.h"

#include "core/job_frame.h"

#include "platform/paths.h"
#include "text/encoding.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace cenlu {

// CLI11 keeps references to the fields of o and writes them during parse, so o must outlive the
// parsing of cmd.
void AddProcessingOptions(CLI::App* cmd, CommandLineOptions& o) {
  cmd->add_option("--out", o.out, "output folder (default: the working folder)");
  cmd->add_option("--name", o.name, "package name (default: the date and time)");
  cmd->add_flag("--shuffle-title", o.shuffleTitle, "shuffle every title");
  cmd->add_flag("--pictures-only", o.picturesOnly, "keep only the pictures of descriptions");
  cmd->add_flag("--square-only", o.squareOnly, "only square pictures as main pictures");
  cmd->add_flag("--main-pictures-in-description", o.mainPicturesInDescription,
                "show the chosen main pictures in the description");
  // The check refuses a typed 0, which leaves 0 free to mean that the option was not given.
  cmd->add_option("--nth-picture", o.nthPicture,
                  "use only the N-th description picture as main picture")
      ->check(CLI::PositiveNumber);
  cmd->add_flag("--strong-qualification", o.strongQualification,
                "choose qualification pictures of 700x700 or more");
  // Accepts "2,5" as {2, 5}; a single position is a parse error, so after a successful parse the
  // vector holds either nothing or two numbers.
  cmd->add_option("--qualification-pictures", o.qualificationPictures,
                  "preferred positions of the two qualification pictures")
      ->delimiter(',')
      ->expected(2)
      ->check(CLI::PositiveNumber);
  cmd->add_option("--min-width", o.minWidth, "smallest main picture width")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--max-width", o.maxWidth, "largest main picture width")
      ->check(CLI::NonNegativeNumber);
  cmd->add_flag("--no-remove-links", o.noRemoveLinks, "keep hyperlinks in descriptions");
  cmd->add_flag("--no-remove-related", o.noRemoveRelated, "keep related-item blocks");
  cmd->add_flag("--no-generate-mobile", o.noGenerateMobile, "do not prepare mobile pictures");
  cmd->add_flag("--no-report", o.noReport,
                "do not write the run report (the HTML page beside the package)");
  cmd->add_flag("--no-discount-price", o.noDiscountPrice, "copy: do not read discount prices");
  // The value stays in CommandLineOptions, since ToProcessOptions does not carry it over; a caller
  // that wants it reads o.jobs itself.
  cmd->add_option("--jobs", o.jobs,
                  "rows (process) or items (copy) worked on at the same time; the output is "
                  "the same for every value")
      ->check(CLI::Range(1, kMaxJobs));
}

ProcessOptions ToProcessOptions(const CommandLineOptions& o) {
  ProcessOptions p;
  // Only the typed folder is converted from UTF-8; WorkDir() is used as it comes.
  p.outputFolder = o.out.empty() ? WorkDir() : Utf8ToGbk(o.out);
  p.packageName = Utf8ToGbk(o.name);
  p.qualificationNormalMode = !o.strongQualification;
  p.removeLinks = !o.noRemoveLinks;
  p.picturesOnly = o.picturesOnly;
  p.shuffleTitle = o.shuffleTitle;
  p.squareOnly = o.squareOnly;
  p.mainPicturesInDescription = o.mainPicturesInDescription;
  p.generateMobile = !o.noGenerateMobile;
  p.writeReport = !o.noReport;
  p.removeRelatedBlocks = !o.noRemoveRelated;
  p.copyDiscountPrice = !o.noDiscountPrice;
  OptionNumbers numbers;
  // Without the option, the initial value of OptionNumbers stays in place instead of a 0.
  if (o.nthPicture > 0) numbers.nthPicture = o.nthPicture;
  numbers.minWidth = o.minWidth;
  numbers.maxWidth = o.maxWidth;
  // Left out, the positions are the settings window's initial ones.
  numbers.qualificationPicture1 =
      o.qualificationPictures.size() > 0 ? o.qualificationPictures[0] : p.qualificationPicture1;
  numbers.qualificationPicture2 =
      o.qualificationPictures.size() > 1 ? o.qualificationPictures[1] : p.qualificationPicture2;
  // Runs last because the two fallbacks above read the initial positions still held in p.
  ApplyOptionNumbers(numbers, p);
  return p;
}

// A request for help also ends in nullopt, because CLI11 reports it as a ParseError too.
std::optional<ProcessOptions> ParseProcessingOptions(const std::vector<std::string>& args) {
  CLI::App app;
  CommandLineOptions options;
  AddProcessingOptions(&app, options);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 parses from the back
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError&) {
    return std::nullopt;
  }
  return ToProcessOptions(options);
}

}  // namespace cenlu
