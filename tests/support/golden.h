#pragma once
// Golden packages: a case folder holds input.csv (and its picture folder input/), args.txt
// (extra command-line options, one line) and expected.csv. The run's output folder and time
// stamp are written as {OUT} and {T} in expected.csv, so it compares byte for byte otherwise.

#include <map>
#include <string>
#include <vector>

namespace cenlu::test {

// Decoded package text (UTF-16LE with BOM -> byte text) with the run's folder and time
// stamp replaced by placeholders.
std::string NormaliseRunText(const std::string& packageBytes, const std::string& outFolder);
// "" when equal; otherwise where the first difference is: row, column name, both values.
std::string FirstDifference(const std::string& expectedText, const std::string& actualText);

// A row by English column name -> value as in the package.
using PackageRow = std::map<std::string, std::string>;
// Writes a package of these rows (header, CR LF before each row); a failed write fails the
// calling test.
void WritePackageRows(const std::string& path, const std::vector<PackageRow>& rows);

}  // namespace cenlu::test
