// Whole jobs started from the main window, through the settings window, on a worker.

#include "copy/link_collection.h"
#include "core/field_rules.h"
#include "core/package_format.h"
#include "core/package_processor.h"
#include "gui_test.h"
#include "platform/config.h"
#include "platform/files.h"
#ifndef _WIN32
#include "support/counting_hosts.h"
#endif
#include "support/golden.h"
#include "support/picture_server.h"
#include "support/pictures.h"
#include "text/encoding.h"
#include "ui/job_runner.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace cenlu {
namespace {

using test::Child;

// Receives what the program asks the desktop to open with the default program.
class DesktopStandIn : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

class ProcessingJobTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    out_ = Path(QStringLiteral("输出"));
    ASSERT_TRUE(QDir().mkpath(out_));
    window_ = std::make_unique<MainWindow>(false);
    window_->show();
    ASSERT_TRUE(test::WaitUntil([&] { return !LinkBox()->toPlainText().isEmpty(); }));
  }
  void TearDown() override {
    window_.reset();
    GuiTest::TearDown();
  }

  // Two rows that need no network: an item already online (step 3, warehouse "2") and a
  // new item without pictures (step 1).
  QString WritePackage() {
    const QString path = Path(QStringLiteral("小包.csv"));
    RowValues online, fresh;
    online[ColumnIndex("title")] = Utf8ToGbk("在线的宝贝");
    online[ColumnIndex("num_id")] = "12345";
    online[ColumnIndex("approve_status")] = "2";
    fresh[ColumnIndex("title")] = Utf8ToGbk("新宝贝");
    PackageWriter writer;
    EXPECT_TRUE(writer.Open(ToBytes(path)));
    EXPECT_TRUE(writer.WriteHeader());
    EXPECT_TRUE(writer.AppendRow(BuildRow(online), "\n"));
    EXPECT_TRUE(writer.AppendRow(BuildRow(fresh), "\n"));
    EXPECT_TRUE(writer.Close());
    return path;
  }

  QPushButton* Start() { return Child<QPushButton>(window_.get(), "an_zh"); }
  QLabel* Status() { return Child<QLabel>(window_.get(), "bq_xx"); }
  QPlainTextEdit* LinkBox() { return Child<QPlainTextEdit>(window_.get(), "bjk_lj"); }

  // Presses the start button and confirms the settings window with this folder and name.
  void StartJob(const QString& folder, const QString& name) {
    Start()->click();
    SettingsWindow* settings = window_->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    settings->findChild<QLineEdit*>(QStringLiteral("bjk_wjj"))->setText(folder);
    settings->findChild<QLineEdit*>(QStringLiteral("bjk_wjm"))->setText(name);
    settings->findChild<QPushButton*>(QStringLiteral("an_qd"))->click();
  }
  bool WaitForJobEnd(int ms = 60000) {
    return test::WaitUntil([&] { return !window_->jobRunning() && Start()->isEnabled(); }, ms);
  }

  QString out_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ProcessingJobTest, WholeJobEndsWithNoticeStatusAndClipboard) {
  Child<QLineEdit>(window_.get(), "bjk_csv")->setText(WritePackage());
  StartJob(out_, QStringLiteral("结果"));
  EXPECT_FALSE(window_->settingsWindow()->isVisible());  // hidden, still there
  EXPECT_FALSE(Start()->isEnabled());
  EXPECT_TRUE(window_->jobRunning());

  // A second press, a direct start and a stray confirm during the job change nothing.
  Start()->click();
  window_->StartButton();
  window_->settingsWindow()->Confirm();
  EXPECT_FALSE(window_->settingsWindow()->isVisible());

  ASSERT_TRUE(WaitForJobEnd());
  // The program joins the folder as typed and the name with the system's separator.
  const QString csv = out_ + QLatin1Char(kPathSeparator) + QStringLiteral("结果.csv");
  EXPECT_EQ(Status()->text(), QStringLiteral("处理完成 点击复制(") + csv + QStringLiteral(")"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), csv);
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("数据包处理完成"));
  EXPECT_EQ(box->text(), FromBytes(CompletionNoticeText(RowStep::kStep3, "2")));
  EXPECT_TRUE(box->text().startsWith(QStringLiteral("1、请现在到助理【线上仓库中的宝贝】")));
  EXPECT_EQ(test::OpenBoxes().size(), 1u);  // one job, one notice

  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(ToBytes(csv), bytes));
  EXPECT_EQ(CountRows(ReadPackageText(bytes, &header)), 2);

  // The status link is copied again on a click.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(Status(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), csv);

  // The same name again: refused by the settings window, which still holds it.
  test::CloseAllBoxes();
  Start()->click();
  window_->settingsWindow()->findChild<QPushButton*>(QStringLiteral("an_qd"))->click();
  box = test::WaitForBox(1000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("结果已存在，请换一个"));
  EXPECT_TRUE(Start()->isEnabled());
}

// The window gives the same package as the command line: every golden case that the command
// line runs with its default options (its expected.csv is what the command line writes), run
// here through the main window and the settings window with their defaults. Every host is
// mapped to a local server of examples/, as for the command line.
TEST_F(ProcessingJobTest, TheWindowWritesTheSamePackagesAsTheCommandLine) {
  namespace fs = std::filesystem;
  test::PictureServer server;
  server.PutFolder(std::string(CENLU_SOURCE_DIR) + "/examples");
  Config::SetCurrent(Config::FromText(server.ConfigText()));
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(CENLU_FIXTURES) / "golden")) {
    std::string args;
    std::getline(std::ifstream(entry.path() / "args.txt"), args);
    if (!args.empty()) continue;  // options the settings window sets differently
    ++cases;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    test::CloseAllBoxes();
    const fs::path run = fs::path(dir()) / ("golden_" + name);
    fs::copy(entry.path(), run, fs::copy_options::recursive);
    const QString folder = QString::fromStdString(run.string());
    Child<QLineEdit>(window_.get(), "bjk_csv")
        ->setText(folder + QStringLiteral("/input.csv"));
    StartJob(folder, QStringLiteral("output"));
    ASSERT_TRUE(WaitForJobEnd());
    ASSERT_EQ(Status()->text().left(5), QStringLiteral("处理完成 ")) << Status()->text().toStdString();

    std::string actualBytes, expectedBytes;
    ASSERT_TRUE(ReadFileBytes(ToBytes(folder + QStringLiteral("/output.csv")), actualBytes));
    ASSERT_TRUE(ReadFileBytes(ToBytes(folder + QStringLiteral("/expected.csv")), expectedBytes));
    const std::string actual = test::NormaliseRunText(actualBytes, ToBytes(folder));
    EXPECT_EQ(test::FirstDifference(Utf8ToGbk(expectedBytes), actual), "");
  }
  EXPECT_GT(cases, 0);
}

// After the job the summary of its run report is shown under the status, and its button asks
// the desktop to open the report (the request is observed, nothing is opened).
TEST_F(ProcessingJobTest, TheReportButtonOpensTheRunReport) {
  DesktopStandIn desktop;
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  struct Unset {
    ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  } unset;
  ChooserHooks::openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  QPushButton* button = Child<QPushButton>(window_.get(), "an_report");
  EXPECT_FALSE(button->isVisible());

  Child<QLineEdit>(window_.get(), "bjk_csv")->setText(WritePackage());
  StartJob(out_, QStringLiteral("有报告"));
  ASSERT_TRUE(WaitForJobEnd());
  const QString report = out_ + QLatin1Char(kPathSeparator) + QStringLiteral("有报告.报告.html");
  EXPECT_TRUE(QFileInfo::exists(report));
  EXPECT_EQ(window_->reportPath(), report);
  // The online row has no picture to choose its main pictures from: one row has a problem.
  EXPECT_EQ(button->text(), QStringLiteral("0 张图片下载失败，1 个宝贝正常，打开报告"));
  EXPECT_EQ(button->toolTip(),
            QStringLiteral("0 张图片下载失败，1 个宝贝正常，详见报告：") + report);
  EXPECT_TRUE(button->isVisible());
  // The completion notice and status are those of every finished job.
  EXPECT_EQ(Status()->text(),
            QStringLiteral("处理完成 点击复制(") + out_ + QLatin1Char(kPathSeparator) +
                QStringLiteral("有报告.csv)"));

  test::CloseAllBoxes();  // the completion notice
  button->click();
  ASSERT_EQ(desktop.opened.size(), 1u);
  EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(report));
}

TEST_F(ProcessingJobTest, BadInputGivesClearMessages) {
  const QString notPackage = Path(QStringLiteral("随便.csv"));
  ASSERT_TRUE(WriteFileBytes(ToBytes(notPackage), "just some text, no package\n"));
  const QString decodeFailed =
      QStringLiteral("亲，转码失败了哦，可能是亲选择的不是标准的淘宝数据包哦！(么么哒~~~)");
  struct Case {
    const char* what;
    QString input;
    QString folder;
    QString status;
  };
  const Case cases[] = {
      {"not a package", notPackage, out_, decodeFailed},
      {"a folder", QString::fromStdString(dir()), out_, decodeFailed},
      {"read-only output folder", WritePackage(), QStringLiteral("/proc/self"), QString()},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::CloseAllBoxes();
    Child<QLineEdit>(window_.get(), "bjk_csv")->setText(c.input);
    const QString name = QStringLiteral("包%1").arg(++n);
    StartJob(c.folder, name);
    ASSERT_TRUE(WaitForJobEnd());
    if (!c.status.isEmpty()) {
      EXPECT_EQ(Status()->text(), c.status);
      EXPECT_TRUE(test::OpenBoxes().empty());
    } else {
      QMessageBox* box = test::WaitForBox();
      ASSERT_NE(box, nullptr);
      EXPECT_TRUE(box->text().contains(QStringLiteral("写入失败"))) << box->text().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(c.folder + QLatin1Char('/') + name + QStringLiteral(".csv")));
    EXPECT_TRUE(Start()->isEnabled());
  }
}

TEST_F(ProcessingJobTest, ClosingDuringAJobEndsAtOnceWithoutCrash) {
  Child<QLineEdit>(window_.get(), "bjk_csv")->setText(WritePackage());
  QSignalSpy ended(window_.get(), &MainWindow::endRequested);
  StartJob(out_, QStringLiteral("关闭时"));
  window_->close();
  EXPECT_EQ(ended.count(), 1);
  // The worker finishes on its own; nothing more is shown once the program is ending.
  ASSERT_TRUE(test::WaitUntil([&] { return !window_->jobRunning(); }, 60000));
  EXPECT_FALSE(test::WaitUntil([] { return !test::OpenBoxes().empty(); }, 100));
  EXPECT_TRUE(test::OpenBoxes().empty());
  window_.reset();  // and the window goes without waiting on anything
}

TEST_F(ProcessingJobTest, CopyJobMakesTheLoginWindowOnceAndEnds) {
  QTest::mouseClick(Child<QWidget>(window_.get(), "bq_ship3"), Qt::LeftButton);
  // Links of no Taobao shop or item: the copy job finds nothing and says so.
  LinkBox()->setPlainText(QStringLiteral("这不是链接\nhttp://example.invalid/x"));
  // Each test normally runs in a process of its own; run together, an earlier test may
  // already have made the window of this "program run".
  LoginWindow* before = LoginWindow::Instance();
  StartJob(out_, QStringLiteral("复制"));
  LoginWindow* login = LoginWindow::Instance();
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->windowTitle(), QStringLiteral("请登录淘宝账号"));
#ifdef CENLU_WEBENGINE
  EXPECT_EQ(login->geometry().size(), QSize(350, 328));  // the embedded browser's window
#endif
  if (before)
    EXPECT_EQ(login, before);
  else
    EXPECT_TRUE(login->isVisible());  // it appears when the first copy job makes it
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(Status()->text(), QStringLiteral("亲填写的链接中没有淘宝店铺链接或者宝贝链接..."));
  EXPECT_FALSE(QFileInfo::exists(out_ + QStringLiteral("/复制.csv")));

  // A second copy job uses the same window.
  test::CloseAllBoxes();
  StartJob(out_, QStringLiteral("复制2"));
  EXPECT_EQ(LoginWindow::Instance(), login);
  ASSERT_TRUE(WaitForJobEnd());
}

TEST_F(ProcessingJobTest, CopyJobWaitsForTheQuestionAndStopsOnCancel) {
  QTest::mouseClick(Child<QWidget>(window_.get(), "bq_ship3"), Qt::LeftButton);
  LinkBox()->setPlainText(QStringLiteral("http://item.taobao.com/item.htm?id=520223599219"));
  StartJob(out_, QStringLiteral("取消的"));
  QMessageBox* box = test::WaitForBox(10000);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
  EXPECT_EQ(box->text(), QStringLiteral("宝贝链接整理完成，共1个宝贝，是否继续复制并自动处理？"));
  EXPECT_FALSE(test::WaitUntil([&] { return !window_->jobRunning(); }, 200));
  EXPECT_TRUE(window_->jobRunning());  // the worker waits for the person
  EXPECT_FALSE(Start()->isEnabled());
  box->button(QMessageBox::Cancel)->click();
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(Status()->text(), QStringLiteral("亲已经取消了复制宝贝。"));
  EXPECT_FALSE(QFileInfo::exists(out_ + QStringLiteral("/取消的.csv")));
}

// Rows worked on by several workers while the window is closed: the workers stop after the
// rows in progress, the window goes without hanging, and the package holds every row written
// so far, complete and in order.
// The connection-counting hosts are POSIX sockets.
#ifndef _WIN32
class ConcurrentGui : public ProcessingJobTest {};

TEST_F(ConcurrentGui, ClosingDuringAParallelRunStopsTheWorkersAndLeavesAReadablePackage) {
  test::PictureServer server;
  server.Put("/p.jpg", test::MakePicture(300, 300, ".jpg", test::PictureFill::kGradient, 3));
  server.DelayAnswers([](const std::string&) { return 150; });
  const std::string config = server.ConfigText() + "[processing]\njobs=4\n";
  ASSERT_TRUE(WriteFileBytes(dir() + "/cenlu.ini", config));
  Config::SetCurrent(Config::FromText(config));

  const int rowCount = 40;
  const QString input = Path(QStringLiteral("大包.csv"));
  {
    PackageWriter writer;
    ASSERT_TRUE(writer.Open(ToBytes(input)));
    ASSERT_TRUE(writer.WriteHeader());
    for (int i = 1; i <= rowCount; ++i) {
      RowValues row;
      row[ColumnIndex("title")] = "item" + std::to_string(i);
      row[ColumnIndex("description")] =
          "<img src=\"\"http://img.alicdn.com/p.jpg?" + std::to_string(i) + "\"\">";
      ASSERT_TRUE(writer.AppendRow(BuildRow(row), "\n"));
    }
  }
  QStringList statuses;
  QObject::connect(&window_->jobs().reporter(), &QtJobReporter::statusChanged,
                   [&](const QString& text) { statuses << text; });
  QSignalSpy ended(window_.get(), &MainWindow::endRequested);
  Child<QLineEdit>(window_.get(), "bjk_csv")->setText(input);
  StartJob(out_, QStringLiteral("并行"));
  ASSERT_TRUE(test::WaitUntil([&] {
    return statuses.contains(QStringLiteral("处理中 5/%1 (%2/并行.csv)").arg(rowCount).arg(out_));
  }));
  window_->close();
  EXPECT_EQ(ended.count(), 1);
  // The worker has returned: what follows only hands the end back to the window.
  ASSERT_TRUE(test::WaitUntil([&] { return !window_->jobRunning(); }, 2000));

  // Progress came in input order.
  int last = 0;
  for (const QString& text : statuses) {
    if (!text.startsWith(QStringLiteral("处理中 "))) continue;
    EXPECT_EQ(text.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('/'), 0, 0).toInt(),
              last + 1)
        << text.toStdString();
    ++last;
  }
  std::string bytes, header;
  ASSERT_TRUE(ReadFileBytes(ToBytes(out_ + QStringLiteral("/并行.csv")), bytes));
  const std::string rows = ReadPackageText(bytes, &header);
  const long written = CountRows(rows);
  EXPECT_GE(written, 4);
  EXPECT_LT(written, rowCount);  // stopped, not run to the end
  for (long i = 1; i <= written; ++i) {
    const std::string row = RowAt(rows, i);
    EXPECT_EQ(RowFields(row, header).Get(Utf8ToGbk("宝贝名称")), "item" + std::to_string(i));
  }
  window_.reset();
}

// Closing the window while every row waits on a host that never answers: the window is gone
// at once, and the job winds down within the bound (its transfers end with the stop) and
// leaves a readable package under its name.
TEST_F(ConcurrentGui, ClosingDuringARunAgainstASilentHostEndsAtOnce) {
  test::CountingHosts hosts(1);
  hosts.Hang(0);
  const std::string config =
      "[network]\nconnect_to = " + hosts.ConnectTo() + "\n[processing]\njobs=4\n";
  ASSERT_TRUE(WriteFileBytes(dir() + "/cenlu.ini", config));
  Config::SetCurrent(Config::FromText(config));
  const QString input = Path(QStringLiteral("静默.csv"));
  {
    PackageWriter writer;
    ASSERT_TRUE(writer.Open(ToBytes(input)));
    ASSERT_TRUE(writer.WriteHeader());
    for (int i = 1; i <= 8; ++i) {
      RowValues row;
      row[ColumnIndex("title")] = "item" + std::to_string(i);
      row[ColumnIndex("description")] =
          "<img src=\"\"" + test::CountingHosts::Url(0, "/p.jpg?" + std::to_string(i)) + "\"\">";
      ASSERT_TRUE(writer.AppendRow(BuildRow(row), "\n"));
    }
  }
  Child<QLineEdit>(window_.get(), "bjk_csv")->setText(input);
  StartJob(out_, QStringLiteral("静默结果"));
  ASSERT_TRUE(test::WaitUntil([&] { return hosts.Requests(0) >= 4; }));
  window_->close();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_TRUE(window_->jobs().WaitForEnd(std::chrono::seconds(2)));
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(ToBytes(out_ + QStringLiteral("/静默结果.csv")), bytes));
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  window_.reset();
}

#endif  // _WIN32

}  // namespace
}  // namespace cenlu

#include "processing_job_test.moc"
