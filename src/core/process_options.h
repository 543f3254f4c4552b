#pragma once
#include <string>

namespace cenlu {

// Every option of the settings window; written before a job starts, read-only during it.
struct ProcessOptions {
  std::string outputFolder;  // F; one trailing separator is ignored
  std::string packageName;   // N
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
};

// The row's step in the seller's round trip: 1, 2 or 3 (0 = none yet).
using RowStep = int;

// The leading decimal number of a box's text (leading white space and one sign allowed);
// a text that does not begin with a number reads as 0.
long long LeadingNumber(const std::string& text);

}  // namespace cenlu
