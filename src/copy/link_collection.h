#pragma once
// Turns pasted Taobao links (shops, shop categories, in-shop searches, items) into an ordered
// list of item ids, reading shop list pages through the shop's asynchronous search service.

#include <string>
#include <vector>

namespace cenlu {

class JobReporter;

// The person's side of the marketplace's anti-robot answer: the GUI shows the page in its
// login window, the command line asks the person to pass it in a browser. Returns when the
// verification is over; false when nobody could pass it (no terminal, given up), and the
// collection then stops asking.
class Verifier {
 public:
  virtual ~Verifier() = default;
  virtual bool Verify(const std::string& url) = 0;
};

struct CollectSettings {
  int pageWaitMs = 1000;     // between two list pages of a shop
  int retryWaitMs = 1000;    // before asking again for a page that held no ids
  int maxEmptyAnswers = 5;   // answers without ids (and without the anti-robot flag) per page
  int maxVerifications = 3;  // anti-robot answers per page
  int maxPages = 999;
  int listTimeoutSeconds = 30;
};

struct CollectedLinks {
  // kCannotWrite: the link list file could not be written (reported); nothing was copied.
  enum Outcome { kContinue, kNoItems, kCancelled, kCannotWrite } outcome = kNoItems;
  std::vector<std::string> ids;             // in the order found
  std::string linkListText;                 // item link + CR LF per id
  std::string linkListPath;                 // the link list file written
  std::vector<std::string> abandonedLinks;  // shop links whose pages could not all be read
  std::vector<std::string> ignoredLinks;    // lines that name no marketplace page, in order
};

// The lines shown by name in the message about ignored links.
inline constexpr std::size_t kIgnoredLinksShown = 20;

// The lines of the pasted text, one link per line, "https:" written as "http:".
std::vector<std::string> NormaliseLinkLines(const std::string& pastedText);
// The link a line starts with: the text up to its first blank.
std::string LinkOfLine(const std::string& line);
// The id of an item link ("" when it has none).
std::string ItemIdOfLink(const std::string& line);
// The list-page URL template of a shop link (https on the link's host); "" when the line does
// not start with a marketplace address.
std::string ListTemplateOf(const std::string& line);
// The template with its placeholders filled (time stamp = millis).
std::string FillListTemplate(const std::string& listTemplate, const std::string& millis);
// The ids of one list page answer, and its page count (0 when absent).
std::vector<std::string> ListPageIds(const std::string& answer);
int ListPageCount(const std::string& answer);
// The verification address of an anti-robot answer, "" when the answer is no such thing.
std::string AntiRobotUrl(const std::string& answer);

// What the person is told about the lines that were ignored.
std::string IgnoredLinksMessage(const std::vector<std::string>& links);

// Collects, writes the link list file (program folder) and asks the person whether to go on.
CollectedLinks collectLinks(const std::string& pastedText, const std::string& packageName,
                            JobReporter& reporter, Verifier& verifier,
                            const CollectSettings& settings = {});

}  // namespace cenlu
