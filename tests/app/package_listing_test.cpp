/*
 * Checks the package list from the rows of a database table to the address that a click opens.
 * BuildListingFill turns entries into cells, column widths, a row count and a list of addresses.
 * PackageListing loads in two steps: BeginLoad() decides from the text of the first cell and its
 * own state whether a load may start, then Load() reads the rows and keeps their addresses for
 * AddressToOpen(). The database tests share a fixture that creates the table in a scratch database
 * of its own.
 */
#include "app/package_listing.h"

#include "app/service_env.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace cenlu {
namespace {

TEST(OpenAddressTest, OnlyHttpAddressesAreOpened) {
  struct Case {
    const char* address;
    bool open;
  } cases[] = {
      {"http://pan.example.com/s/1abc", true},
      {"https://pan.example.com/s/1abc?pwd=x#top", true},
      {"HTTPS://PAN.EXAMPLE.COM/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"ftp://files.example.com/a.zip", false},
      {"", false},
      {"http://", false},
      {"https:///etc/passwd", false},
      {" http://pan.example.com/", false},
      {"http://pan.example.com/a b", false},
      {"http://pan.example.com/\n", false},
      {"httpx://pan.example.com/", false},
      {"/etc/passwd", false},
      {"http:pan.example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOpenableAddress(c.address), c.open) << c.address;
}

// Numbers count from 1 while grid rows count from 0, so entry 1 lands in row 0.
std::vector<PackageEntry> Entries(int n) {
  std::vector<PackageEntry> entries;
  for (int i = 1; i <= n; ++i) {
    entries.push_back({"数据包" + std::to_string(i), "简介" + std::to_string(i),
                       "https://pan.example.com/" + std::to_string(i)});
  }
  return entries;
}

TEST(ListingFillTest, CellsCarryTheirColoursWrappingAndFont) {
  ListingFill fill = BuildListingFill(Entries(2));
  // Each width names its column, and column 0 gets none.
  ASSERT_EQ(fill.columnWidths.size(), 2u);
  EXPECT_EQ(fill.columnWidths[0].column, 1);
  EXPECT_EQ(fill.columnWidths[0].width, 300);
  EXPECT_EQ(fill.columnWidths[1].column, 2);
  EXPECT_EQ(fill.columnWidths[1].width, 100);
  EXPECT_EQ(fill.rowCount, 3);  // the designed rows; the third stays empty
  ASSERT_EQ(fill.cells.size(), 6u);

  struct Expected {
    int column;
    Rgb color;
    bool wrapped;
    bool centredVertically;
  } expected[] = {
      {0, {255, 128, 0}, false, true},
      {1, {0, 128, 128}, true, false},
      {2, {255, 80, 128}, true, false},
  };
  // Cells are stored row by row with three to a row, so cell i belongs to row i / 3 and column i %
  // 3. Two entries give 6 cells, and cells[4] is row 1, column 1: the second description.
  for (size_t i = 0; i < fill.cells.size(); ++i) {
    const GridCell& cell = fill.cells[i];
    const Expected& e = expected[i % 3];
    SCOPED_TRACE(i);
    EXPECT_EQ(cell.row, static_cast<int>(i / 3));
    EXPECT_EQ(cell.column, e.column);
    EXPECT_EQ(cell.color, e.color);
    EXPECT_EQ(cell.wrapped, e.wrapped);
    EXPECT_EQ(cell.centredVertically, e.centredVertically);
    EXPECT_TRUE(cell.centredHorizontally);
    EXPECT_EQ(cell.fontHeight, 20);
    EXPECT_EQ(cell.background, (Rgb{255, 255, 255}));
  }
  EXPECT_EQ(fill.cells[0].text, "数据包1");
  EXPECT_EQ(fill.cells[4].text, "简介2");
  // The third cell shows the same fixed text in place of the address, which is kept in
  // fill.addresses under the row number.
  EXPECT_EQ(fill.cells[5].text, "点击下载");
  EXPECT_EQ(fill.addresses,
            (std::vector<std::string>{"https://pan.example.com/1", "https://pan.example.com/2"}));
}

// The row count is the larger of 3 and the number of entries. Five entries end in row 4, as rows
// count from 0; no entries still leave three rows, but no cells to fill them.
TEST(ListingFillTest, RowsAfterTheThirdAreAppended) {
  EXPECT_EQ(BuildListingFill(Entries(5)).rowCount, 5);
  EXPECT_EQ(BuildListingFill(Entries(5)).cells.back().row, 4);
  EXPECT_EQ(BuildListingFill({}).rowCount, 3);
  EXPECT_TRUE(BuildListingFill({}).cells.empty());
}

// Gives each database test its own fyrj table. CENLU_NEED_SERVICES returns from SetUp() when a
// server variable is missing, and googletest then does not run the test body, so the tests may use
// db_ without a null check.
class PackageListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CENLU_NEED_SERVICES(CENLU_DB_ENV);
    db_ = std::make_unique<test::ScratchDatabase>();
    ASSERT_TRUE(db_->ok()) << db_->error();
    // The id rises with each insert, and the tests expect the grid rows in the order of insertion.
    ASSERT_TRUE(
        db_->Exec("CREATE TABLE fyrj (id INT AUTO_INCREMENT PRIMARY KEY, "
                  "name VARCHAR(255), jianjie TEXT, url TEXT)"));
  }
  void Insert(const std::string& name, const std::string& jianjie, const std::string& url) {
    ProductDatabase& a = db_->admin();
    // A failed insert fails the test but returns only from this helper; the test body goes on.
    ASSERT_TRUE(db_->Exec("INSERT INTO fyrj (name,jianjie,url) VALUES (" + a.Quote(name) + "," +
                          a.Quote(jianjie) + "," + a.Quote(url) + ")"));
  }
  // A pointer, because ScratchDatabase connects in its constructor and must not do so before
  // SetUp() has checked for the servers.
  std::unique_ptr<test::ScratchDatabase> db_;
};

TEST_F(PackageListingTest, TwoRowsFillTwoGridRowsAndTheThirdClickDoesNothing) {
  Insert("情趣内衣数据包", "500个宝贝，含主图", "https://pan.example.com/a");
  Insert("安全套数据包", "带资质图", "http://pan.example.com/b");
  PackageListing listing(db_->settings());
  ASSERT_TRUE(listing.BeginLoad(""));
  auto fill = listing.Load();
  ASSERT_TRUE(fill.has_value());
  EXPECT_EQ(fill->rowCount, 3);
  ASSERT_EQ(fill->cells.size(), 6u);
  EXPECT_EQ(fill->cells[0].text, "情趣内衣数据包");
  EXPECT_EQ(fill->cells[1].text, "500个宝贝，含主图");
  EXPECT_EQ(fill->cells[3].text, "安全套数据包");

  // A click opens something only in column 2 and only in a row that has an entry.
  EXPECT_EQ(listing.AddressToOpen(0, 2), "https://pan.example.com/a");
  EXPECT_EQ(listing.AddressToOpen(1, 2), "http://pan.example.com/b");
  EXPECT_FALSE(listing.AddressToOpen(2, 2).has_value());  // designed row without entry
  EXPECT_FALSE(listing.AddressToOpen(0, 0).has_value());
  EXPECT_FALSE(listing.AddressToOpen(0, 1).has_value());
  EXPECT_FALSE(listing.AddressToOpen(-1, 2).has_value());
  // Shown with a first name: further presses load nothing.
  EXPECT_FALSE(listing.BeginLoad(fill->cells[0].text));
  // Refused although the cell text passed in is empty: the listing itself remembers that its last
  // load brought a first name. After a load with an empty first name the same call is let through.
  EXPECT_FALSE(listing.BeginLoad(""));
}

TEST_F(PackageListingTest, FiveRowsAppendTwoGridRows) {
  for (int i = 1; i <= 5; ++i) {
    Insert("包" + std::to_string(i), "简介", "https://pan.example.com/" + std::to_string(i));
  }
  PackageListing listing(db_->settings());
  ASSERT_TRUE(listing.BeginLoad(""));
  auto fill = listing.Load();
  ASSERT_TRUE(fill.has_value());
  EXPECT_EQ(fill->rowCount, 5);
  EXPECT_EQ(fill->cells.size(), 15u);
  // Four full rows of three cells come before it, so cell 12 is the first cell of the fifth row.
  EXPECT_EQ(fill->cells[12].row, 4);
  EXPECT_EQ(fill->cells[12].text, "包5");
  EXPECT_EQ(listing.AddressToOpen(4, 2), "https://pan.example.com/5");
  EXPECT_FALSE(listing.AddressToOpen(5, 2).has_value());
}

// With an empty first name the grid still looks unfilled, so every press loads again. Each load
// has to replace the addresses and not add to them: after three presses there are still two, and
// each still belongs to its row.
TEST_F(PackageListingTest, EmptyFirstNameLoadsAgainAndAddressesStillMatch) {
  Insert("", "第一行没有名字", "https://pan.example.com/1");
  Insert("第二个", "", "https://pan.example.com/2");
  PackageListing listing(db_->settings());
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    ASSERT_TRUE(listing.BeginLoad(""));  // cell (0,0) is still empty
    auto fill = listing.Load();
    ASSERT_TRUE(fill.has_value());
    EXPECT_EQ(fill->cells[0].text, "");
    EXPECT_EQ(listing.addresses().size(), 2u);
    EXPECT_EQ(listing.AddressToOpen(0, 2), "https://pan.example.com/1");
    EXPECT_EQ(listing.AddressToOpen(1, 2), "https://pan.example.com/2");
  }
}

TEST_F(PackageListingTest, SecondPressDuringALoadStartsNoSecondLoader) {
  Insert("包", "简介", "https://pan.example.com/1");
  PackageListing listing(db_->settings());
  ASSERT_TRUE(listing.BeginLoad(""));
  EXPECT_TRUE(listing.loading());
  EXPECT_FALSE(listing.BeginLoad(""));  // the first loader has not filled (0,0) yet
  // BeginLoad() sets the loading mark on this thread and Load() clears it on the other one. The
  // join() makes sure the load is over before the state is read.
  std::thread loader([&] { EXPECT_TRUE(listing.Load().has_value()); });
  loader.join();
  EXPECT_FALSE(listing.loading());
  EXPECT_EQ(listing.addresses().size(), 1u);
}

// A refused address still takes up its row: the third entry is found at row 2, which would not
// hold if the first two were left out of the list.
TEST_F(PackageListingTest, UnsafeAddressesAreNeverOpened) {
  Insert("a", "", "file:///etc/passwd");
  Insert("b", "", "javascript:alert(document.cookie)");
  Insert("c", "", "https://pan.example.com/ok");
  PackageListing listing(db_->settings());
  ASSERT_TRUE(listing.BeginLoad(""));
  ASSERT_TRUE(listing.Load().has_value());
  EXPECT_FALSE(listing.AddressToOpen(0, 2).has_value());
  EXPECT_FALSE(listing.AddressToOpen(1, 2).has_value());
  EXPECT_EQ(listing.AddressToOpen(2, 2), "https://pan.example.com/ok");
}

TEST_F(PackageListingTest, TenThousandRowsLoad) {
  // One statement carries all the rows, at about 50 bytes each, so roughly half a megabyte goes to
  // the server at once instead of 10,000 separate inserts.
  std::string sql = "INSERT INTO fyrj (name,jianjie,url) VALUES ";
  for (int i = 0; i < 10000; ++i) {
    sql += (i ? "," : "") + std::string("('包") + std::to_string(i) +
           "','简介','https://pan.example.com/" + std::to_string(i) + "')";
  }
  ASSERT_TRUE(db_->Exec(sql)) << db_->error();
  PackageListing listing(db_->settings());
  ASSERT_TRUE(listing.BeginLoad(""));
  auto fill = listing.Load();
  ASSERT_TRUE(fill.has_value());
  EXPECT_EQ(fill->rowCount, 10000);
  EXPECT_EQ(fill->cells.size(), 30000u);
  EXPECT_EQ(listing.AddressToOpen(9999, 2), "https://pan.example.com/9999");
}

TEST_F(PackageListingTest, UnreachableDatabaseLeavesTheGridAndAllowsAnotherTry) {
  Insert("包", "简介", "https://pan.example.com/1");
  DatabaseSettings refused = db_->settings();
  // The server is up but refuses the login, so the load fails at the connection.
  refused.password += "wrong";
  PackageListing listing(refused);
  ASSERT_TRUE(listing.BeginLoad(""));
  EXPECT_FALSE(listing.Load().has_value());
  EXPECT_TRUE(listing.addresses().empty());
  EXPECT_FALSE(listing.AddressToOpen(0, 2).has_value());
  // This also shows that a failed Load() clears the loading mark; otherwise the press would be
  // refused as one made during a load.
  EXPECT_TRUE(listing.BeginLoad(""));  // the next press tries again
  EXPECT_FALSE(listing.Load().has_value());

  DatabaseSettings missing = db_->settings();
  missing.user.clear();
  // Settings without a user and, below, a missing table both give no value, just like the refused
  // login. The table is dropped last because nothing can be loaded after that.
  EXPECT_FALSE(LoadPackageEntries(missing).has_value());
  ASSERT_TRUE(db_->Exec("DROP TABLE fyrj"));
  EXPECT_FALSE(LoadPackageEntries(db_->settings()).has_value());
}

}  // namespace
}  // namespace cenlu
