#pragma once
#include <optional>
#include <string>

namespace cenlu {

// Every option of the settings window; written before a job starts, read-only during it.
// The initial values are the defaults of both front ends.
struct ProcessOptions {
  std::string outputFolder;  // F; one trailing separator is ignored
  std::string packageName;   // N
  // N was generated, not typed: taken, it gets a suffix instead of being refused.
  bool packageNameGenerated = false;
  bool qualificationNormalMode = true;
  bool removeLinks = true;
  bool picturesOnly = false;
  bool shuffleTitle = false;
  bool squareOnly = false;
  bool mainPicturesInDescription = false;
  bool useNthDescriptionPicture = false;
  int nthDescriptionPicture = 1;
  bool generateMobile = true;
  bool removeRelatedBlocks = true;
  bool copyDiscountPrice = true;
  int minWidth = 250;
  int maxWidth = 5000;
  int qualificationPicture1 = 4;
  int qualificationPicture2 = 5;
  // Writes the run report beside the package (F/N.报告.html).
  bool writeReport = true;
};

// The row's step in the seller's round trip (values as the steps are counted to the person).
enum class RowStep {
  kNone = 0,   // no row seen yet
  kStep1 = 1,  // exported from the shop: pictures travel inside the description
  kStep2 = 2,  // frozen pictures dropped, qualification pictures chosen
  kStep3 = 3,  // the item has a number: main pictures and mobile description restored
};

// The number options as a front end read them, before their fallbacks. A number the person
// did not give (an empty box, a box without a leading number, an option left out) is 0.
struct OptionNumbers {
  std::optional<int> nthPicture;  // set: only the n-th description picture, n as given
  int minWidth = 0;               // 0 takes the default width
  int maxWidth = 0;
  int qualificationPicture1 = 0;  // below 1 takes the first picture
  int qualificationPicture2 = 0;  // below 1 takes the second picture
};
// Writes the numbers into the options with the fallbacks shared by the command line and the
// settings window. Without `nthPicture` the nth-picture fields stay as they are.
void ApplyOptionNumbers(const OptionNumbers& numbers, ProcessOptions& options);

// The leading decimal number of a box's text (leading white space and one sign allowed);
// a text that does not begin with a number reads as 0.
long long LeadingNumber(const std::string& text);

}  // namespace cenlu
