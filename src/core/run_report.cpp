/*
 * Turns the record of each row into a section of one HTML page and streams the page to a staged
 * file. Begin clears the previous run's state and writes the head as far as the open body. Each
 * RowRecorded call then updates the counts, appends one section and keeps a short entry if the row
 * had issues. End appends the problem list and the table of facts, then closes the file or
 * discards it. One mutex guards the state these steps share, and rows appear in the order they
 * arrive. Titles, links and addresses are escaped as they join the markup, while fixed wording
 * goes in as it stands.
 */
#include "core/run_report.h"

#include "platform/clock.h"
#include "platform/files.h"
#include "text/encoding.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace cenlu {

namespace {

// The page is written in the program's own byte text; browsers read it as GB18030, so no
// title or address is converted on the way. Laid out with the rows first in the file (they
// are streamed as they are written) and the facts and problem list shown on top by the style.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"gb18030\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n<title>";
// Closes the title element that kHead leaves open, so Begin has to write kHead, the title text and
// this in that order. The body is a flex column in which #run has order -2 and #problems -1. Both
// therefore show above the row sections, which keep the default order 0, although End writes them
// last.
constexpr std::string_view kStyle =
    "</title>\n<style>\n"
    "body{font-family:sans-serif;margin:1em;display:flex;flex-direction:column;color:#222}\n"
    "#run{order:-2}#problems{order:-1;border:2px solid #c33;padding:0 1em;margin:1em 0}\n"
    "#problems a{color:#c33}table.facts th{text-align:left;padding-right:1em;vertical-align:top}\n"
    "section.row{border-top:1px solid #ccc;padding:.5em 0}section.row.bad h2{color:#c33}\n"
    "h2{font-size:1.1em;margin:.3em 0}.step{background:#eef;padding:0 .4em;margin-right:.4em}\n"
    ".pics{display:flex;flex-wrap:wrap;gap:.5em}.pic{width:150px;margin:0;font-size:.8em}\n"
    ".pic img{max-width:150px;max-height:150px;display:block}\n"
    ".pic .ph{width:150px;height:100px;background:#eee;display:flex;align-items:center;"
    "justify-content:center;color:#888}\n"
    ".pic.bad .ph{background:#fdd;color:#c33}.reason{color:#c33;font-weight:bold}\n"
    ".addr{word-break:break-all;color:#666}ul.issues{color:#c33}\n"
    "</style></head><body>\n";

// Text from packages and pages is text, never markup. The characters escaped are ASCII,
// which never stands inside a GB18030 character.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Quotes matter as much as angle brackets here, because the result also goes inside quoted
      // attributes such as the href in AppendAddress, where a bare quote would end the value.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// A link to a local file, relative to the report's folder so the report and the package
// move together; "" for a file outside that folder.
std::string RelativeLink(std::string_view folder, std::string_view file) {
  // The comparison is byte for byte, so a folder spelled in another letter case does not match and
  // the picture gets a placeholder instead of a link. With folder "F/" the file "F/N/images/1/a
  // b.jpg" becomes "N/images/1/a%20b.jpg". An empty folder is a prefix of any file name, which is
  // then used whole.
  if (file.size() <= folder.size() || file.substr(0, folder.size()) != folder) return {};
  std::string out;
  for (char c : file.substr(folder.size())) {
    switch (c) {
      case '\\':
        out += '/';
        break;
      // A bare % in a file name would be read as the start of an escape, and # or ? would end the
      // path and begin a fragment or a query.
      case '%':
        out += "%25";
        break;
      case '#':
        out += "%23";
        break;
      case '?':
        out += "%3F";
        break;
      case ' ':
        out += "%20";
        break;
      default:
        out += c;
    }
  }
  // HTML escaping has to come after the URL escaping. The other way round, an apostrophe would
  // first become "&#39;" and the loop would then turn its # into %23, breaking the entity.
  return Escaped(out);
}

bool IsWebAddress(std::string_view address) {
  auto starts = [&](std::string_view prefix) {
    if (address.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

// An address as text, and as a link when it is a web address (nothing else is opened).
void AppendAddress(std::string& out, std::string_view address) {
  out += "<span class=\"addr\">";
  if (IsWebAddress(address)) {
    out += "<a href=\"";
    AppendEscaped(out, address);
    // With noreferrer the browser does not tell the picture or item server which page the link was
    // followed from.
    out += "\" rel=\"noreferrer\">";
    AppendEscaped(out, address);
    out += "</a>";
  } else {
    AppendEscaped(out, address);
  }
  out += "</span>";
}

// The switch has no default, so a compiler that checks enum switches can point out a step added
// later. The return after it serves kNone and any value outside the enum.
const char* StepText(RowStep step) {
  switch (step) {
    case RowStep::kStep1:
      return "第一步";
    case RowStep::kStep2:
      return "第二步";
    case RowStep::kStep3:
      return "第三步";
    case RowStep::kNone:
      break;
  }
  return "";
}

const char* RoleText(PictureRole role) {
  switch (role) {
    case PictureRole::kDescription:
      return "详情图片";
    case PictureRole::kMain:
      return "主图";
    case PictureRole::kMobile:
      return "手机端图片";
    case PictureRole::kSlice:
      return "手机端切片";
    case PictureRole::kQualification:
      return "资质图片";
  }
  return "";
}

const char* FateText(PictureFate fate) {
  switch (fate) {
    case PictureFate::kSaved:
      return "已下载";
    case PictureFate::kKept:
      return "保留";
    case PictureFate::kKeptRemote:
      return "保留网络地址";
    case PictureFate::kDropped:
      return "已删除";
    case PictureFate::kMade:
      return "已生成";
  }
  return "";
}

// Goes into the data-fate attribute, apart from the wording of FateText, so the visible text can
// change without disturbing a program that reads the page.
const char* FateKey(PictureFate fate) {
  switch (fate) {
    case PictureFate::kSaved:
      return "saved";
    case PictureFate::kKept:
      return "kept";
    case PictureFate::kKeptRemote:
      return "kept-remote";
    case PictureFate::kDropped:
      return "dropped";
    case PictureFate::kMade:
      return "made";
  }
  return "";
}

// A key per reason, for anyone reading the page with a program.
std::string ProblemKey(PictureProblem problem, long httpStatus) {
  // Only kHttpStatus uses the number: status 404 gives "http-404", and for the other problems
  // httpStatus is ignored. A picture without a problem gets an empty data-reason.
  switch (problem) {
    case PictureProblem::kNone:
      return "";
    case PictureProblem::kHttpStatus:
      return "http-" + std::to_string(httpStatus);
    case PictureProblem::kTimedOut:
      return "timeout";
    case PictureProblem::kTooLarge:
      return "too-large";
    case PictureProblem::kNotAPicture:
      return "not-picture";
    case PictureProblem::kUnreachable:
      return "unreachable";
    case PictureProblem::kRefusedAddress:
      return "refused-address";
    case PictureProblem::kRefusedName:
      return "refused-name";
    case PictureProblem::kMissingFile:
      return "missing-file";
    case PictureProblem::kWriteFailed:
      return "write-failed";
    case PictureProblem::kStopped:
      return "stopped";
    case PictureProblem::kNotApproved:
      return "not-approved";
    case PictureProblem::kNotInSpace:
      return "not-in-space";
    case PictureProblem::kOther:
      break;
  }
  return "other";
}

const char* ItemFailureText(ItemFailure failure) {
  switch (failure) {
    case ItemFailure::kNone:
      return "";
    case ItemFailure::kOffShelf:
      return "宝贝已下架，没有采集";
    case ItemFailure::kNoItemPage:
      return "打不开宝贝页面（没有这个宝贝、验证没有通过或页面看不懂），没有采集";
    case ItemFailure::kTooComplex:
      return "内容太复杂，无法查找，没有采集";
  }
  return "";
}

const char* OnOff(bool on) { return on ? "是" : "否"; }

std::string TimeText() {
  std::tm t = LocalTime(std::time(nullptr));
  char text[96];  // room for any value of the fields, as the format check wants
  // tm_year counts from 1900 and tm_mon from 0, so the values 125 and 0 print as 2025-01.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

// A title short enough for the problem list, cut at a character boundary.
std::string ShortTitle(const std::string& title) {
  // The limit counts bytes, not characters, so 30 two-byte characters fit. The ellipsis comes on
  // top of it.
  constexpr std::size_t kMost = 60;
  if (title.size() <= kMost) return title;
  std::size_t at = 0;
  while (at < title.size()) {
    std::size_t length = CharLength(title, at);
    // A length of 0 would leave `at` where it is and the loop would never end, so such a byte
    // counts as one character.
    if (length == 0) length = 1;
    // Stops before a character that would cross the limit: with 59 bytes taken and a two-byte
    // character next, 61 is over 60 and the title is cut at 59.
    if (at + length > kMost) break;
    at += length;
  }
  return title.substr(0, at) + "…";
}

}  // namespace

// Only a lower-case ".csv" is taken off. "F/N.CSV" keeps its ending and gives "F/N.CSV.报告.html".
std::string ReportPathOf(const std::string& csvPath) {
  std::string base = csvPath;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".csv") == 0)
    base.resize(base.size() - 4);
  return base + ".报告.html";
}

// Returns plain text, which RowRecorded escapes before use. Status 404 and 403 get an explanation
// after the number, while another status such as 500 shows the number alone. kOther shares the
// general wording at the end.
std::string PictureProblemText(PictureProblem problem, long httpStatus) {
  switch (problem) {
    case PictureProblem::kNone:
      return "";
    case PictureProblem::kHttpStatus:
      return "服务器回答错误 " + std::to_string(httpStatus) +
             (httpStatus == 404   ? "（图片不存在）"
              : httpStatus == 403 ? "（拒绝访问）"
                                  : "");
    case PictureProblem::kTimedOut:
      return "下载超时";
    case PictureProblem::kTooLarge:
      return "图片太大";
    case PictureProblem::kNotAPicture:
      return "下载到的不是图片";
    case PictureProblem::kUnreachable:
      return "连不上图片服务器";
    case PictureProblem::kRefusedAddress:
      return "不是网络图片地址，已拒绝";
    case PictureProblem::kRefusedName:
      return "文件名不安全，已拒绝";
    case PictureProblem::kMissingFile:
      return "本地图片文件不存在";
    case PictureProblem::kWriteFailed:
      return "图片写入失败（磁盘已满或不能写入）";
    case PictureProblem::kStopped:
      return "处理已停止，没有下载完";
    case PictureProblem::kNotApproved:
      return "图片空间里没有通过审核（或已冻结）";
    case PictureProblem::kNotInSpace:
      return "助理只接受图片空间的图片";
    case PictureProblem::kOther:
      break;
  }
  return "下载失败";
}

RunReport::~RunReport() {
  std::lock_guard lock(mutex_);
  file_.Discard();  // never ended: no report under the final name
}

// Resets the counts, the problem list and the failure flag before opening, so nothing of an
// earlier run reaches this page. The facts are copied because the row sections and End both read
// them later.
bool RunReport::Begin(const std::string& csvPath, const RunFacts& facts) {
  std::lock_guard lock(mutex_);
  path_ = ReportPathOf(csvPath);
  csvPath_ = csvPath;
  const std::size_t cut = csvPath.find_last_of("/\\");
  folder_ = cut == std::string::npos ? std::string() : csvPath.substr(0, cut + 1);
  facts_ = facts;
  started_ = TimeText();
  counts_ = {};
  problems_.clear();
  writeFailed_ = false;
  if (!file_.Open(path_)) return false;
  std::string head(kHead);
  head += "运行报告 ";
  AppendEscaped(head, FileNameOf(csvPath, false));
  head += kStyle;
  if (!file_.Write(head)) {
    file_.Discard();
    return false;
  }
  return true;
}

bool RunReport::open() const {
  std::lock_guard lock(mutex_);
  return file_.open();
}

void RunReport::RowRecorded(const RowRecord& record) {
  {
    std::lock_guard lock(mutex_);
    // Without an open file, or after a failed write, the row is neither counted nor written, but
    // it still goes on to the front end below.
    if (file_.open() && !writeFailed_) {
      const PictureNotes& notes = record.notes;
      // The issues are gathered before any markup is built, because the section's opening tag
      // already needs to know whether the row is bad. Both the section and End's list insert them
      // unescaped, so an issue made from row text would have to be escaped here first.
      std::vector<std::string> issues;  // escaped
      long failed = 0;
      for (const PictureNote& note : notes.pictures) {
        // Problem and fate are counted independently: a picture kept under its remote address with
        // a problem adds one to `failed` and one to keptRemote.
        if (note.problem != PictureProblem::kNone) ++failed;
        if (note.fate == PictureFate::kSaved) ++counts_.saved;
        if (note.fate == PictureFate::kDropped) ++counts_.dropped;
        if (note.fate == PictureFate::kKeptRemote) ++counts_.keptRemote;
      }
      counts_.slices += notes.slices;
      counts_.failedPictures += failed;
      ++counts_.rows;
      // The mask keeps the index within the four entries of `steps`. End turns the indexes 1 to 3
      // back into RowStep values, so the enum's numbering and this array have to agree.
      ++counts_.steps[static_cast<int>(record.step) & 3];
      if (record.failure != ItemFailure::kNone) {
        ++counts_.failedItems;
        issues.emplace_back(ItemFailureText(record.failure));
      }
      if (failed > 0) issues.emplace_back(std::to_string(failed) + " 张图片有问题");
      if (record.textTooComplex) issues.emplace_back("内容太复杂，无法查找，已按原样保留");
      // A missing main picture counts as an issue only in step 3, and not when the text was too
      // complex, since the stages stopped there and that issue is already listed.
      if (record.step == RowStep::kStep3 && !record.textTooComplex && notes.mainChoices.empty())
        issues.emplace_back("没有选出主图");
      // An empty choice means something only if the row was checked for qualification pictures;
      // other rows are not reported for it.
      if (notes.qualificationChecked && notes.qualificationChosen.empty())
        issues.emplace_back("没有找到资质图片");
      if (notes.budgetStopped) issues.emplace_back("手机端图片超出大小限制，后面的图片没有切片");

      std::string& out = buffer_;
      out.clear();
      // End links to this id from the problem list, as "#row-7" for row 7, so the two spellings
      // have to change together.
      const std::string id = "row-" + std::to_string(record.number);
      out += "<section class=\"row";
      if (!issues.empty()) out += " bad";
      out += "\" id=\"" + id + "\" data-row=\"" + std::to_string(record.number) + "\">\n<h2>";
      out += facts_.copyMode ? "第" + std::to_string(record.number) + "个宝贝 "
                             : "第" + std::to_string(record.number) + "行 ";
      if (record.step != RowStep::kNone && !facts_.copyMode)
        out += std::string("<span class=\"step\">") + StepText(record.step) + "</span>";
      out += "<span class=\"title\">";
      AppendEscaped(out, record.title);
      out += "</span></h2>\n";
      if (facts_.copyMode) {
        out += "<p>链接：";
        AppendAddress(out, record.link);
        if (!record.price.empty()) {
          out += " 价格：<span class=\"price\">";
          AppendEscaped(out, record.price);
          out += "</span>";
        }
        out += "</p>\n";
      }
      if (!issues.empty()) {
        out += "<ul class=\"issues\">";
        for (const std::string& issue : issues) out += "<li>" + issue + "</li>";
        out += "</ul>\n";
      }
      if (!notes.pictures.empty()) {
        out += "<div class=\"pics\">\n";
        for (const PictureNote& note : notes.pictures) {
          const bool bad = note.problem != PictureProblem::kNone;
          out += bad ? "<figure class=\"pic bad\"" : "<figure class=\"pic\"";
          out += " data-fate=\"";
          out += FateKey(note.fate);
          out += "\" data-reason=\"" + ProblemKey(note.problem, note.httpStatus) + "\">";
          // The link stays empty when the note has no file or its file lies outside the report's
          // folder. A placeholder then takes the image's place, worded by whether the picture had
          // a problem.
          const std::string link =
              note.file.empty() ? std::string() : RelativeLink(folder_, note.file);
          if (!link.empty()) {
            out +=
                "<a href=\"" + link + "\"><img src=\"" + link + "\" alt=\"\" loading=\"lazy\"></a>";
          } else {
            out += bad ? "<div class=\"ph\">无法显示</div>" : "<div class=\"ph\">网络图片</div>";
          }
          out += "<figcaption>";
          out += RoleText(note.role);
          out += " · ";
          out += FateText(note.fate);
          if (bad) {
            out += "<br><span class=\"reason\">";
            AppendEscaped(out, PictureProblemText(note.problem, note.httpStatus));
            out += "</span>";
          }
          if (!note.address.empty()) {
            out += "<br>";
            AppendAddress(out, note.address);
          }
          out += "</figcaption></figure>\n";
        }
        out += "</div>\n";
      }
      if (notes.mainRule != MainPictureRule::kNone) {
        out += "<div class=\"choice\">主图：";
        // The width range and the square setting come from the facts given to Begin, so the text
        // is true only if those are the options the run really used.
        out += notes.mainRule == MainPictureRule::kMarked
                   ? "用第一步标记的图片（1×1像素的隐藏图片）"
                   : "按尺寸从详情图片中选（宽度" + std::to_string(facts_.options.minWidth) + "～" +
                         std::to_string(facts_.options.maxWidth) + "，" +
                         (facts_.options.squareOnly ? "只要正方形" : "越接近正方形越优先") + "）";
        out += notes.mainChoices.empty()
                   ? "，没有选出主图"
                   : "，选出 " + std::to_string(notes.mainChoices.size()) + " 张：";
        out += "<ol class=\"main\">";
        for (const MainPictureChoice& choice : notes.mainChoices) {
          out += "<li>";
          AppendAddress(out, choice.address);
          // Width and squareness are shown only where the choice was made by size; for marked
          // pictures they played no part in it.
          if (notes.mainRule == MainPictureRule::kBySize)
            out += "（宽 " + std::to_string(choice.width) + "，宽高相差 " +
                   std::to_string(choice.squareness) + "）";
          out += "</li>";
        }
        out += "</ol></div>\n";
      }
      if (notes.qualificationChecked) {
        out += "<div class=\"choice\">资质图片：";
        // The sizes 700 and 750 are part of the wording, not read from the options, so nothing
        // here follows if the selection limits change.
        switch (notes.qualificationRule) {
          case QualificationRule::kHidden:
            out += "用详情中的隐藏图片";
            break;
          case QualificationRule::kLarge:
            out += "用详情中宽高都不小于700的隐藏图片";
            break;
          case QualificationRule::kVisible:
            out += "用详情中宽高都不小于750的图片";
            break;
          case QualificationRule::kNone:
            out += "没有找到";
            break;
        }
        out += "<ol class=\"qualification\">";
        for (const std::string& address : notes.qualificationChosen) {
          out += "<li>";
          AppendAddress(out, address);
          out += "</li>";
        }
        out += "</ol></div>\n";
      }
      // Depends on whether slicing ran, not on its result, so a row can report 0 slices.
      if (notes.slicesCut) {
        out += "<div class=\"choice\">手机端：生成 " + std::to_string(notes.slices) + " 张切片";
        if (notes.budgetStopped) out += "，超出大小限制，后面的图片没有切片";
        out += "</div>\n";
      }
      out += "</section>\n";
      // The function returns nothing, so the failure is remembered: later rows are no longer
      // written, and End discards the file instead of publishing a page with a gap.
      if (!file_.Write(out)) writeFailed_ = true;
      if (!issues.empty()) {
        // Joins the issues into one line for the problem list, such as "2 张图片有问题；没有选出主图".
        std::string reasons;
        for (const std::string& issue : issues) reasons += (reasons.empty() ? "" : "；") + issue;
        // The title is shortened while still raw and escaped only in End. Cutting escaped text
        // could split an entity such as "&amp;" in the middle.
        problems_.push_back({record.number, ShortTitle(record.title), std::move(reasons)});
      }
    }
  }
  // Called after the lock is released. The mutex is not recursive, so a front end that called
  // open() or Summary() from its handler would otherwise deadlock.
  target_.RowRecorded(record);
}

bool RunReport::End(const std::string& end) {
  std::lock_guard lock(mutex_);
  if (!file_.open()) return false;
  std::string out;
  out += "<section id=\"problems\"><h2>有问题的宝贝（" + std::to_string(problems_.size()) +
         "）</h2>\n";
  if (problems_.empty()) {
    out += "<p>没有</p>\n";
  } else {
    out += "<ol>\n";
    for (const Problem& problem : problems_) {
      out += "<li><a href=\"#row-" + std::to_string(problem.number) + "\">" +
             (facts_.copyMode ? "第" + std::to_string(problem.number) + "个宝贝 "
                              : "第" + std::to_string(problem.number) + "行 ");
      AppendEscaped(out, problem.title);
      out += "</a>：" + problem.reasons + "</li>\n";
    }
    out += "</ol>\n";
  }
  out += "</section>\n<section id=\"run\"><h1>";
  out += facts_.copyMode ? "宝贝复制运行报告" : "数据包处理运行报告";
  out += "</h1>\n<table class=\"facts\">\n";
  // The value goes in as it is, so callers escape whatever comes from outside, such as the input,
  // the path and the end text. Numbers and times need no escaping.
  auto row = [&out](const char* name, const std::string& escapedValue) {
    out += "<tr><th>";
    out += name;
    out += "</th><td>" + escapedValue + "</td></tr>\n";
  };
  const ProcessOptions& o = facts_.options;
  row(facts_.copyMode ? "链接数" : "输入", Escaped(facts_.input));
  row("输出", Escaped(csvPath_));
  row("开始时间", started_);
  row("结束时间", TimeText());
  row("结果", Escaped(end));
  // Lists only the steps that occurred: 4 rows of step 1 and 2 of step 3 give "第一步 4 行，第三步 2 行".
  std::string steps;
  for (int s = 1; s <= 3; ++s)
    if (counts_.steps[s] > 0)
      steps += (steps.empty() ? "" : "，") + std::string(StepText(RowStep(s))) + " " +
               std::to_string(counts_.steps[s]) + " 行";
  if (!facts_.copyMode) row("步骤", steps.empty() ? "无" : steps);
  row(facts_.copyMode ? "宝贝" : "行数",
      std::to_string(counts_.rows) +
          (facts_.copyMode ? "（采集失败 " + std::to_string(counts_.failedItems) + "）" : ""));
  row("下载图片", std::to_string(counts_.saved));
  row("删除图片", std::to_string(counts_.dropped));
  row("保留网络地址", std::to_string(counts_.keptRemote));
  row("生成切片", std::to_string(counts_.slices));
  row("有问题的图片", std::to_string(counts_.failedPictures));
  row("有问题的宝贝", std::to_string(problems_.size()));
  // The number of the description picture is shown only while its option is on, since a leftover
  // value would otherwise look as if it had been in force. The discount price setting appears only
  // in copy mode.
  row("选项",
      Escaped(std::string("去除链接：") + OnOff(o.removeLinks) + "；去除关联宝贝：" +
              OnOff(o.removeRelatedBlocks) + "；生成手机端：" + OnOff(o.generateMobile) +
              "；只保留图片：" + OnOff(o.picturesOnly) + "；打乱标题：" + OnOff(o.shuffleTitle) +
              "；只要正方形主图：" + OnOff(o.squareOnly) + "；主图显示在详情中：" +
              OnOff(o.mainPicturesInDescription) + "；主图宽度：" + std::to_string(o.minWidth) +
              "～" + std::to_string(o.maxWidth) + "；仅使用详情中第几张图片作为主图：" +
              (o.useNthDescriptionPicture ? std::to_string(o.nthDescriptionPicture) : "否") +
              "；资质图：" + (o.qualificationNormalMode ? "普通" : "强力") + " 第" +
              std::to_string(o.qualificationPicture1) + "、" +
              std::to_string(o.qualificationPicture2) + "张" +
              (facts_.copyMode ? std::string("；采集折扣价：") + OnOff(o.copyDiscountPrice) : "") +
              "；同时处理：" + std::to_string(facts_.workers)));
  out += "</table>\n</section>\n</body></html>\n";
  // The number is saved before the list is cleared, because Summary needs it after End.
  counts_.problemRows = static_cast<long>(problems_.size());
  problems_.clear();
  problems_.shrink_to_fit();
  // The remembered failure is tested first, so after a lost row the tail is not even tried and the
  // report is dropped, however well the disk now behaves.
  if (writeFailed_ || !file_.Write(out)) {
    file_.Discard();
    return false;
  }
  // A name that is taken keeps what is there; the report goes.
  const std::string temporary = file_.temporaryPath();
  // If closing fails, the staged file is removed by the path taken beforehand, so no half-finished
  // report remains beside the package.
  if (file_.Close()) return true;
  (void)DeleteFileAt(temporary);  // gone or not, nothing stands under the report's name
  return false;
}

std::string RunReport::Summary() const {
  std::lock_guard lock(mutex_);
  // Before End, problemRows is still 0 and all the rows would count as fine. The two figures count
  // different things: with 12 rows, one of them with 3 failed pictures and no other issues, the
  // text says 3 pictures and 11 items.
  const long fine = counts_.rows - counts_.problemRows;
  return std::to_string(counts_.failedPictures) + " 张图片下载失败，" + std::to_string(fine) +
         " 个宝贝正常";
}

}  // namespace cenlu
