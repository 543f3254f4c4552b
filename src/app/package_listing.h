#pragma once
// The list of downloadable data packages (table `fyrj`) for the download page's grid
// 高级表格2. The loader yields plain data: cells with their styles, the grid's row count and
// column widths, and the address list that clicks on "点击下载" look up. The GUI applies the
// fill on the interface thread and opens only what AddressToOpen returns.

#include "app/product_database.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct GridCell {
  int row = 0;       // 0-based
  int column = 0;    // 0-based
  std::string text;  // plain text
  Rgb color;
  Rgb background{255, 255, 255};
  int fontHeight = 20;  // character cell height in pixels
  bool centredHorizontally = true;
  bool centredVertically = false;  // column 0: one line, centred; columns 1, 2: from the top
  bool wrapped = false;
};

struct PackageEntry {
  std::string name;
  std::string jianjie;
  std::string url;
};

struct ListingFill {
  struct ColumnWidth {
    int column;
    int width;
  };
  std::vector<ColumnWidth> columnWidths;  // column 0 keeps its designed width
  int rowCount = 3;  // the grid has at least this many rows: 3 designed, then one per entry
  std::vector<GridCell> cells;
  std::vector<std::string> addresses;  // item r is the address of grid row r
};

inline constexpr int kDesignedRows = 3;
inline constexpr std::string_view kDownloadCellText = "点击下载";

// Only http and https addresses may be handed to the default browser.
bool IsOpenableAddress(std::string_view address);

// "SELECT * FROM fyrj" in the server's order; nullopt when the database cannot be reached,
// is not configured, or the query fails.
std::optional<std::vector<PackageEntry>> LoadPackageEntries(const DatabaseSettings& settings);

ListingFill BuildListingFill(const std::vector<PackageEntry>& entries);

// The download page's state: at most one loader at a time, no reload once a list with a
// first name is shown, and the address list shared by the loader and the click handler.
class PackageListing {
 public:
  explicit PackageListing(DatabaseSettings settings) : settings_(std::move(settings)) {}

  // an_fyrj pressed (interface thread): true when the GUI should start the loader thread
  // now; false when cell (0,0) has a name, a load is running or a list is already shown.
  bool BeginLoad(std::string_view firstNameCell);
  // The loader thread, after BeginLoad returned true. Nothing (and the grid untouched) when
  // the database fails; the next press then tries again.
  std::optional<ListingFill> Load();
  // A click on the grid (interface thread): the address to open, only for column 2 of a row
  // that has an entry and only when it is an http(s) address.
  std::optional<std::string> AddressToOpen(int row, int column) const;

  std::vector<std::string> addresses() const;
  bool loading() const { return loading_; }

 private:
  DatabaseSettings settings_;
  mutable std::mutex mutex_;
  std::vector<std::string> addresses_;
  std::atomic<bool> loading_{false};
  std::atomic<bool> loaded_{false};
};

}  // namespace cenlu
