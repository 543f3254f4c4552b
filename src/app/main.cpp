// cenlu: the command-line program. It parses input, shows progress and messages; every rule
// of the product lives in the libraries below.

#include "app/terminal_reporter.h"
#include "app/version.h"
#include "copy/item_copier.h"
#include "copy/terminal_verifier.h"
#include "core/output_target.h"
#include "core/package_processor.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

using namespace cenlu;

namespace {

enum ExitCode { kOk = 0, kUsage = 2, kNotAPackage = 3, kTargetRefused = 4, kNothingCopied = 5 };

struct CommonOptions {
  std::string out, name;
  bool shuffleTitle = false, picturesOnly = false, squareOnly = false;
  bool mainPicturesInDescription = false, strongQualification = false;
  int nthPicture = 0;
  std::vector<int> qualificationPictures{4, 5};
  int minWidth = 250, maxWidth = 5000;
  bool noRemoveLinks = false, noRemoveRelated = false, noGenerateMobile = false;
  bool noDiscountPrice = false;
};

void AddProcessingOptions(CLI::App* cmd, CommonOptions& o) {
  cmd->add_option("--out", o.out, "output folder (default: the working folder)");
  cmd->add_option("--name", o.name, "package name (default: the date and time)");
  cmd->add_flag("--shuffle-title", o.shuffleTitle, "shuffle every title");
  cmd->add_flag("--pictures-only", o.picturesOnly, "keep only the pictures of descriptions");
  cmd->add_flag("--square-only", o.squareOnly, "only square pictures as main pictures");
  cmd->add_flag("--main-pictures-in-description", o.mainPicturesInDescription,
                "show the chosen main pictures in the description");
  cmd->add_option("--nth-picture", o.nthPicture,
                  "use only the N-th description picture as main picture")
      ->check(CLI::PositiveNumber);
  cmd->add_flag("--strong-qualification", o.strongQualification,
                "choose qualification pictures of 700x700 or more");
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
  cmd->add_flag("--no-discount-price", o.noDiscountPrice, "copy: do not read discount prices");
}

// The same values and fallbacks as the settings window.
ProcessOptions ToProcessOptions(const CommonOptions& o) {
  ProcessOptions p;
  p.outputFolder = o.out.empty() ? WorkDir() : Utf8ToGbk(o.out);
  p.packageName = Utf8ToGbk(o.name);
  p.qualificationNormalMode = !o.strongQualification;
  p.removeLinks = !o.noRemoveLinks;
  p.picturesOnly = o.picturesOnly;
  p.shuffleTitle = o.shuffleTitle;
  p.squareOnly = o.squareOnly;
  p.mainPicturesInDescription = o.mainPicturesInDescription;
  p.useNthDescriptionPicture = o.nthPicture > 0;
  p.nthDescriptionPicture = o.nthPicture > 0 ? o.nthPicture : 1;
  p.generateMobile = !o.noGenerateMobile;
  p.removeRelatedBlocks = !o.noRemoveRelated;
  p.copyDiscountPrice = !o.noDiscountPrice;
  p.minWidth = o.minWidth > 0 ? o.minWidth : 250;
  p.maxWidth = o.maxWidth > 0 ? o.maxWidth : 5000;
  p.qualificationPicture1 = o.qualificationPictures.size() > 0 ? o.qualificationPictures[0] : 4;
  p.qualificationPicture2 = o.qualificationPictures.size() > 1 ? o.qualificationPictures[1] : 5;
  return p;
}

// The settings window's checks: the folder must exist, a typed name must be new.
int CheckTarget(ProcessOptions& options) {
  if (options.packageName.empty()) {
    options.packageName = DefaultPackageName();
    if (!FolderTest(options.outputFolder)) {
      PrintText(stderr, FolderMissingMessage() + "\n");
      return kTargetRefused;
    }
    return kOk;
  }
  switch (CheckOutputTarget(options.outputFolder, options.packageName)) {
    case TargetCheck::kFolderMissing:
      PrintText(stderr, FolderMissingMessage() + "\n");
      return kTargetRefused;
    case TargetCheck::kNameTaken:
      PrintText(stderr, NameTakenMessage(options.packageName) + "\n");
      return kTargetRefused;
    case TargetCheck::kOk:
      break;
  }
  return kOk;
}

void WarnAboutConfig() {
  std::string path = ConfigFile();
  if (ConfigReadableByOthers(path))
    PrintText(stderr,
              "警告：配置文件 " + path + " 可以被其他用户读取，里面有密码，请执行 chmod 600。\n");
}

int RunProcess(const std::string& csv, const CommonOptions& common) {
  ProcessOptions options = ToProcessOptions(common);
  std::string input = Utf8ToGbk(csv);
  std::string bytes;
  if (!FileExists(input)) {
    PrintText(stderr, "亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)\n");
    return kNotAPackage;
  }
  if (int rc = CheckTarget(options); rc != kOk) return rc;
  TerminalReporter reporter;
  ProcessResult result = PackageProcessor(input, options, reporter).Run();
  switch (result.outcome) {
    case ProcessResult::kNotAPackage:
      return kNotAPackage;
    case ProcessResult::kCannotWrite:
      return kTargetRefused;
    case ProcessResult::kFinished:
      break;
  }
  PrintText(stdout, result.csvPath + "\n");
  return kOk;
}

// The links file holds pasted text: UTF-8 as editors here write it, or GBK from Windows.
std::string LinksText(const std::string& bytes) {
  return IsValidUtf8(bytes) ? Utf8ToGbk(bytes) : bytes;
}

int RunCopy(const std::string& linksFile, const CommonOptions& common, bool yes,
            const std::string& cookies) {
  std::string bytes;
  if (linksFile == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadFileBytes(Utf8ToGbk(linksFile), bytes)) {
    PrintText(stderr, "亲，链接文件打不开哦：" + Utf8ToGbk(linksFile) + "\n");
    return kUsage;
  }
  ProcessOptions options = ToProcessOptions(common);
  if (int rc = CheckTarget(options); rc != kOk) return rc;
  if (!cookies.empty() && !CookieJar::ImportCookieFile(Utf8ToGbk(cookies))) {
    PrintText(stderr, "亲，cookies文件读不出来哦：" + Utf8ToGbk(cookies) + "\n");
    return kUsage;
  }
  TerminalReporter reporter(yes);
  TerminalVerifier verifier(Utf8ToGbk(cookies));
  CopyResult result = RunCopyJob(LinksText(bytes), options, reporter, verifier);
  switch (result.outcome) {
    case CopyResult::kFinished:
      PrintText(stdout, result.csvPath + "\n");
      return kOk;
    case CopyResult::kNoItems:
    case CopyResult::kCancelled:
      return kNothingCopied;
    case CopyResult::kCannotWrite:
    case CopyResult::kBadName:
      return kTargetRefused;
  }
  return kNothingCopied;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{std::string("岑鹭成人用品宝贝复制数据包处理工具 ") + kVersionText +
                   ": Taobao Assistant data packages",
               "cenlu"};
  app.set_version_flag("--version", kVersionText);
  app.require_subcommand(1);

  CommonOptions processOptions;
  std::string csv;
  CLI::App* process = app.add_subcommand("process", "process a data package (CSV)");
  process->add_option("CSV", csv, "the package CSV")->required();
  AddProcessingOptions(process, processOptions);

  CommonOptions copyOptions;
  std::string linksFile, cookies;
  bool yes = false;
  CLI::App* copy = app.add_subcommand("copy", "copy Taobao items from pasted links into a package");
  copy->add_option("LINKS_FILE", linksFile,
                   "file with shop, category, search or item links; - reads stdin")
      ->required();
  copy->add_flag("--yes", yes, "go on without asking after the links are collected");
  copy->add_option("--cookies", cookies, "Netscape cookie file saved after passing a verification");
  AddProcessingOptions(copy, copyOptions);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? kOk : kUsage;
  }
  WarnAboutConfig();
  if (process->parsed()) return RunProcess(csv, processOptions);
  if (copy->parsed()) return RunCopy(linksFile, copyOptions, yes, cookies);
  return kUsage;
}
