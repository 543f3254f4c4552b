#pragma once
// Item properties in the marketplace's coded form: the page shows "name:value" texts, the
// package wants pid:vid pairs, resolved through a per-category property dictionary that is
// fetched once and kept in WorkDir()/CategoryData.

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace cenlu {

class JobReporter;

struct ResolvedProperties {
  std::string cateProps;    // pid:vid; per resolved attribute
  std::string inputPids;    // property ids joined by ","
  std::string inputValues;  // free-text values joined by ","
};

struct DictionarySettings {
  int maxCacheWrites = 3;  // attempts to write a cache file before going on without it
  int retryWaitMs = 500;
};

std::vector<std::string> itemAttributes(const std::string& pageText);
// Decimal character references to characters; the text around them is dropped.
std::string decodeEntities(const std::string& text);

std::string CategoryCacheFolder();  // WorkDir()/CategoryData/
// The dictionary from the cache, else from the service. `reporter` hears about a cache file
// that cannot be written (the dictionary is used all the same).
std::string loadCategoryDictionary(const std::string& cid, JobReporter* reporter = nullptr,
                                   const DictionarySettings& settings = {});
std::string fetchCategoryDictionary(const std::string& cid, JobReporter* reporter = nullptr,
                                    const DictionarySettings& settings = {});
// Resolution against a dictionary text already at hand.
ResolvedProperties ResolveWithDictionary(const std::string& pageText,
                                         const std::string& dictionary);
ResolvedProperties resolveProperties(const std::string& pageText, const std::string& cid,
                                     JobReporter* reporter = nullptr);

// The dictionaries of one copy run. Items that need the same category at the same moment
// take turns: the first fetches and caches the dictionary, the others read the cache file. An
// answer that is no dictionary is not cached, so each item asks again, as one alone would.
class CategoryDictionaries {
 public:
  std::string Load(const std::string& cid, JobReporter* reporter = nullptr,
                   const DictionarySettings& settings = {});

 private:
  std::mutex mutex_;
  std::condition_variable loaded_;
  std::set<std::string> loading_;
};

}  // namespace cenlu
