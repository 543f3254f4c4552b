// What the main window shows from the product database (the throwaway MariaDB of
// scripts/services.sh): the download page's grid, the announcements and the user count.

#include "app/service_env.h"
#include "gui_test.h"
#include "platform/config.h"
#include "text/encoding.h"
#include "ui/main_window.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace cenlu {
namespace {

using test::Child;

// Each test writes its rows to a scratch database first and only then builds a MainWindow, which
// finds that database through the current Config set in SetUp. The fyrj table starts empty, so
// Insert has to run before Open, whose button press brings up the page that reads it. Rows and
// labels fill in while events are processed, so the tests poll with WaitUntil before they look at
// widgets. Addresses the window asks to open end up in opened_ of the base class.
class DownloadPageTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    CENLU_NEED_SERVICES(CENLU_DB_ENV);
    db_ = std::make_unique<test::ScratchDatabase>();
    ASSERT_TRUE(db_->ok()) << db_->error();
    ASSERT_TRUE(
        db_->Exec("CREATE TABLE fyrj (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(255), "
                  "jianjie TEXT, url TEXT)"));
    const DatabaseSettings s = db_->settings();
    // Has to follow GuiTest::SetUp, which installs an empty Config and would wipe these settings
    // if it ran later.
    Config::SetCurrent(Config::FromText(
        "[database]\nhost=" + s.host + "\nport=" + std::to_string(s.port) +
        "\ndatabase=" + s.database + "\nuser=" + s.user + "\npassword=" + s.password + "\n"));
  }
  void TearDown() override {
    // The window goes first, so it never outlives the database it was pointed at.
    window_.reset();
    db_.reset();
    GuiTest::TearDown();
  }
  // name and jianjie are turned from UTF-8 to GBK for Quote, while url is passed on unchanged.
  // Keep url to ASCII, whose bytes are the same in both encodings.
  void Insert(const char* name, const char* jianjie, const char* url) {
    ProductDatabase& a = db_->admin();
    // The connection speaks UTF-8; Quote takes byte text.
    ASSERT_TRUE(db_->Exec("INSERT INTO fyrj (name,jianjie,url) VALUES (" +
                          a.Quote(Utf8ToGbk(name)) + "," + a.Quote(Utf8ToGbk(jianjie)) + "," +
                          a.Quote(url) + ")"));
  }
  // The grid belongs to window_ and may still be unfilled on return, so wait for an item before
  // reading cells.
  QTableWidget* Open() {
    window_ = std::make_unique<MainWindow>(false);
    window_->show();
    Child<QAbstractButton>(window_.get(), "an_fyrj")->click();
    return Child<QTableWidget>(window_.get(), "高级表格2");
  }
  // visualRect gives viewport coordinates, hence the click goes to the viewport and not to the
  // grid. Without the scroll, a cell out of view would have a rectangle outside the viewport and
  // the click would miss it. The item must already exist.
  void ClickCell(QTableWidget* grid, int row, int column) {
    grid->scrollToItem(grid->item(row, column));
    QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  }

  std::unique_ptr<test::ScratchDatabase> db_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(DownloadPageTest, RowsFillTheGridAndDownloadCellsOpenTheirAddress) {
  Insert("情趣内衣数据包", "500个宝贝，含主图", "https://pan.example.com/a");
  // With the row above this makes five records, shown as grid rows 0 to 4.
  for (int i = 2; i <= 5; ++i) Insert("包", "简介", "http://pan.example.com/more");
  QTableWidget* grid = Open();
  ASSERT_TRUE(test::WaitUntil([&] { return grid->item(0, 0) != nullptr; }, 15000));
  EXPECT_EQ(grid->rowCount(), 5);  // two rows appended after the three designed ones
  EXPECT_EQ(grid->columnWidth(1), 300);
  EXPECT_EQ(grid->columnWidth(2), 100);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("情趣内衣数据包"));
  EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("500个宝贝，含主图"));
  EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("点击下载"));
  EXPECT_EQ(grid->item(0, 0)->foreground().color(), QColor(255, 128, 0));
  EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor(0, 128, 128));
  EXPECT_EQ(grid->item(0, 2)->foreground().color(), QColor(255, 80, 128));
  // Rows 3 and 4 are the appended ones, so these two checks show that the styling reaches them
  // too.
  EXPECT_EQ(grid->item(4, 2)->background().color(), QColor(Qt::white));
  EXPECT_EQ(grid->item(3, 1)->font().pixelSize(), 20);

  ClickCell(grid, 0, 0);
  ClickCell(grid, 0, 1);
  EXPECT_TRUE(opened_.empty());
  ClickCell(grid, 0, 2);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://pan.example.com/a")));

  // Loaded once: another press of the page button changes nothing.
  Child<QAbstractButton>(window_.get(), "最小化png1")->click();
  Child<QAbstractButton>(window_.get(), "an_fyrj")->click();
  // The wait is expected to run its full 300 ms: a second load that added rows would change the
  // count and end it early with true.
  EXPECT_FALSE(test::WaitUntil([&] { return grid->rowCount() != 5; }, 300));
  EXPECT_EQ(grid->rowCount(), 5);
}

TEST_F(DownloadPageTest, StartUpShowsAnnouncementsAndTheStoredUserCount) {
  ASSERT_TRUE(db_->CreateUp());
  // "||" parts the announcements, so the label is expected to begin with 公告一 alone. The stored
  // version 6.73 is the one the program shows as its own, which is why no update is expected
  // below.
  ASSERT_TRUE(db_->InsertUp("6.73", 999999999, "", Utf8ToGbk("公告一||公告二")));
  window_ = std::make_unique<MainWindow>(true);
  window_->show();
  auto* notice = Child<QLabel>(window_.get(), "bq_公告");
  auto* users = Child<QLabel>(window_.get(), "bq_xx1");
  ASSERT_TRUE(test::WaitUntil([&] { return notice->text() == QStringLiteral("公告一"); }, 15000));
  EXPECT_TRUE(test::WaitUntil(
      [&] { return users->text() == QStringLiteral("当前使用人数：999999999人"); }, 15000));
  EXPECT_EQ(window_->findChild<QTimer*>(QStringLiteral("时钟1"))->interval(), 5000);
  EXPECT_FALSE(Child<QWidget>(window_.get(), "an_zh")->isHidden());  // no update
}

}  // namespace
}  // namespace cenlu
