/*
 * Sorts pasted lines into item links, shop links and the rest, reads the shops page by page, and
 * ends with one list of ids without duplicates. collectLinks drives this: it normalises the text
 * and hands each id or shop to a Collector, which lives for one run and holds the result and what
 * is already known. For a shop, a URL template is built, stamped with the time and numbered per
 * page, and small parsers take the ids, the page count or a verification address from each answer.
 * The list is written to a file before the person is asked whether to go on. A stop request ends
 * the reading, but the ids found so far still go through those last steps.
 */
#include "copy/link_collection.h"

#include "copy/copy_text.h"
#include "copy/marketplace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/job_stop.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <unordered_set>

namespace cenlu {

namespace {

std::string CountText(std::size_t n) { return std::to_string(n); }

// Holds the state that the lines of one paste share: an item found through two shops is listed
// once, at its first place, and a failed verification affects the shops after it.
class Collector {
 public:
  // The three arguments are kept as references, so they must outlive the collector.
  Collector(JobReporter& reporter, Verifier& verifier, const CollectSettings& settings)
      : reporter_(reporter), verifier_(verifier), settings_(settings) {}

  // Returns false for an id already known. The id list and the list text grow together, so the
  // file has one line per id.
  bool AddId(const std::string& id) {
    if (!known_.insert(id).second) return false;
    result.ids.push_back(id);
    result.linkListText += prefix_ + id + "\r\n";
    return true;
  }

  void Progress() {
    reporter_.Status("正在整理链接...." + CountText(result.ids.size()) + "个宝贝");
  }

  // Ids are added page by page, so a shop given up on page 4 still contributes pages 1 to 3. The
  // line serves the messages and the abandoned list, the template the requests.
  void ReadShop(const std::string& line, const std::string& listTemplate) {
    // Once a verification has failed, later shops are only listed as abandoned, without a request
    // or a further message.
    if (verificationFailed_) {
      result.abandonedLinks.push_back(line);
      return;
    }
    ListSession session;
    // The time stamp is filled once, so every page of the shop carries that of the first.
    const std::string filled = FillListTemplate(listTemplate, NowMillis());
    int pageCount = 0;
    for (int page = 1; page <= settings_.maxPages; ++page) {
      const std::string url = filled + "&pageNo=" + std::to_string(page);
      std::vector<std::string> ids;
      std::string answer;
      // Both counters start anew for each page, so trouble on one page does not use up the
      // attempts of the next.
      int empty = 0, verifications = 0;
      while (true) {
        // A stop leaves the shop without listing it as abandoned.
        if (JobStopRequested()) return;
        std::string body = session.Fetch(url, settings_.listTimeoutSeconds);
        // The parsing works on GBK text. An answer that is not valid UTF-8 is taken as it is.
        answer = IsValidUtf8(body) ? Utf8ToGbk(body) : body;
        ids = ListPageIds(answer);
        if (!ids.empty()) break;
        const std::string verifyUrl = AntiRobotUrl(answer);
        if (!verifyUrl.empty()) {
          // With the default of 3, the person is asked up to three times for a page and a fourth
          // such answer gives the shop up.
          if (++verifications > settings_.maxVerifications) {
            GiveUp(line, "亲，淘宝连续要求验证，店铺链接没有读完，已跳过：" + line);
            return;
          }
          if (!verifier_.Verify(verifyUrl)) {
            verificationFailed_ = true;
            GiveUp(line,
                   "亲，淘宝要求验证才能读取店铺的宝贝列表，验证没有完成，"
                   "没有读完的店铺链接已跳过：" +
                       line);
            return;
          }
          // The session was opened before the verification, so it takes up the cookies again
          // before the same page is asked for. This round does not count as an empty answer.
          session.ReloadCookies();
          continue;
        }
        // With the default of 5, the fifth answer without ids ends the shop, after four waits.
        if (++empty >= settings_.maxEmptyAnswers) {
          GiveUp(line, "亲，店铺宝贝列表第" + std::to_string(page) + "页连续" +
                           std::to_string(empty) + "次没有返回宝贝，已停止读取这个店铺：" + line);
          return;
        }
        pumpingWait(settings_.retryWaitMs);
      }
      for (const auto& id : ids) AddId(id);
      Progress();
      // The count of the first page holds for the whole shop. When it is absent it is 0, so the
      // test below ends the reading after page 1.
      if (page == 1) pageCount = ListPageCount(answer);
      if (page >= pageCount) return;
      pumpingWait(settings_.pageWaitMs);
    }
  }

  CollectedLinks result;

 private:
  // Ids already collected from this shop stay in the result.
  void GiveUp(const std::string& line, const std::string& message) {
    result.abandonedLinks.push_back(line);
    reporter_.Message("提示", message);
  }

  JobReporter& reporter_;
  Verifier& verifier_;
  const CollectSettings& settings_;
  std::unordered_set<std::string> known_;
  const std::string prefix_ = ItemLinkPrefix();
  bool verificationFailed_ = false;
};

}  // namespace

// The number counts all the links, the list is cut: 25 links give "25", twenty lines and a closing
// "……".
std::string IgnoredLinksMessage(const std::vector<std::string>& links) {
  std::string text = "亲，下面" + CountText(links.size()) +
                     "个链接不是淘宝的店铺链接或者宝贝链接，已忽略，不会复制：";
  for (std::size_t i = 0; i < links.size() && i < kIgnoredLinksShown; ++i)
    text += "\r\n" + links[i];
  if (links.size() > kIgnoredLinksShown) text += "\r\n……";
  return text;
}

std::vector<std::string> NormaliseLinkLines(const std::string& pastedText) {
  std::string text = ReplaceAll(pastedText, "\r\n", "\n", true);
  text = ReplaceAll(text, "\r", "\n", true);
  text = ReplaceAll(text, "http", "\nhttp", true);
  std::vector<std::string> lines;
  for (auto& piece : SplitText(text, "\n")) {
    std::string line(Trim(piece, kTypedBlanks));
    if (line.empty()) continue;
    lines.push_back(ReplaceAll(line, "https:", "http:", false));
  }
  return lines;
}

std::string LinkOfLine(const std::string& line) {
  const std::size_t end = line.find_first_of(" \t\v\f");
  return end == std::string::npos ? line : line.substr(0, end);
}

// The added "&" gives an id at the very end of the link something to stop at: "item.htm?id=123"
// yields "123".
std::string ItemIdOfLink(const std::string& line) { return TextBetween(line + "&", "id=", "&"); }

std::string ListTemplateOf(const std::string& line) {
  const MarketplaceHosts hosts = CurrentMarketplace();
  const std::string link = LinkOfLine(line);
  if (!IsMarketplaceLink(link, hosts)) return {};
  const auto parts = ParseUrl(link, true);
  // The shop is its host: the list service is asked over https whatever the link said.
  const std::string base = "https://" + parts->host;
  // Any path but a category page is asked as a search over the whole shop, narrowed by the keyword
  // if the link carries one.
  if (!parts->path.starts_with("/category-")) {
    const std::string keyword = TextBetween(link + "&", "keyword=", "&");
    // The bracketed parts are placeholders. FillListTemplate looks for exactly these spellings, so
    // both places must be changed together.
    std::string tpl = base +
                      "/i/asynSearch.htm?_ksTS=[1446461063567]_576&callback=jsonp504&mid=[w-"
                      "8326813979-0]&wid=[8326813979]&path=/search.htm&search=y";
    if (!keyword.empty()) tpl += "&keyword=" + keyword;
    return tpl + "&spm=[spm]";
  }
  const std::string category = TextBetween(link, "category-", ".htm");
  std::string catId = category;
  std::string parents;
  long dash = FindText(category, "-", 1, true);
  if (dash > 0) {
    // category-<id>-<n>.htm: the list service files the items under the leading id; the
    // parent values of the link narrow it the way the shop's own page does.
    catId = category.substr(0, dash - 1);
    const std::string parentCat = TextBetween(link + "&", "parentCatId=", "&");
    const std::string parentPage = TextBetween(link + "&", "parentCatPageId=", "&");
    if (!parentCat.empty()) parents += "&parentCatId=" + parentCat;
    if (!parentPage.empty()) parents += "&parentCatPageId=" + parentPage;
  }
  return base +
         "/i/asynSearch.htm?_ksTS=[1446461063567]_572&callback=jsonp573&mid=[w-8326813979-0]&"
         "wid=[8326813979]&path=/category-" +
         category + ".htm&spm=[spm]&search=y&catId=" + catId + parents;
}

// Only the time stamp differs between shops; the other placeholders get fixed values.
std::string FillListTemplate(const std::string& listTemplate, const std::string& millis) {
  return ReplaceMany(listTemplate, {{"[spm]", "a1z10.5-c.w4002-8326813979.88.Xw2AyT"},
                                    {"[w-8326813979-0]", "w-8326813979-0"},
                                    {"[8326813979]", "8326813979"},
                                    {"[1446461063567]", millis}});
}

// "itemIds=1,2,,3&" gives 1, 2 and 3. ReadShop takes an empty result as a sign that the answer is
// no usable list page.
std::vector<std::string> ListPageIds(const std::string& answer) {
  std::vector<std::string> ids;
  const std::string list = TextBetween(answer, "itemIds=", "&");
  if (list.empty()) return ids;
  for (auto& piece : SplitText(list, ",")) {
    std::string id(Trim(piece, kTypedBlanks));
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

int ListPageCount(const std::string& answer) {
  // The backslash belongs to the mark, as the quotes inside the answer are escaped. Ending at
  // "/span" leaves the "<" in place: "1/25<" then yields "25".
  const std::string info = TextBetween(answer, "page-info\\\">", "/span");
  const std::string count = TextBetween(info, "/", "<");
  long long n = 0;
  for (char c : count) {
    if (c < '0' || c > '9') break;
    n = n * 10 + (c - '0');
    // Stops long before the number could leave the range of int.
    if (n > 1000000) break;
  }
  return static_cast<int>(n);
}

std::string AntiRobotUrl(const std::string& answer) {
  if (!ContainsText(answer, "rgv587_flag", false)) return {};
  // Without the quotes, "url":"X"} reads url:X} and the cut gives X.
  const std::string unquoted = ReplaceAll(answer, "\"", "", true);
  return TextBetween(unquoted, "url:", "}");
}

CollectedLinks collectLinks(const std::string& pastedText, const std::string& packageName,
                            JobReporter& reporter, Verifier& verifier,
                            const CollectSettings& settings) {
  reporter.Status("正在整理链接....");
  const MarketplaceHosts hosts = CurrentMarketplace();
  Collector collector(reporter, verifier, settings);
  for (const auto& line : NormaliseLinkLines(pastedText)) {
    if (JobStopRequested()) break;
    const std::string link = LinkOfLine(line);
    if (!IsMarketplaceLink(link, hosts)) {
      // Words between the links are no links; an address elsewhere, or one that only names
      // the marketplace, is shown to the person.
      if (StartsWithText(line, "http", false) ||
          (!hosts.mainDomain.empty() && ContainsText(line, hosts.mainDomain, false)))
        collector.result.ignoredLinks.push_back(line);
      continue;
    }
    // The test looks at the link alone, so words behind a shop link cannot turn it into an item
    // link.
    if (ContainsText(link, "item.htm?", true)) {
      const std::string id = ItemIdOfLink(link);
      if (id.empty()) continue;
      if (collector.AddId(id)) collector.Progress();
      continue;
    }
    const std::string listTemplate = ListTemplateOf(link);
    if (listTemplate.empty()) continue;
    collector.ReadShop(line, listTemplate);
  }

  // The result is moved out, so the collector must not be used after this.
  CollectedLinks result = std::move(collector.result);
  if (!result.ignoredLinks.empty())
    reporter.Message("提示", IgnoredLinksMessage(result.ignoredLinks));
  const std::size_t n = result.ids.size();
  const std::string folder = ProgramFolder();
  CreateFolderPath(folder);
  // The number of items is part of the file name. The file is written before the count is tested,
  // so a run without items leaves one too.
  result.linkListPath =
      WithTrailingBackslash(folder) +
      SafeFileName("CSV[" + packageName + "]对应的宝贝链接地址_" + CountText(n) + ".txt");
  // The list is what the seller keeps of the links: a run without it is no success.
  if (!WriteFileBytes(result.linkListPath, result.linkListText)) {
    const std::string text = "亲，宝贝链接地址文件无法写入：" + result.linkListPath;
    reporter.Status(text);
    reporter.Message("提示", text);
    result.outcome = CollectedLinks::kCannotWrite;
    return result;
  }
  if (n == 0) {
    reporter.Status("亲填写的链接中没有淘宝店铺链接或者宝贝链接...");
    result.outcome = CollectedLinks::kNoItems;
    return result;
  }
  reporter.Status("宝贝链接整理完成，共" + CountText(n) + "个宝贝。");
  // After a refusal the ids and the written file remain, so the caller has to go by the outcome
  // and not by the ids.
  if (!reporter.Question(
          "提示", "宝贝链接整理完成，共" + CountText(n) + "个宝贝，是否继续复制并自动处理？")) {
    reporter.Status("亲已经取消了复制宝贝。");
    result.outcome = CollectedLinks::kCancelled;
    return result;
  }
  result.outcome = CollectedLinks::kContinue;
  return result;
}

}  // namespace cenlu
