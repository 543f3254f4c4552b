// cenlu: the command-line program. It parses input, shows progress and messages; every rule
// of the product lives in the libraries below.

#include "app/command_line.h"
#include "app/terminal_reporter.h"
#include "app/version.h"
#include "copy/item_copier.h"
#include "copy/terminal_verifier.h"
#include "core/job_preparation.h"
#include "core/output_target.h"
#include "core/package_processor.h"
#include "net/cookie_jar.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_swap.h"
#include "text/encoding.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <stop_token>
#include <string>
#include <vector>

using namespace cenlu;

namespace {

enum ExitCode {
  kOk = 0,
  kUsage = 2,
  kNotAPackage = 3,
  kTargetRefused = 4,
  kNothingCopied = 5,
  kJobFailed = 6,
  kInterrupted = kInterruptedExitCode,
};

// Ctrl+C and termination requests stop the running job.
std::stop_source gStop;

// The job's plan; a refused target is said on stderr and ends the program with its code.
bool PlanJob(JobKind kind, const CommandLineOptions& common, JobPlan& plan, int& refusedCode) {
  plan = PrepareJob(kind, ToProcessOptions(common), Config::Current(), common.jobs);
  if (plan.refusal == JobPlan::Refusal::kNone) return true;
  PrintText(stderr, plan.refusalMessage + "\n");
  refusedCode = kTargetRefused;
  return false;
}

void WarnAboutConfig() {
  std::string path = ConfigFile();
  if (ConfigReadableByOthers(path))
#ifdef _WIN32
    PrintText(stderr,
              "警告：配置文件 " + path +
                  " 可以被其他用户读取，里面有密码，请在文件属性的【安全】页只保留当前用户。\n");
#else
    PrintText(stderr,
              "警告：配置文件 " + path + " 可以被其他用户读取，里面有密码，请执行 chmod 600。\n");
#endif
  // Every number setting that cannot be used, once, before anything uses it.
  for (const std::string& warning : WholeNumberWarnings(Config::Current()))
    PrintText(stderr, warning + "\n");
}

// The exit code of a job's result; a finished job prints its package path. The run report's
// summary is the last line on stderr, whichever way the job ended.
int ExitCodeOf(const JobResult& result) {
  if (std::string line = ReportSummaryLine(result); !line.empty()) PrintText(stderr, line + "\n");
  switch (result.outcome) {
    case JobOutcome::kFinished:
      PrintText(stdout, result.csvPath + "\n");
      return kOk;
    case JobOutcome::kNotAPackage:
      return kNotAPackage;
    case JobOutcome::kCannotWrite:
    case JobOutcome::kBadName:
    case JobOutcome::kNameTaken:
      return kTargetRefused;
    case JobOutcome::kStopped:
      return Interrupted() ? kInterrupted : kNothingCopied;
    case JobOutcome::kFailed:
      return kJobFailed;
    case JobOutcome::kNoItems:
    case JobOutcome::kCancelled:
      return kNothingCopied;
  }
  return kNothingCopied;
}

int RunProcess(const std::string& csv, const CommandLineOptions& common) {
  std::string input = Utf8ToGbk(csv);
  if (!FileExists(input)) {
    PrintText(stderr, "亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)\n");
    return kNotAPackage;
  }
  JobPlan plan;
  int refused = kOk;
  if (!PlanJob(JobKind::kProcess, common, plan, refused)) return refused;
  RunSettings settings;
  settings.stop = gStop.get_token();
  settings.jobs = plan.workers;
  TerminalReporter reporter;
  ProcessResult result = PackageProcessor(input, plan.options, reporter, settings).Run();
  return ExitCodeOf(result);
}

// The links file holds pasted text: UTF-8 as editors here write it, or GBK from Windows.
std::string LinksText(const std::string& bytes) {
  return IsValidUtf8(bytes) ? Utf8ToGbk(bytes) : bytes;
}

int RunCopy(const std::string& linksFile, const CommandLineOptions& common, bool yes,
            const std::string& cookies) {
  std::string bytes;
  if (linksFile == "-") {
    bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else if (!ReadFileBytes(Utf8ToGbk(linksFile), bytes)) {
    PrintText(stderr, "亲，链接文件打不开哦：" + Utf8ToGbk(linksFile) + "\n");
    return kUsage;
  }
  JobPlan plan;
  int refused = kOk;
  if (!PlanJob(JobKind::kCopy, common, plan, refused)) return refused;
  // A file that cannot be read, or holds no cookie, would leave the run to fail at the first
  // verification: say so before anything is written.
  if (const int added = cookies.empty() ? 1 : CookieJar::ImportCookieFile(Utf8ToGbk(cookies));
      added <= 0) {
    PrintText(stderr, std::string(added < 0 ? "亲，cookies文件读不出来哦："
                                            : "亲，cookies文件里没有cookie哦：") +
                          Utf8ToGbk(cookies) + "\n");
    return kUsage;
  }
  CopySettings settings;
  settings.stop = gStop.get_token();
  settings.parallelItems = plan.workers;
  TerminalReporter reporter(yes);
  TerminalVerifier verifier(Utf8ToGbk(cookies));
  return ExitCodeOf(RunCopyJob(LinksText(bytes), plan.options, reporter, verifier, settings));
}

// Lines that tell the person where this machine differs from the usual set-up.
void PrintHostNotices() {
  if (std::string notice = FallbackNotice(); !notice.empty()) PrintText(stderr, notice + "\n");
  if (!FourByteCharactersSupported())
    PrintText(stderr, "提示：本机没有GB18030代码页(54936)，GBK以外的字符会变成“?”。\n");
}

int Main(int argc, char** argv) {
  // What an update set aside at its last start goes now that nothing runs it.
  (void)RemoveSetAsidePrograms();
  std::vector<std::string> arguments = ProgramArguments(argc, argv);
  std::vector<char*> argumentPointers;
  argumentPointers.reserve(arguments.size());
  for (std::string& a : arguments) argumentPointers.push_back(a.data());
  CLI::App app{std::string("岑鹭成人用品宝贝复制数据包处理工具 ") + kVersionText +
                   ": Taobao Assistant data packages",
               "cenlu"};
  app.set_version_flag("--version", kVersionText);
  app.require_subcommand(1);

  CommandLineOptions processOptions;
  std::string csv;
  CLI::App* process = app.add_subcommand("process", "process a data package (CSV)");
  process->add_option("CSV", csv, "the package CSV")->required();
  AddProcessingOptions(process, processOptions);

  CommandLineOptions copyOptions;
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
    app.parse(int(argumentPointers.size()), argumentPointers.data());
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? kOk : kUsage;
  }
  StopOnInterrupt(gStop);  // before any other thread starts: they inherit its signal mask
  PrintHostNotices();
  WarnAboutConfig();
  if (process->parsed()) return RunProcess(csv, processOptions);
  if (copy->parsed()) return RunCopy(linksFile, copyOptions, yes, cookies);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // An error no job caught (out of memory while reading the arguments, say) still ends the
  // program with its own code and a line the person can read, never an abort.
  try {
    return Main(argc, argv);
  } catch (...) {
    std::fputs(reinterpret_cast<const char*>(u8"亲，程序出错中断了哦，请重新开始！(么么哒~~~)\n"),
               stderr);
    return kJobFailed;
  }
}
