// The row-step decisions a run takes on every row of a package: which step a row is at, the
// main pictures chosen from marked description pictures, and the mobile description carried
// through the PC description and taken out again. No picture is fetched: addresses lose "http".
#include "core/package_format.h"
#include "core/package_processor.h"
#include "core/picture_selection.h"
#include "core/process_options.h"
#include "fuzz_support.h"
#include "media/mobile_description.h"
#include "text/encoding.h"
#include "text/text_codes.h"

#include <cctype>
#include <cstdio>
#include <string>

using namespace cenlu;

namespace {

// A broken property names its line before the run stops, so a kept input explains itself.
#define CENLU_REQUIRE(condition)                                                             \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "row_stages: line %d: %s does not hold\n", __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (false)

bool ContainsFolded(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Every "http" (any case) loses its "p": the mobile pictures stay local, nothing is fetched.
void NoWebAddresses(std::string& text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i)
    if (ContainsFolded(std::string_view(text).substr(i, 4), "http")) text[i + 3] = '_';
}

// Runs of double quotes as one, ASCII letters small: the tag markers are matched in any case.
std::string Plain(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '"' || out.empty() || out.back() != '"')
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Characters only: no zero byte, and no byte that is no character (those come back as "?").
bool WholeText(const std::string& text) {
  return text.find('\0') == std::string::npos &&
         Utf16ToGbk(GbkToUtf16(text, Utf16End::kNoTerminator)) == text;
}

bool IsHex(std::string_view text) {
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The step of a row follows its number and its picture field: a row with a number is at step
// 1 or 3, one with number 0 at step 1 or 2, a negative number keeps it at step 1; the marker
// this program writes moves a row with a number or number 0 on.
void CheckRowStep(const std::string& numberId, const std::string& pictureField) {
  const long long id = LeadingNumber(numberId);
  const RowStep step = DecideRowStep(numberId, pictureField);
  // After ";", which no character ends with, so a cut character cannot swallow the marker.
  const RowStep marked = DecideRowStep(numberId, pictureField + ";" + std::string(kMarkerEntry));
  if (id > 0) {
    CENLU_REQUIRE(step == RowStep::kStep1 || step == RowStep::kStep3);
    CENLU_REQUIRE(marked == RowStep::kStep3);
  } else if (id == 0) {
    CENLU_REQUIRE(step == RowStep::kStep1 || step == RowStep::kStep2);
    CENLU_REQUIRE(marked == RowStep::kStep2);
  } else {
    CENLU_REQUIRE(step == RowStep::kStep1 && marked == RowStep::kStep1);
  }
  // An empty field says nothing: the number alone decides.
  CENLU_REQUIRE(DecideRowStep(numberId, "") == (id > 0 ? RowStep::kStep3 : RowStep::kStep1));
}

// Marked pictures: the picture field holds at most five entries "md5:1:k:|address;", each
// address one of the description's (or empty), and only a description with marked pictures
// gives any.
void CheckMarkedPictures(const std::string& description, bool show) {
  std::string changed = description;
  const std::string field = ChooseMarkedMainPictures(changed, show);
  CENLU_REQUIRE(HasMarkedPictures(description) == !field.empty());
  CENLU_REQUIRE(changed == description || (show && !field.empty()));
  const std::string plain = Plain(description);
  const bool wholeText = WholeText(description);
  std::size_t at = 0;
  for (std::size_t k = 0; at < field.size(); ++k) {
    CENLU_REQUIRE(k < kMaxPictures);
    const std::string head = ":1:" + std::to_string(k) + ":|";
    CENLU_REQUIRE(field.size() >= at + 32 + head.size() && IsHex(field.substr(at, 32)) &&
                  field.compare(at + 32, head.size(), head) == 0);
    const std::string hash = field.substr(at, 32);
    const std::size_t start = at + 32 + head.size();
    // The address may hold ";" itself: it ends at the ";" where its digest matches.
    std::size_t end = field.find(';', start);
    while (end != std::string::npos && Md5Hex(field.substr(start, end - start)) != hash)
      end = field.find(';', end + 1);
    CENLU_REQUIRE(end != std::string::npos);
    const std::string url = field.substr(start, end - start);
    CENLU_REQUIRE(url.empty() || ContainsFolded(url, "http://") || ContainsFolded(url, "https://"));
    // Bytes that are no character come back as "?"; a description of characters only holds
    // every chosen address as it is.
    CENLU_REQUIRE(url.empty() || !wholeText || plain.find(Plain(url)) != std::string::npos);
    at = end + 1;
  }
}

// The mobile description goes into the PC description and comes out again: the PC text before
// it is never changed, and a description without tables of its own comes back whole.
void CheckMobileRoundTrip(const std::string& description, std::string mobile) {
  static const std::string wapFolder = fuzz::ScratchFolder() + "/";
  NoWebAddresses(mobile);
  const bool tableFree = !ContainsFolded(description, "table") && !ContainsFolded(mobile, "table");
  if (tableFree) {
    // No hidden table: nothing moves.
    std::string kept = mobile;
    CENLU_REQUIRE(RestoreMobileDescription(description, kept) == description && kept == mobile);
  }
  bool writeFailed = false;
  std::string carried = mobile;
  const std::string stashed = StashMobileDescription(description, carried, wapFolder, &writeFailed);
  CENLU_REQUIRE(carried.empty() && !writeFailed);
  CENLU_REQUIRE(stashed.compare(0, description.size(), description) == 0);
  std::string restoredMobile = "untouched";
  const std::string restored = RestoreMobileDescription(stashed, restoredMobile);
  if (restoredMobile == "untouched") {
    CENLU_REQUIRE(restored == stashed);
  } else {
    const std::string_view open = "<wapDesc>", close = "</wapDesc>";
    CENLU_REQUIRE(
        restoredMobile.size() >= open.size() + close.size() &&
        restoredMobile.compare(0, open.size(), open) == 0 &&
        restoredMobile.compare(restoredMobile.size() - close.size(), close.size(), close) == 0);
    // Only for characters: a byte that is no character comes back as "?", and the table then
    // is not found again to be taken out.
    CENLU_REQUIRE(!tableFree || !WholeText(description) || !WholeText(mobile) ||
                  restored == description);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool show = in.ConsumeBool();
  const std::string numberId = in.ConsumeRandomLengthString(64);
  const std::string pictureField = in.ConsumeRandomLengthString(512);
  const std::string description = in.ConsumeRandomLengthString(1 << 16);
  const std::string mobile = in.ConsumeRemainingBytesAsString();
  CheckRowStep(numberId, pictureField);
  CheckMarkedPictures(description, show);
  CheckMobileRoundTrip(description, mobile);
  return 0;
}
