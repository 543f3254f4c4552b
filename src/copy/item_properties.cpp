/*
 * Cuts the attribute texts out of an item page and looks each one up in a category's property
 * dictionary, giving coded pairs where an entry fits and typed-in values for a few named
 * properties where none does. The dictionary comes from a cache file named after the category id,
 * or else from the marketplace's service, whose answer is flattened and cached on the way.
 * resolveProperties runs the whole chain for one item. CategoryDictionaries::Load does the loading
 * step for threads that share one object, and ResolveWithDictionary then works on the text alone.
 */
#include "copy/item_properties.h"

#include "copy/copy_text.h"
#include "copy/marketplace.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/job_reporter.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "text/text_patterns.h"

#include <cstdint>

namespace cenlu {

namespace {

// A category id names a cache file, so only digits are accepted.
bool IsCategoryId(const std::string& cid) {
  // The callers test this before they build a path or a URL from the id, and answer a refused id
  // with an empty dictionary.
  if (cid.empty() || cid.size() > 20) return false;
  for (char c : cid)
    if (c < '0' || c > '9') return false;
  return true;
}

// The comma goes only between entries: "" becomes "20000", then "20000,10016". A property id and
// its value are appended together, so that both lists keep the same order.
void AppendListed(std::string& field, const std::string& text) {
  if (!field.empty()) field += ",";
  field += text;
}

// Low byte first: 0x4E2D is stored as 2D 4E. Higher bits are dropped, so the caller splits a code
// above 0xFFFF into two units beforehand.
void PutUnit(std::string& utf16, std::uint32_t unit) {
  utf16.push_back(static_cast<char>(unit & 0xFF));
  utf16.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::vector<std::string> itemAttributes(const std::string& pageText) {
  std::vector<std::string> attributes;
  // The marker chooses between two page layouts. With it the attribute texts are taken as they
  // stand; without it the part after the colon is decoded from character references.
  if (ContainsText(pageText, "-淘宝网", false)) {
    const std::string block = TextBetween(pageText, "attributes-list||>", "</ul>");
    CollectBetween(block, "||>", "</li>", attributes);
    return attributes;
  }
  const std::string block = TextBetween(pageText, "attributes-list", "</ul>");
  std::vector<std::string> found;
  // An attribute text here follows a tag whose last quoted value ends in ";", as a value made of
  // character references does.
  CollectBetween(block, ";||>", "</li>", found);
  for (const auto& text : found) {
    const auto pieces = SplitText(text, ":");
    if (pieces.size() < 2) {
      attributes.push_back(text);
      continue;
    }
    attributes.push_back(pieces[0] + ":" + decodeEntities(pieces[1]));
  }
  return attributes;
}

std::string decodeEntities(const std::string& text) {
  const auto pieces = SplitText(text, "&#");
  std::vector<std::uint32_t> codes;
  // Piece 0 is the text before the first reference, so it holds no code. In "&#20013;" the digits
  // are read up to the ";" and give 0x4E2D.
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::uint32_t code = 0;
    for (char c : pieces[i]) {
      if (c < '0' || c > '9') break;
      code = code * 10 + static_cast<std::uint32_t>(c - '0');
      // Stopping here keeps the next multiplication far inside 32 bits. The oversized code is
      // still stored, and the loop below drops it.
      if (code > 0x10FFFF) break;
    }
    codes.push_back(code);
  }
  std::string utf16;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::uint32_t code = codes[i];
    // A zero unit would end the conversion, and a lone surrogate cannot be converted.
    if (code == 0 || code > 0x10FFFF) continue;
    if (code >= 0xD800 && code <= 0xDBFF) {
      // Two references can spell one surrogate pair. Both halves are written and the index moves
      // past the second, which would otherwise be dropped as a lone one.
      if (i + 1 < codes.size() && codes[i + 1] >= 0xDC00 && codes[i + 1] <= 0xDFFF) {
        PutUnit(utf16, code);
        PutUnit(utf16, codes[++i]);
      }
      continue;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) continue;
    if (code > 0xFFFF) {
      // Splits a code into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits give 0xD83D
      // and lower ten bits 0xDE00.
      code -= 0x10000;
      PutUnit(utf16, 0xD800 + (code >> 10));
      PutUnit(utf16, 0xDC00 + (code & 0x3FF));
      continue;
    }
    PutUnit(utf16, code);
  }
  return utf16.empty() ? std::string() : Utf16ToGbk(utf16);
}

std::string CategoryCacheFolder() {
  return WithTrailingBackslash(WithTrailingBackslash(WorkDir()) + "CategoryData");
}

// Asks the service without looking at the cache, then writes the cache file. A failed write does
// not change the returned dictionary.
std::string fetchCategoryDictionary(const std::string& cid, JobReporter* reporter,
                                    const DictionarySettings& settings) {
  if (!IsCategoryId(cid)) return {};
  const MarketplaceHosts hosts = CurrentMarketplace();
  const std::string url = "https://" + hosts.apiHost +
                          "/apitools/ajax_props.do?act=props&cid=" + cid +
                          "&restBool=false&ua=" + hosts.clientToken;
  const std::string body = FetchMarketBytes(url);
  const std::string answer = Utf8ToGbk(body);
  // Anything but a property answer (an error or login page) serves this item only.
  if (!ContainsText(answer, "cid", true) || ContainsText(answer, "parent_cid", true)) return answer;
  // The order of the steps matters: quotes go first, then each "{" starts a new line, and only
  // then does the left mark of the cut, "{prop_value:[" with a line end, exist in the text.
  std::string text = ReplaceAll(answer, "\"", "", true);
  text = ReplaceAll(text, "{", "\r\n{", true);
  const std::string dictionary = TextBetween(text, "{prop_value:[\r\n", "]}}");

  const std::string folder = CategoryCacheFolder();
  CreateFolderPath(folder);  // a folder that cannot be made fails the write below, reported
  const std::string path = folder + SafeFileName(cid + ".txt");
  for (int attempt = 1;; ++attempt) {
    // Replaced whole: a crash leaves the old dictionary or the new one, never half of it.
    if (ReplaceFileBytes(path, dictionary + "\r\n")) break;
    // With the default settings there are three attempts with 500 ms between them, and no wait
    // after the last.
    if (attempt >= settings.maxCacheWrites) {
      // The dictionary is fetched again next time; one that cannot be deleted is an older
      // whole one (writes replace the file whole), still right to use.
      (void)DeleteFileAt(path);
      if (reporter) reporter->Status("亲，类目属性缓存文件无法写入，本次不缓存：" + path);
      break;
    }
    pumpingWait(settings.retryWaitMs);
  }
  return dictionary;
}

std::string loadCategoryDictionary(const std::string& cid, JobReporter* reporter,
                                   const DictionarySettings& settings) {
  if (!IsCategoryId(cid)) return {};
  const std::string path = CategoryCacheFolder() + cid + ".txt";
  std::string text;
  // A file that exists but cannot be read is treated like a missing one, and the service is asked.
  if (FileExists(path) && ReadFileBytes(path, text)) return text;
  return fetchCategoryDictionary(cid, reporter, settings);
}

std::string CategoryDictionaries::Load(const std::string& cid, JobReporter* reporter,
                                       const DictionarySettings& settings) {
  if (!IsCategoryId(cid)) return {};
  const std::string path = CategoryCacheFolder() + cid + ".txt";
  {
    std::unique_lock lock(mutex_);
    // Waits only while this same category is being fetched; other categories pass. If the other
    // thread left no cache file, the read below fails and this thread becomes the one that
    // fetches.
    loaded_.wait(lock, [&] { return loading_.count(cid) == 0; });
    // Read under the lock: a cache file is small, and no item may start writing it meanwhile.
    std::string text;
    if (FileExists(path) && ReadFileBytes(path, text)) return text;
    loading_.insert(cid);
  }
  // Runs without the lock, so that a slow answer or the waits between cache writes do not hold up
  // items of other categories.
  std::string dictionary = fetchCategoryDictionary(cid, reporter, settings);
  {
    std::lock_guard lock(mutex_);
    loading_.erase(cid);
  }
  // All waiters are woken because they may wait for different categories; a single wake-up could
  // reach one whose category is still loading.
  loaded_.notify_all();
  return dictionary;
}

ResolvedProperties ResolveWithDictionary(const std::string& pageText,
                                         const std::string& dictionary) {
  ResolvedProperties out;
  for (auto attribute : itemAttributes(pageText)) {
    attribute = ReplaceAll(attribute, "&nbsp;", "", false);
    if (ContainsText(attribute, "颜色:", false)) continue;  // a SKU property
    if (!ContainsText(attribute, ":", true)) continue;
    // The separator with a blank is tried first, so "A: B" gives "B" and not " B", which would not
    // equal the dictionary's text.
    auto pieces = SplitText(attribute, ": ");
    if (pieces.size() == 1) pieces = SplitText(attribute, ":");
    if (pieces.size() < 2) continue;
    const std::string name = pieces[0];
    // The dictionary keeps the backslashes of the service's answer, so "a/b" has to be looked up
    // as "a\/b".
    const std::string value = ReplaceAll(pieces[1], "/", "\\/", true);
    if (value.empty()) continue;

    std::vector<std::string> entries;
    // Each candidate runs from a place where the value occurs to the end of its entry. The closing
    // brace is kept because the vid is cut out up to it.
    CollectBetween(dictionary, value, "}", entries, {.withRight = true, .caseSensitive = true});
    const std::string* winner = nullptr;
    for (const auto& entry : entries) {
      // The same value can occur under several properties, so both the property name and the value
      // must fit.
      if (TextBetween(entry, "prop_name:", ",") == name &&
          TextBetween(entry, "name_alias:", ",") == value) {
        winner = &entry;
        break;
      }
    }
    // A single candidate is accepted even when its names differ. With several and no exact fit,
    // none is chosen.
    if (!winner && entries.size() == 1) winner = &entries.front();
    std::string pid, vid;
    if (winner) {
      pid = TextBetween(*winner, "pid:", ",");
      vid = TextBetween(*winner, "vid:", "}");
    }

    // The entry knows the brand property but has no vid for this value, so the value goes in as
    // typed text. The block below needs an empty pid, so the brand is not added twice.
    if (pid == "20000" && vid.empty() && name == "品牌") {
      AppendListed(out.inputPids, "20000");
      AppendListed(out.inputValues, value);
    }
    if (pid.empty()) {
      if (name == "品牌") {
        AppendListed(out.inputPids, "20000");
        AppendListed(out.inputValues, value);
      } else if (name == "品名") {
        out.inputValues += ";品名;" + value;
      } else if (name == "注册证号") {
        AppendListed(out.inputPids, "132644733");
        AppendListed(out.inputValues, value);
      } else if (name == "包装清单") {
        AppendListed(out.inputPids, "137418063");
        AppendListed(out.inputValues, value);
      } else if (name == "型号") {
        AppendListed(out.inputPids, "10016");
        AppendListed(out.inputValues, value);
      }
    }
    // A pair needs both ids, and a vid of "0" counts as none. Pid 10016 with vid 55 adds
    // "10016:55;".
    if (!pid.empty() && !vid.empty() && vid != "0") out.cateProps += pid + ":" + vid + ";";
  }
  return out;
}

// Does not take turns with CategoryDictionaries; threads that share a category use its Load and
// then ResolveWithDictionary.
ResolvedProperties resolveProperties(const std::string& pageText, const std::string& cid,
                                     JobReporter* reporter) {
  const std::string dictionary = loadCategoryDictionary(cid, reporter);
  return ResolveWithDictionary(pageText, dictionary);
}

}  // namespace cenlu
