#pragma once
// The data package as files: decoding and normalising an input CSV, field lookup by Chinese
// column name, the picture field grammar and the exact bytes of a written package.

#include "platform/staged_file.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class JobReporter;

inline constexpr int kColumnCount = 63;
// How BuildRow writes a column's value.
enum class ColumnRule {
  kQuoted,      // always in double quotes
  kQuotedElse,  // in double quotes, or the fallback (quotes included) when empty
  kDefault,     // as is, or the fallback when empty
  kAsIs,
};
// One column of the package: its English and Chinese name and how its value is written.
struct Column {
  const char* english;
  const char* chinese;
  ColumnRule rule;
  const char* fallback;
};
// Every column in template order.
extern const Column kColumns[kColumnCount];

// "version 1.00" LF english names LF chinese names (no line feed after the third line).
const std::string& HeaderTemplate();
// The picture field of a row whose main pictures travel in its description; the marker name
// in it tells later steps that this tool wrote the row.
inline constexpr std::string_view kMarkerName = "cenlu";
inline constexpr std::string_view kMarkerEntry = "cenlu:1:0:|;";

// The marker picture written as cenlu.tbi; exactly kMarkerPictureSize bytes.
inline constexpr std::size_t kMarkerPictureSize = 29093;
const std::string& MarkerPicture();

struct DataPackage {
  std::string path;
  std::string pictureFolder;  // ends with a separator
  std::string header;         // Chinese header line as found
  std::string rows;           // normalised rows separated by CR LF
};

// The picture folder of the package at `packagePath`: the path without its ".csv" extension
// (any case), ending with a separator. Only the extension goes: a folder such as "a.csv.d"
// on the way keeps its name.
std::string PictureFolderOf(std::string_view packagePath);

// Decodes (UTF-16LE, UTF-8, GBK) and normalises the file's bytes. Returns the data rows;
// "" when the bytes are not a package. `header` receives the Chinese header line, if any.
std::string ReadPackageText(std::string_view bytes, std::string* header);
// ReadPackageText of the file at `path`, read `pieceBytes` at a time: a UTF-16 package's bytes
// are never held whole beside its text. False when the file cannot be read.
[[nodiscard]] bool ReadPackageFile(std::string_view path, std::string& rows, std::string* header,
                                   std::size_t pieceBytes = 1 << 20);
long CountRows(std::string_view rows);
// The n-th row (1-based), or "" out of range.
std::string RowAt(std::string_view rows, long n);
// The value of the first column named `name`: outer quotes removed, inner doubled quotes
// kept. A row with more than 65 fields is written to the diagnostic file and reported.
std::string FieldOf(std::string_view row, std::string_view header, std::string_view name,
                    JobReporter* reporter = nullptr);
// Splits a row and the header line once, so many columns can be read cheaply. A row with
// more than 65 fields is written to the diagnostic file and reported once.
class RowFields {
 public:
  RowFields(std::string_view row, std::string_view header, JobReporter* reporter = nullptr);
  std::string Get(std::string_view name) const;

 private:
  std::vector<std::string_view> fields_, names_;
};

// Outer quotes off, inner doubled quotes kept.
std::string StripFieldQuotes(std::string_view value);
// Steps 1 to 14 of the normalisation on decoded text.
std::string NormalisePackageText(std::string text, std::string* header);

// Fills `out` with the URLs of a picture field, or else its picture names; returns the count.
std::size_t SplitPictureField(std::string_view field, std::vector<std::string>& out);

// Writes the output CSV: UTF-16LE with BOM, header template, rows appended as built. The
// file is held exclusively (an advisory lock) until Close.
class PackageWriter {
 public:
  PackageWriter() = default;
  ~PackageWriter();
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // Creates the package under a new temporary name beside `path` (never an existing file);
  // Close gives it the name `path`.
  [[nodiscard]] bool Open(const std::string& path);
  [[nodiscard]] bool WriteHeader();
  // Writes separator + row. Rows reach the disk at once, so a run that stops early leaves
  // a readable package.
  [[nodiscard]] bool AppendRow(std::string_view row, std::string_view separator);
  // Closes the file and renames it to its final name unless something is there already.
  // A run that is killed leaves only the temporary file, which no later run takes for a
  // package or writes over. True when the package stands under its final name.
  [[nodiscard]] bool Close();
  // The temporary file's path while the package is being written.
  const std::string& temporaryPath() const { return file_.temporaryPath(); }

 private:
  [[nodiscard]] bool Write(std::string_view text);
  StagedFile file_;
};

}  // namespace cenlu
