/*
 * Loads the package list from the database, lays it out as grid cells and answers which address a
 * click may open. BeginLoad claims the single loading slot, Load then queries, builds the fill and
 * publishes the addresses, and AddressToOpen looks them up by row. The mutex guards the address
 * list, while two atomic flags decide whether another load may start.
 */
#include "app/package_listing.h"

#include "text/text_patterns.h"

namespace cenlu {
namespace {

constexpr Rgb kNameColor{255, 128, 0};
constexpr Rgb kSummaryColor{0, 128, 128};
constexpr Rgb kDownloadColor{255, 80, 128};

}  // namespace

bool IsOpenableAddress(std::string_view address) {
  std::string_view rest;
  if (StartsWithText(address, "http://")) {
    rest = address.substr(7);
  } else if (StartsWithText(address, "https://")) {
    rest = address.substr(8);
  } else {
    return false;
  }
  // A host must follow; blanks and control characters have no place in an address.
  if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#') {
    return false;
  }
  for (char c : address) {
    // Where plain char is signed, bytes from 0x80 up would be negative and fail the test below, so
    // non-ASCII text would be refused without this cast.
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  return true;
}

std::optional<std::vector<PackageEntry>> LoadPackageEntries(const DatabaseSettings& settings) {
  ProductDatabase db(settings);
  if (!db.Connect()) return std::nullopt;
  auto table = db.Query("SELECT * FROM fyrj");
  // The result is already copied into table, so the connection can go before the rows are read.
  db.Close();
  if (!table) return std::nullopt;
  std::vector<PackageEntry> entries;
  entries.reserve(table->RowCount());
  for (size_t i = 0; i < table->RowCount(); ++i) {
    entries.push_back({table->Text(i, "name"), table->Text(i, "jianjie"), table->Text(i, "url")});
  }
  return entries;
}

ListingFill BuildListingFill(const std::vector<PackageEntry>& entries) {
  ListingFill fill;
  fill.columnWidths = {{1, 300}, {2, 100}};
  // Two entries still give 3 rows, five give 5. Padding rows get neither cells nor an address.
  fill.rowCount = std::max<int>(kDesignedRows, static_cast<int>(entries.size()));
  fill.cells.reserve(entries.size() * 3);
  fill.addresses.reserve(entries.size());
  int row = 0;
  for (const PackageEntry& entry : entries) {
    fill.addresses.push_back(entry.url);
    GridCell name;
    name.row = row;
    name.column = 0;
    name.text = entry.name;
    name.color = kNameColor;
    name.centredVertically = true;
    fill.cells.push_back(std::move(name));

    GridCell summary;
    summary.row = row;
    summary.column = 1;
    summary.text = entry.jianjie;
    summary.color = kSummaryColor;
    summary.wrapped = true;
    fill.cells.push_back(std::move(summary));

    GridCell download;
    download.row = row;
    download.column = 2;
    download.text = std::string(kDownloadCellText);
    download.color = kDownloadColor;
    download.wrapped = true;
    fill.cells.push_back(std::move(download));
    ++row;
  }
  return fill;
}

// After true, Load must run: it is what clears loading_, and until then further calls return
// false.
bool PackageListing::BeginLoad(std::string_view firstNameCell) {
  if (!firstNameCell.empty() || loaded_) return false;
  bool expected = false;
  // A second press while the loader runs finds (0,0) still empty; it must not start another.
  return loading_.compare_exchange_strong(expected, true);
}

std::optional<ListingFill> PackageListing::Load() {
  std::optional<ListingFill> result;
  if (auto entries = LoadPackageEntries(settings_)) {
    ListingFill fill = BuildListingFill(*entries);
    {
      // A reload (the first name was empty) replaces the list, so addresses keep matching
      // the rows that are shown.
      std::lock_guard lock(mutex_);
      // Copied, not moved, because the caller receives the same addresses inside the fill.
      addresses_ = fill.addresses;
    }
    // An empty list, or one whose first name is empty, leaves loaded_ false, so a later press may
    // load again.
    if (!entries->empty() && !entries->front().name.empty()) loaded_ = true;
    result = std::move(fill);
  }
  // Cleared after a failed query too; otherwise no later press could start a loader.
  loading_ = false;
  return result;
}

// Returns a copy made under the lock, since a reload may replace the list as soon as the lock is
// released. Rows beyond the last entry, such as the padding rows, give nullopt.
std::optional<std::string> PackageListing::AddressToOpen(int row, int column) const {
  if (column != 2 || row < 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (static_cast<size_t>(row) >= addresses_.size()) return std::nullopt;
  const std::string& address = addresses_[static_cast<size_t>(row)];
  if (!IsOpenableAddress(address)) return std::nullopt;
  return address;
}

std::vector<std::string> PackageListing::addresses() const {
  std::lock_guard lock(mutex_);
  return addresses_;
}

}  // namespace cenlu
