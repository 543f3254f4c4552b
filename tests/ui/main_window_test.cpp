#include "ui/main_window.h"

#include "gui_test.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "ui/job_runner.h"
#include "ui/steps_page.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"

#include <QClipboard>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace cenlu {
namespace {

using test::Child;

// Tests reach widgets through the small accessors below or through Child with the object name, so
// renaming a widget in the window breaks the lookups here.
class MainWindowTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_unique<MainWindow>(false);
    window_->show();
    // The version text is set some time after show(). A fatal failure here makes GoogleTest skip
    // the test body but still run TearDown.
    ASSERT_TRUE(test::WaitUntil([&] { return version()->text() == QStringLiteral("6.73"); }));
  }
  void TearDown() override {
    // The window goes first, while everything the base fixture set up still exists.
    window_.reset();
    GuiTest::TearDown();
  }
  QLabel* version() { return Child<QLabel>(window_.get(), "标签_版本"); }
  QLabel* status() { return Child<QLabel>(window_.get(), "bq_xx"); }
  QLineEdit* csvBox() { return Child<QLineEdit>(window_.get(), "bjk_csv"); }
  QPlainTextEdit* linkBox() { return Child<QPlainTextEdit>(window_.get(), "bjk_lj"); }
  // Runs a job on the window's runner that ends with this result; a finished one reports its
  // end with `closing` as its closing status (the window's own status is `closing` otherwise).
  void FinishJob(const QString& path, JobOutcome outcome = JobOutcome::kFinished,
                 const QString& closing = QString()) {
    // The outcome and path are fixed before the job starts; the job only hands them back. An
    // assertion that fails in this helper leaves the helper, not the calling test.
    JobResult result;
    result.outcome = outcome;
    result.csvPath = ToBytes(path);
    const std::string text = ToBytes(closing);
    // result and text are captured by value, so the job has its own copies and does not depend on
    // this stack frame. Completed is reported only for a finished job with a closing text;
    // otherwise the path travels in the returned result alone.
    ASSERT_TRUE(window_->jobs().Start([result, text](JobReporter& reporter, std::stop_token) {
      if (result.outcome == JobOutcome::kFinished && !text.empty())
        reporter.Completed(text, result.csvPath);
      return result;
    }));
    // Waits until the window itself sees the job as over, so the caller can check the status or
    // start another job straight away.
    ASSERT_TRUE(test::WaitUntil([&] { return !window_->jobRunning(); }));
  }
  // Asks for a plain QWidget, so the same helper clicks labels, pictures and buttons. The click
  // goes through mouse events, unlike the click() calls used elsewhere on real buttons.
  void Press(const char* label) {
    QTest::mouseClick(Child<QWidget>(window_.get(), label), Qt::LeftButton);
  }

  std::unique_ptr<MainWindow> window_;
};

// A machine without a d: drive keeps the work folder and the settings in the profile folder,
// and the window says so once in its status.
TEST(MainWindowStart, WithoutADriveDTheStatusSaysWhereTheWorkFolderIs) {
#ifndef _WIN32
  GTEST_SKIP() << "only Windows has drive letters";
#else
  if (DriveUsable('d')) GTEST_SKIP() << "this machine has a d: drive";
  test::TempDir profile;
  test::SetEnv("USERPROFILE", profile.path());
  test::UnsetEnv("CENLU_WORK_DIR");
  test::UnsetEnv("CENLU_SETTINGS");
  test::UnsetEnv("CENLU_CONFIG");
  Config::SetCurrent(Config());
  MainWindow window(false);
  window.show();
  auto* status = Child<QLabel>(&window, "bq_xx");
  ASSERT_TRUE(test::WaitUntil([&] { return !status->text().isEmpty(); }));
  EXPECT_EQ(status->text(), QStringLiteral("本机没有D盘，工作文件夹和设置文件放在 ") +
                                FromBytes(Utf8ToGbk(profile.path())) + QStringLiteral(" 下。"));
  EXPECT_TRUE(test::WaitUntil(
      [&] { return QDir(QString::fromStdString(profile.path())).exists(QStringLiteral("岑鹭数据包")); }));
#endif
}

TEST_F(MainWindowTest, ControlsCarryTheirNamesAndTexts) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("岑鹭成人用品宝贝复制数据包处理工具"));
  EXPECT_EQ(window_->size(), QSize(900, 600));
  // name is the object name used for the lookup and the message on failure; text is UTF-8 and must
  // match exactly, line breaks included.
  struct Case {
    const char* name;
    const char* text;
  };
  const Case labels[] = {
      {"标签_版本", "6.73"},
      {"标签_版本2", "岑鹭成人用品复制数据包处理工具"},
      {"标签_版本3", "专业、简单、高效的成人用品上传解决方案，省时省力省心"},
      {"bq_xx1", "当前使用人数："},
      {"标签5", "数据包CSV"},
      {"bq_ship3", "宝贝复制：没有数据包，复制别人的宝贝点击这里"},
      {"bq_ship4", "点击这里返回数据包处理"},
      {"bq_qk", "清空"},
      {"bq_fz", "复制"},
      {"bq_ship1", "点击这里打开文字版详细步骤"},
      {"bq_ship", "点击这里去看演示视频"},
      {"标签1", "正在为亲下载新版本，请稍后..."},
      {"标签_日志", "升级日志"},
      {"bq_提示1", "到首页点这里\n▼"},
      {"bq_提示2", "下载软件点这里\n▼"},
  };
  for (const Case& c : labels) {
    QLabel* label = Child<QLabel>(window_.get(), c.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.name;
  }
  EXPECT_EQ(Child<QPushButton>(window_.get(), "an_zh")->text(), QStringLiteral("开始处理"));
  EXPECT_EQ(Child<QPushButton>(window_.get(), "an_选择")->text(), QStringLiteral("选择"));
  // These widgets are only required to exist; their texts or pictures are not compared here.
  for (const char* name :
       {"logo", "最小化png", "关闭png", "最小化png1", "an_fyrj", "消息png", "标签_版本1", "bq_公告",
        "外形框CSV选择框", "外形框_宝贝复制", "升级提示"})
    EXPECT_NE(window_->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
  EXPECT_NE(window_->findChild<QTimer*>(QStringLiteral("时钟1")), nullptr);

  auto* tabs = Child<QTabWidget>(window_.get(), "主选择夹");
  EXPECT_EQ(tabs->geometry(), QRect(0, 96, 900, 484));
  EXPECT_EQ(tabs->tabText(0), QStringLiteral("数据包处理"));
  EXPECT_EQ(tabs->tabText(1), QStringLiteral("数据包下载"));
  EXPECT_EQ(status()->geometry(), QRect(365, 579, 385, 24));
  EXPECT_EQ(Child<QWidget>(window_.get(), "logo")->size(), QSize(112, 70));
  EXPECT_EQ(Child<QWidget>(window_.get(), "an_fyrj")->size(), QSize(64, 64));
  EXPECT_EQ(linkBox()->size(), QSize(827, 134));
  auto* grid = Child<QTableWidget>(window_.get(), "高级表格2");
  EXPECT_EQ(grid->geometry(), QRect(126, 32, 648, 360));
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->columnCount(), 3);
}

// Whatever width the system's font gives the title, all of it shows and the version badge
// stands beside it, not over its last characters.
TEST_F(MainWindowTest, TheVersionBadgeStandsBesideTheWholeTitle) {
  auto* title = Child<QLabel>(window_.get(), "标签_版本2");
  EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
  EXPECT_GE(title->width(), 330);
  EXPECT_GT(version()->x(), title->geometry().right());
  EXPECT_LE(version()->geometry().right(), Child<QWidget>(window_.get(), "最小化png")->x());
}

TEST_F(MainWindowTest, StartUpFillsTheBoxesAndMakesTheWorkingFolder) {
  const char* hint =
      "\r\n目前支持复制淘宝C店，不支持天猫。\r\n\r\n支持按整店（首页链接）分类（分类链接）店内关键"
      "词（搜索链接）单个宝贝（宝贝链接）复制，可混合填写，无需一行一个。\r\n\r\n本功能是岑鹭专为成"
      "人用品类目开发，不支持其他类目，并且生成的数据包是岑鹭工具专用的数据包。";
  EXPECT_EQ(LinkBoxHint(), QString::fromUtf8(hint));
  // The hint is written with CR LF, but QPlainTextEdit gives its text back with LF alone, so the
  // expected text is converted before comparing.
  EXPECT_EQ(linkBox()->toPlainText(),
            LinkBoxHint().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  EXPECT_TRUE(csvBox()->hasFocus());
  // The folder is made after the window is up, not necessarily before show() returns, hence the
  // wait.
  EXPECT_TRUE(test::WaitUntil([] { return FolderExists(WorkDir()); }));
  // isHidden() asks whether the widget itself was hidden, whatever its parents do; isVisible()
  // would also depend on the current tab and the window.
  EXPECT_FALSE(Child<QWidget>(window_.get(), "外形框CSV选择框")->isHidden());
  EXPECT_TRUE(Child<QWidget>(window_.get(), "外形框_宝贝复制")->isHidden());
  EXPECT_TRUE(Child<QWidget>(window_.get(), "升级提示")->isHidden());
}

// Follows one round trip: into copy mode, use of the two buttons that exist only there, and back.
// The panels must swap, never show together at either end.
TEST_F(MainWindowTest, ModeLabelsSwitchThePanels) {
  Press("bq_ship3");
  EXPECT_TRUE(window_->copyMode());
  for (const char* shown : {"外形框_宝贝复制", "bq_qk", "bq_fz"})
    EXPECT_FALSE(Child<QWidget>(window_.get(), shown)->isHidden()) << shown;
  EXPECT_TRUE(Child<QWidget>(window_.get(), "外形框CSV选择框")->isHidden());

  // Two lines, so that the copy is seen to take the whole box and not just one link.
  linkBox()->setPlainText(QStringLiteral("http://a.taobao.com/\nhttp://b.taobao.com/"));
  Press("bq_fz");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), linkBox()->toPlainText());
  Press("bq_qk");
  EXPECT_TRUE(linkBox()->toPlainText().isEmpty());

  Press("bq_ship4");
  EXPECT_FALSE(window_->copyMode());
  for (const char* hidden : {"外形框_宝贝复制", "bq_qk", "bq_fz"})
    EXPECT_TRUE(Child<QWidget>(window_.get(), hidden)->isHidden()) << hidden;
}

// Runs the start button through both modes. The settings window may open only for usable input,
// and a refusal shows at most a status text, never a message box.
TEST_F(MainWindowTest, StartButtonRules) {
  const QString file = Path(QStringLiteral("数据包.csv"));
  ASSERT_TRUE(WriteFileBytes(ToBytes(file), "x"));
  const QString missing = QStringLiteral("亲选择的CSV文件好像找不到哦！(么么哒^_^)");
  struct Case {
    bool copyMode;
    QString input;
    bool opens;
    QString status;  // expected status text afterwards
  };
  // Empty input is refused silently, while a path that does not exist gets the status message. The
  // untouched hint counts as no input, even though the box returns it with LF where LinkBoxHint()
  // has CR LF.
  const Case cases[] = {
      {false, QString(), false, QString()},
      {false, Path(QStringLiteral("没有.csv")), false, missing},
      {false, QString::fromStdString(dir()), true, QString()},  // a folder passes the test
      {false, file, true, QString()},
      {true, QString(), false, QString()},
      {true, LinkBoxHint(), false, QString()},
      {true, QStringLiteral("http://shop1.taobao.com/"), true, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.toStdString());
    // Clears the message left by an earlier row; without this the row after the missing file would
    // still show that text and fail.
    window_->SetStatus(QString());
    window_->ShowCopyMode(c.copyMode);
    if (c.copyMode)
      linkBox()->setPlainText(c.input);
    else
      csvBox()->setText(c.input);
    Child<QPushButton>(window_.get(), "an_zh")->click();
    SettingsWindow* settings = window_->settingsWindow();
    // settingsWindow() may be null until the first opening, so the pointer is tested before its
    // visibility.
    EXPECT_EQ(settings != nullptr && settings->isVisible(), c.opens);
    EXPECT_EQ(status()->text(), c.status);
    EXPECT_TRUE(test::OpenBoxes().empty());
    // The window object lives on between rows. Hiding it makes a visible window in the next row
    // proof that this row's click opened it.
    if (settings) settings->hide();
  }
}

// Covers the two lives of the settings window: hidden and shown again it is the same object with
// its contents, destroyed it is replaced by a new one.
TEST_F(MainWindowTest, SettingsWindowIsReshownBesideTheMainWindow) {
  csvBox()->setText(QString::fromStdString(dir()));
  window_->move(120, 80);
  window_->StartButton();
  SettingsWindow* first = window_->settingsWindow();
  ASSERT_NE(first, nullptr);
  // A marker typed by hand; finding it later tells a kept window from a rebuilt one.
  first->findChild<QLineEdit*>(QStringLiteral("bjk_wjm"))->setText(QStringLiteral("我的名字"));
  first->hide();
  // The main window moves between the two openings, so the position must be worked out anew: (200,
  // 100) plus (70, 50) gives (270, 150), not the (190, 130) that fits the first place.
  window_->move(200, 100);
  window_->StartButton();
  EXPECT_EQ(window_->settingsWindow(), first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), window_->pos() + QPoint(70, 50));
  // A re-shown window keeps what the person left in it.
  EXPECT_EQ(first->findChild<QLineEdit*>(QStringLiteral("bjk_wjm"))->text(),
            QStringLiteral("我的名字"));

  // 图形按钮1 destroys it; the next opening starts from fresh defaults.
  QPointer<SettingsWindow> old = first;
  QTest::mouseClick(first->findChild<QWidget*>(QStringLiteral("图形按钮1")), Qt::LeftButton);
  // The main window forgets the pointer at once, although the object itself may die only later.
  EXPECT_EQ(window_->settingsWindow(), nullptr);
  EXPECT_TRUE(test::WaitUntil([&] {
    // Deferred deletions are not carried out by ordinary event processing at this level, so they
    // are sent explicitly. The QPointer turns null when the object is really gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return old.isNull();
  }));
  window_->StartButton();
  ASSERT_NE(window_->settingsWindow(), nullptr);
  // Compares against the marker only, so the test does not depend on what the default name is.
  EXPECT_NE(window_->settingsWindow()->findChild<QLineEdit*>(QStringLiteral("bjk_wjm"))->text(),
            QStringLiteral("我的名字"));
}

// The status label's link is the package of the last job that finished, taken from the job's
// result: a path may hold parentheses of its own.
TEST_F(MainWindowTest, StatusClickCopiesOnlyLinksOfFinishedJobs) {
  struct Case {
    const char* status;
    const char* result;  // the package path of the job that finished, "" for none
    bool jobEnd;         // the status is the finished job's closing one
    bool copies;
  };
  // In the second row the path has parentheses of its own: cutting the status text at the first
  // closing one would give /tmp/包(1 instead of the whole path. The third row finishes without a
  // package, and the click then leaves the clipboard text empty.
  const Case cases[] = {
      {"处理完成 点击复制(/tmp/结果.csv)", "/tmp/结果.csv", true, true},
      {"处理完成 点击复制(/tmp/包(1)/结果(2).csv)", "/tmp/包(1)/结果(2).csv", true, true},
      {"处理完成 点击复制", "", true, true},
      // The same words shown by anything but the job's end name no package.
      {"处理完成 点击复制(/tmp/结果.csv)", "/tmp/结果.csv", false, false},
      {"亲选择的CSV文件好像找不到哦！(么么哒^_^)", "/tmp/结果.csv", false, false},
      {"处理中 1/3 (/tmp/结果.csv)", "/tmp/结果.csv", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const QString text = QString::fromUtf8(c.status);
    // Every row finishes a job, also those whose status comes from elsewhere, so a package path is
    // known to the window and only the origin of the status decides.
    FinishJob(QString::fromUtf8(c.result), JobOutcome::kFinished, c.jobEnd ? text : QString());
    if (!c.jobEnd) window_->SetStatus(text);
    ASSERT_EQ(status()->text(), text);
    // A known text beforehand separates a click that copied nothing from one that copied an empty
    // path.
    QGuiApplication::clipboard()->setText(QStringLiteral("之前的"));
    QTest::mouseClick(status(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              c.copies ? QString::fromUtf8(c.result) : QStringLiteral("之前的"));
  }
}

// The file name again holds parentheses. One double click on a real package must open it, and the
// five that follow must add nothing to opened_.
TEST_F(MainWindowTest, StatusDoubleClickOpensOnlyAnExistingFile) {
  const QString csv = Path(QStringLiteral("结果(1).csv"));
  ASSERT_TRUE(WriteFileBytes(ToBytes(csv), "x"));
  FinishJob(csv, JobOutcome::kFinished,
            QStringLiteral("处理完成 点击复制(") + csv + QStringLiteral(")"));
  QTest::mouseDClick(status(), Qt::LeftButton);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(csv));

  // Other statuses name no package, even while the last job's package exists.
  for (const char* text :
       {"亲选择的CSV文件好像找不到哦！(么么哒^_^)", "没有括号", "处理中 1/3 (x)"}) {
    // The last finished job is still the one with the existing csv, so a window that looked only
    // at that result would open it here.
    window_->SetStatus(QString::fromUtf8(text));
    QTest::mouseDClick(status(), Qt::LeftButton);
  }
  // A job whose package is gone, or that did not finish, gives nothing to open.
  const QString gone = Path(QStringLiteral("不存在.csv"));
  FinishJob(gone, JobOutcome::kFinished,
            QStringLiteral("处理完成 点击复制(") + gone + QStringLiteral(")"));
  QTest::mouseDClick(status(), Qt::LeftButton);
  // The file exists this time; the outcome alone must keep it from being opened.
  FinishJob(csv, JobOutcome::kCannotWrite);
  QTest::mouseDClick(status(), Qt::LeftButton);
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(MainWindowTest, FileChooserWritesItsAnswerBack) {
  QString filter;
  // The hook stands in for the dialog and keeps the filter it was given. The filter local is
  // captured by reference, and the hook is replaced further down by one without captures.
  ChooserHooks::chooseFile = [&](QWidget*, const QString& f) {
    filter = f;
    return QStringLiteral("/数据/包.csv");
  };
  Child<QPushButton>(window_.get(), "an_选择")->click();
  EXPECT_EQ(filter, QStringLiteral("数据包csv文件|*.csv"));
  // The chooser is asked with a caption and a pattern split by a bar; QtFileFilter turns that into
  // Qt's form with the pattern in parentheses.
  EXPECT_EQ(QtFileFilter(filter), QStringLiteral("数据包csv文件 (*.csv)"));
  EXPECT_EQ(csvBox()->text(), QStringLiteral("/数据/包.csv"));
  ChooserHooks::chooseFile = [](QWidget*, const QString&) { return QString(); };
  Child<QPushButton>(window_.get(), "an_选择")->click();
  // An empty answer is written back as well, so it wipes the path chosen before.
  EXPECT_EQ(csvBox()->text(), QString());
}

TEST_F(MainWindowTest, StepsPageIsWrittenThenOpened) {
  // The click waits for the working folder, which appears only after start-up.
  ASSERT_TRUE(test::WaitUntil([] { return FolderExists(WorkDir()); }));
  Press("bq_ship1");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(StepsPagePath(), bytes));
  // Paths are byte strings in GBK here, so the expected name is converted before comparing.
  EXPECT_EQ(FileNameOf(StepsPagePath()), Utf8ToGbk("岑鹭成人用品详细上传步骤.htm"));
  // Compares the file byte for byte with the generator's output; the searches below then check the
  // content after conversion to UTF-8.
  EXPECT_EQ(bytes, StepsPageBytes());
  EXPECT_FALSE(IsValidUtf8(bytes));  // stored as GBK, as the page declares
  const std::string page = GbkToUtf8(bytes);
  EXPECT_NE(page.find("charset=gb2312"), std::string::npos);
  EXPECT_NE(page.find("<title>无标题文档</title>"), std::string::npos);
  EXPECT_NE(page.find("岑鹭成人用品宝贝复制数据包处理上传工具使用方法"), std::string::npos);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(FromBytes(StepsPagePath())));
}

TEST_F(MainWindowTest, WebLinksOpenOnlyConfiguredHttpAddresses) {
  Press("bq_ship");
  Press("bq_xx1");
  EXPECT_TRUE(opened_.empty());  // nothing configured
  Config config = Config::FromText(
      "[links]\nhome_page=https://example.invalid/home\nvideo_page=file:///etc/passwd\n");
  // The settings change after the window was built, so the addresses have to be read at the time
  // of the click.
  Config::SetCurrent(config);
  Press("bq_ship");
  Press("bq_xx1");
  // Both labels are pressed again, but only the https address gets through; the file address
  // configured beside it opens nothing.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl(QStringLiteral("https://example.invalid/home")));
}

TEST_F(MainWindowTest, PageButtonsSwitchPages) {
  auto* tabs = Child<QTabWidget>(window_.get(), "主选择夹");
  Child<QAbstractButton>(window_.get(), "an_fyrj")->click();
  EXPECT_EQ(tabs->currentIndex(), 1);
  Child<QAbstractButton>(window_.get(), "最小化png1")->click();
  EXPECT_EQ(tabs->currentIndex(), 0);
}

TEST_F(MainWindowTest, AnnouncementsRotateAndTheUpdatePanelShows) {
  // The texts are handed over as GBK bytes and shown as Unicode, as are the user count and the
  // update log below.
  window_->StartAnnouncements({Utf8ToGbk("甲"), Utf8ToGbk("乙")});
  auto* notice = Child<QLabel>(window_.get(), "bq_公告");
  // Two seconds are less than the timer's 5000 ms, so the first announcement must appear without
  // waiting for a tick.
  EXPECT_TRUE(test::WaitUntil([&] { return notice->text() == QStringLiteral("甲"); }, 2000));
  auto* timer = window_->findChild<QTimer*>(QStringLiteral("时钟1"));
  EXPECT_EQ(timer->interval(), 5000);
  EXPECT_TRUE(timer->isActive());

  window_->ShowUserCount(Utf8ToGbk("当前使用人数：123人"));
  window_->ShowUpdateLog(Utf8ToGbk("第一行\n第二行"));
  window_->ShowUpdatePanel();
  auto* start = Child<QWidget>(window_.get(), "an_zh");
  // ShowUpdatePanel is called last; once its effect is seen, the count and log set before it are
  // checked without another wait.
  EXPECT_TRUE(test::WaitUntil([&] { return start->isHidden(); }, 2000));
  EXPECT_FALSE(Child<QWidget>(window_.get(), "升级提示")->isHidden());
  EXPECT_FALSE(Child<QWidget>(window_.get(), "关闭png")->isEnabled());
  EXPECT_EQ(Child<QLabel>(window_.get(), "标签_日志")->text(), QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(Child<QLabel>(window_.get(), "bq_xx1")->text(), QStringLiteral("当前使用人数：123人"));
}

TEST_F(MainWindowTest, RefusedUpdateGivesTheWindowBack) {
  auto* start = Child<QWidget>(window_.get(), "an_zh");
  auto* panel = Child<QWidget>(window_.get(), "升级提示");
  auto* close = Child<QWidget>(window_.get(), "关闭png");
  window_->ShowUpdatePanel();
  // Waits for the panel to be fully up first. Otherwise the start button would still be showing,
  // and the wait after HideUpdatePanel would succeed before anything had happened.
  ASSERT_TRUE(test::WaitUntil([&] { return start->isHidden() && !panel->isHidden(); }, 2000));
  window_->HideUpdatePanel();
  EXPECT_TRUE(test::WaitUntil([&] { return !start->isHidden(); }, 2000));
  EXPECT_TRUE(panel->isHidden());
  // The close picture is disabled while the update panel is up, so it has to be enabled again or
  // the person could not use it.
  EXPECT_TRUE(close->isEnabled());
}

}  // namespace
}  // namespace cenlu
