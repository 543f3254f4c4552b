#include "ui/settings_window.h"

#include "app/option_fallback_cases.h"
#include "gui_test.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "text/encoding.h"
#include "ui/settings_file.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

namespace cenlu {
namespace {

using test::Child;

// Stands in for the main window: records the jobs the settings window starts.
class RecordingHost : public JobHost {
 public:
  // The two flags are read at the moment of the call, so a test may change them after the window
  // has been built.
  bool copyMode() const override { return copy; }
  bool jobRunning() const override { return running; }
  // Handed out by reference: whatever the window writes into it stays for later confirmations in
  // the same test, even through a newly opened window.
  ProcessOptions& processOptions() override { return options; }
  // Keeps a copy of the options and starts nothing, so a test can look at the entry as soon as the
  // click has returned.
  void StartJob(const JobPlan& plan) override { started.push_back(plan.options); }

  bool copy = false;
  bool running = false;
  ProcessOptions options;
  // One entry for each job started, oldest first. Nothing empties it but the tests, so one that
  // confirms repeatedly must clear it to count per case.
  std::vector<ProcessOptions> started;
};

class SettingsWindowTest : public test::GuiTest {
 protected:
  // The base class sets up first and tears down last, so widgets exist only while its environment
  // does.
  void SetUp() override {
    GuiTest::SetUp();
    owner_ = std::make_unique<QWidget>();
  }
  void TearDown() override {
    // The window goes before its owner. Destroying a Qt parent deletes its children, and window_
    // would then delete the same object a second time.
    window_.reset();
    owner_.reset();
    GuiTest::TearDown();
  }
  // Builds a new window on each call and destroys the previous one, so widget pointers taken
  // earlier dangle afterwards. The host survives, with its flags and recorded jobs.
  SettingsWindow& Open() {
    window_.reset(new SettingsWindow(owner_.get(), host_));
    window_->show();
    return *window_;
  }
  // Looked up again on each call, so after a second Open() these helpers reach the new window's
  // widgets.
  QLineEdit* Box(const char* name) { return Child<QLineEdit>(window_.get(), name); }
  QCheckBox* Check(const char* name) { return Child<QCheckBox>(window_.get(), name); }
  QRadioButton* Radio(const char* name) { return Child<QRadioButton>(window_.get(), name); }
  // click() delivers the press synchronously: the checks, the hiding of the window and the call to
  // the host can be examined on the next line.
  void Confirm() { Child<QPushButton>(window_.get(), "an_qd")->click(); }

  RecordingHost host_;
  std::unique_ptr<QWidget> owner_;
  std::unique_ptr<SettingsWindow> window_;
};

TEST_F(SettingsWindowTest, InitialStateAndTexts) {
  Open();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("设置"));
  EXPECT_EQ(window_->size(), QSize(755, 511));
  // Sizes and positions are pinned to the pixel, so a change of layout has to be made here as
  // well.
  EXPECT_EQ(Child<QWidget>(window_.get(), "外形框4")->geometry(), QRect(41, 38, 668, 81));
  EXPECT_EQ(Child<QWidget>(window_.get(), "外形框3")->geometry(), QRect(41, 137, 668, 303));
  EXPECT_EQ(Child<QWidget>(window_.get(), "an_qd")->geometry(), QRect(317, 463, 120, 30));
  EXPECT_EQ(Child<QWidget>(window_.get(), "图形按钮1")->geometry(), QRect(719, 11, 20, 20));
  EXPECT_EQ(Child<QPushButton>(window_.get(), "an_qd")->text(), QStringLiteral("确定"));

  struct Label {
    const char* name;
    const char* text;
  };
  for (const Label& l : std::initializer_list<Label>{
           {"透明标签3", "将处理后的数据包保存到这个文件夹："},
           {"bq_xz", "选择"},
           {"透明标签4", "给本次处理的数据包取一个名字："},
           {"透明标签1", ".csv"},
           {"标签_图片范围3", "选择避孕套商品资质图片筛选方法："},
           {"标签_图片范围1", "选择避孕套商品资质图片时，优先选择第"},
           {"标签_图片范围2", "张分别作为包装背景图和包装正面图"},
           {"标签_图片范围", "当所有主图都被冻结时，智能从描述详情中选择图片作为主图的范围"},
           {"标签_图片范围提示", "(建议250,1500,优先正方形)"},
       })
    EXPECT_EQ(Child<QLabel>(window_.get(), l.name)->text(), QString::fromUtf8(l.text)) << l.name;

  struct Tick {
    const char* name;
    const char* text;
    bool ticked;
  };
  for (const Tick& t : std::initializer_list<Tick>{
           {"xzk_zdscsjd", "为没有手机端的宝贝生成手机端(处理你的原始数据包时勾选有效)", true},
           {"xzk_qlj", "去详情超链接", true},
           {"xzk_dlbt", "将标题打乱", false},
           {"xzk_qglgg", "去详情关联广告", true},
           {"xzk_zytp", "详情只保留图片", false},
           {"xzk_ztjxq", "将主图加入详情", false},
           {"xzk_xqtzzt", "仅使用详情中第几张图片作为主图", false},
           {"xzk_jzfx", "只要正方形作为主图 (谨慎勾选,如果详情里面没有正方形图，会导致没有主图。)",
            false},
           {"xzk_cjzkj", "采集折扣价(复制宝贝时有效)", true},
       }) {
    EXPECT_EQ(Check(t.name)->text(), QString::fromUtf8(t.text)) << t.name;
    EXPECT_EQ(Check(t.name)->isChecked(), t.ticked) << t.name;
  }
  EXPECT_EQ(Radio("单选框_1")->text(),
            QStringLiteral("【一般模式】不检查图片尺寸，仅在主图里面选择【如果处理后上传还提示无效"
                           "，请用强力模式处理】"));
  EXPECT_EQ(Radio("单选框_2")->text(),
            QStringLiteral(
                "【强力模式】自动检查图片尺寸，选择700*700以上的图片作为资质图【处理速度慢】"));
  EXPECT_TRUE(Radio("单选框_1")->isChecked());
  EXPECT_FALSE(Radio("单选框_2")->isChecked());
  // A real click, not setChecked, to show that choosing the second mode releases the first.
  Radio("单选框_2")->click();
  EXPECT_FALSE(Radio("单选框_1")->isChecked());  // one group

  // The two width boxes open with words instead of numbers. These read as 0, so a window left
  // untouched yields the fallback widths 250 and 5000.
  for (const Label& b : std::initializer_list<Label>{{"编辑框_第几张详情", "1"},
                                                     {"编辑框_资质1", "4"},
                                                     {"编辑框_资质2", "5"},
                                                     {"编辑框_最小宽", "最小宽"},
                                                     {"编辑框_最大宽", "最大宽"}})
    EXPECT_EQ(Box(b.name)->text(), QString::fromUtf8(b.text)) << b.name;

  // No settings file: the working folder; the name box holds a fresh default name.
  EXPECT_EQ(Box("bjk_wjj")->text(), FromBytes(WorkDir()));
  // focusWidget() names the child that holds the focus within this window, even when the desktop
  // has not made the window active.
  EXPECT_EQ(window_->focusWidget(), Box("bjk_wjm"));
  // The name comes from the clock, so only its shape can be checked. The longest stamp, such as
  // 20261231235959, has 12 digits after the 20.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^20[0-9]{5,12}$"))
                  .match(Box("bjk_wjm")->text())
                  .hasMatch())
      << Box("bjk_wjm")->text().toStdString();
}

// The name strings together year, month, day, hour, minute and second without padding, and drops
// zero time parts from the end. 10:23:00 therefore ends in 1023, and midnight leaves the date
// alone. A zero followed by a non-zero part stays as one digit: 00:00:07 on 2026-1-1 gives 2026,
// 1, 1, 0, 0, 7, joined as 202611007.
TEST(DefaultPackageName, Examples) {
  struct Case {
    QDateTime when;
    const char* name;
  };
  const Case cases[] = {
      {QDateTime(QDate(2015, 7, 28), QTime(10, 23, 53)), "2015728102353"},
      {QDateTime(QDate(2015, 7, 28), QTime(10, 23, 0)), "20157281023"},
      {QDateTime(QDate(2015, 7, 28), QTime(10, 0, 0)),
       "2015728"
       "10"},
      {QDateTime(QDate(2015, 7, 28), QTime(0, 0, 0)), "2015728"},
      {QDateTime(QDate(2026, 12, 3), QTime(0, 5, 0)), "202612305"},
      {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 7)),
       "2026110"
       "07"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultPackageName(c.when), QString::fromUtf8(c.name))
        << c.when.toString().toStdString();
}

// One options object goes through all the calls, so a field that FillOptions leaves alone still
// shows its value from the call before.
TEST_F(SettingsWindowTest, ProcessOptionsFollowTheControls) {
  Open();
  // The defaults: every fallback of the number boxes.
  ProcessOptions o;
  // A marker that differs from the box's opening 1, so a value wrongly read from the unticked box
  // would show.
  o.nthDescriptionPicture = 77;
  window_->FillOptions(o);
  EXPECT_TRUE(o.qualificationNormalMode);
  EXPECT_TRUE(o.removeLinks);
  EXPECT_FALSE(o.picturesOnly);
  EXPECT_FALSE(o.shuffleTitle);
  EXPECT_FALSE(o.squareOnly);
  EXPECT_FALSE(o.mainPicturesInDescription);
  EXPECT_FALSE(o.useNthDescriptionPicture);
  EXPECT_EQ(o.nthDescriptionPicture, 77);  // unticked: kept from before
  EXPECT_TRUE(o.generateMobile);
  EXPECT_TRUE(o.removeRelatedBlocks);
  EXPECT_TRUE(o.copyDiscountPrice);
  EXPECT_EQ(o.minWidth, 250);
  EXPECT_EQ(o.maxWidth, 5000);
  // 4 and 5 are the boxes' own opening texts. The fallbacks for these two are 1 and 2, as the
  // table further down shows.
  EXPECT_EQ(o.qualificationPicture1, 4);
  EXPECT_EQ(o.qualificationPicture2, 5);

  // Every box and check box flipped.
  for (const char* name : {"xzk_zdscsjd", "xzk_qlj", "xzk_dlbt", "xzk_qglgg", "xzk_zytp",
                           "xzk_ztjxq", "xzk_xqtzzt", "xzk_jzfx", "xzk_cjzkj"})
    Check(name)->toggle();
  Radio("单选框_2")->setChecked(true);
  // The leading space and the trailing character are both skipped, leaving 3.
  Box("编辑框_第几张详情")->setText(QStringLiteral(" 3张"));
  window_->FillOptions(o);
  EXPECT_FALSE(o.qualificationNormalMode);
  EXPECT_FALSE(o.removeLinks);
  EXPECT_TRUE(o.picturesOnly);
  EXPECT_TRUE(o.shuffleTitle);
  EXPECT_TRUE(o.squareOnly);
  EXPECT_TRUE(o.mainPicturesInDescription);
  EXPECT_TRUE(o.useNthDescriptionPicture);
  EXPECT_EQ(o.nthDescriptionPicture, 3);
  EXPECT_FALSE(o.generateMobile);
  EXPECT_FALSE(o.removeRelatedBlocks);
  EXPECT_FALSE(o.copyDiscountPrice);

  // The number boxes: leading number, else 0, and 0 takes the fallback.
  struct Case {
    const char* text;
    int minWidth, maxWidth, q1, q2, nth;
  };
  // Each text goes into all five boxes, and the columns show how they differ. A width falls back
  // only on 0, so -7 stays -7, while a qualification position falls back on anything below 1 and
  // becomes 1 or 2. The description picture has no fallback here, because its check box was ticked
  // by the toggles above. A number too large for an int stops at 2147483647 and does not wrap
  // round.
  const Case cases[] = {
      {"最小宽", 250, 5000, 1, 2, 0},
      {"300px", 300, 300, 300, 300, 300},
      {"0", 250, 5000, 1, 2, 0},
      {"", 250, 5000, 1, 2, 0},
      {"  +12", 12, 12, 12, 12, 12},
      {"-7", -7, -7, 1, 2, -7},  // a position below 1 takes the fallback
      {"99999999999", 2147483647, 2147483647, 2147483647, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (const char* box :
         {"编辑框_最小宽", "编辑框_最大宽", "编辑框_资质1", "编辑框_资质2", "编辑框_第几张详情"})
      Box(box)->setText(QString::fromUtf8(c.text));
    window_->FillOptions(o);
    EXPECT_EQ(o.minWidth, c.minWidth);
    EXPECT_EQ(o.maxWidth, c.maxWidth);
    EXPECT_EQ(o.qualificationPicture1, c.q1);
    EXPECT_EQ(o.qualificationPicture2, c.q2);
    EXPECT_EQ(o.nthDescriptionPicture, c.nth);  // ticked: no fallback
  }

  Check("xzk_xqtzzt")->setChecked(false);
  Box("编辑框_第几张详情")->setText(QStringLiteral("9"));
  window_->FillOptions(o);
  // The number is left over from the last table row; the 9 now in the box is not read.
  EXPECT_EQ(o.nthDescriptionPicture, 2147483647);  // unchanged while unticked
}

// The same table as the command line: the same input gives the same options.
TEST_F(SettingsWindowTest, NumberFallbacksAsOnTheCommandLine) {
  for (const test::OptionFallbackCase& c : test::kOptionFallbackCases) {
    SCOPED_TRACE(c.what);
    Open();  // a fresh window: boxes as they opened
    // A null text means the option is not given, and the box keeps its opening text. An empty
    // string is different: it clears the box.
    auto type = [&](const char* box, const char* text) {
      if (text) Box(box)->setText(QString::fromUtf8(text));
    };
    type("编辑框_最小宽", c.minWidth);
    type("编辑框_最大宽", c.maxWidth);
    type("编辑框_资质1", c.qualification1);
    type("编辑框_资质2", c.qualification2);
    // Giving a picture number is what switches the option on, so the check box follows whether the
    // case has one.
    Check("xzk_xqtzzt")->setChecked(c.nthPicture != nullptr);
    type("编辑框_第几张详情", c.nthPicture);
    // Fresh for each case: with the box unticked, the picture number checked below is the default
    // of ProcessOptions itself.
    ProcessOptions o;
    window_->FillOptions(o);
    EXPECT_EQ(o.minWidth, c.minWidthIs);
    EXPECT_EQ(o.maxWidth, c.maxWidthIs);
    EXPECT_EQ(o.qualificationPicture1, c.qualification1Is);
    EXPECT_EQ(o.qualificationPicture2, c.qualification2Is);
    EXPECT_EQ(o.useNthDescriptionPicture, c.useNthIs);
    EXPECT_EQ(o.nthDescriptionPicture, c.nthIs);
  }
}

TEST_F(SettingsWindowTest, ConfirmationChecksFolderThenName) {
  const QString out = Path(QStringLiteral("输出"));
  ASSERT_TRUE(QDir().mkpath(out));
  ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/旧包")));
#ifdef _WIN32
  // Windows takes no < or > in a name; an entity is markup just the same.
  const QString markup = QStringLiteral("&amp;旧");
#else
  const QString markup = QStringLiteral("<b>旧");
#endif
  ASSERT_TRUE(QDir().mkpath(out + QLatin1Char('/') + markup));
  Open();

  struct Case {
    QString folder;
    QString name;
    QString message;  // empty when the job starts
  };
  const Case cases[] = {
      {Path(QStringLiteral("没有这个文件夹")), QStringLiteral("新包"),
       QStringLiteral("亲选择的保存文件夹不存在哦，么么哒")},
      {QString(), QStringLiteral("新包"), QStringLiteral("亲选择的保存文件夹不存在哦，么么哒")},
      {out, QStringLiteral("旧包"), QStringLiteral("旧包已存在，请换一个")},
      {out + QStringLiteral("/"), QStringLiteral("旧包"), QStringLiteral("旧包已存在，请换一个")},
      // The name is shown as typed, never taken for markup.
      {out, markup, markup + QStringLiteral("已存在，请换一个")},
      {out + QStringLiteral("/"), QStringLiteral("新包"), QString()},  // trailing separator passes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.toStdString() + " " + c.name.toStdString());
    host_.started.clear();
    window_->show();
    Box("bjk_wjj")->setText(c.folder);
    Box("bjk_wjm")->setText(c.name);
    Confirm();
    if (!c.message.isEmpty()) {
      QMessageBox* box = test::WaitForBox(1000);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->windowTitle(), QStringLiteral("提示"));
      EXPECT_EQ(box->text(), c.message);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
      test::CloseAllBoxes();
      EXPECT_TRUE(window_->isVisible());
      EXPECT_TRUE(host_.started.empty());
      EXPECT_EQ(Box("bjk_wjj")->text(), c.folder);  // the box keeps its text
    } else {
      EXPECT_TRUE(test::OpenBoxes().empty());
      EXPECT_FALSE(window_->isVisible());  // hidden, not destroyed
      ASSERT_EQ(host_.started.size(), 1u);
      EXPECT_EQ(host_.started[0].outputFolder, ToBytes(c.folder));
      EXPECT_EQ(host_.started[0].packageName, ToBytes(c.name));
    }
  }
}

TEST_F(SettingsWindowTest, EmptyNameIsGeneratedAndStartsEvenWhenTaken) {
  const QString out = Path(QStringLiteral("输出"));
  ASSERT_TRUE(QDir().mkpath(out));
  Open();
  Box("bjk_wjj")->setText(out);
  Box("bjk_wjm")->setText(QString());
  Confirm();
  ASSERT_EQ(host_.started.size(), 1u);
  // The generated name is written back into the box. It depends on the time, so the job's name is
  // compared with the box and not with a fixed text.
  const QString name = Box("bjk_wjm")->text();
  EXPECT_FALSE(name.isEmpty());
  EXPECT_EQ(host_.started[0].packageName, ToBytes(name));
}

TEST_F(SettingsWindowTest, NoSecondJobWhileOneRuns) {
  Open();
  // Folder and name keep their opening values, so the running job is the one thing this test sets
  // against a start. The press is ignored without a message.
  host_.running = true;
  Confirm();
  EXPECT_TRUE(host_.started.empty());
  EXPECT_TRUE(test::OpenBoxes().empty());
}

TEST_F(SettingsWindowTest, CopyJobAlwaysRemovesLinks) {
  Open();
  // Set after the window was built, so the window has to ask for the mode when confirming and not
  // remember it from its construction.
  host_.copy = true;
  Check("xzk_qlj")->setChecked(false);
  Box("bjk_wjj")->setText(QString::fromStdString(dir()));
  Box("bjk_wjm")->setText(QStringLiteral("复制的包"));
  Confirm();
  ASSERT_EQ(host_.started.size(), 1u);
  EXPECT_TRUE(host_.started[0].removeLinks);
}

TEST_F(SettingsWindowTest, FolderBrowserIsTheOnlyWriterOfTheSettingsFile) {
  // The file must not exist yet at this point, as the first check below relies on its absence.
  const std::string settings = SettingsFile();
  const QString chosen = Path(QStringLiteral("选中的文件夹"));
  QString title;
  // The replacement refers to this test's local variables and may be called only while they live.
  // The chosen folder is never created: it is put in the box and saved without having to exist.
  ChooserHooks::chooseFolder = [&](QWidget*, const QString& t) {
    title = t;
    return chosen;
  };
  Open();
  // A folder typed by hand is used, never remembered.
  Box("bjk_wjj")->setText(QString::fromStdString(dir()));
  Box("bjk_wjm")->setText(QStringLiteral("甲"));
  Confirm();
  EXPECT_FALSE(FileExists(settings));

  // The chooser is opened by a label, which has no click() of its own, so a mouse click is sent to
  // it.
  QTest::mouseClick(Child<QWidget>(window_.get(), "bq_xz"), Qt::LeftButton);
  EXPECT_EQ(title, QStringLiteral("请选择要移动的文件："));
  EXPECT_EQ(Box("bjk_wjj")->text(), chosen);
  EXPECT_EQ(FromBytes(ReadSavedFolder(settings)), chosen);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(settings, bytes));
  EXPECT_NE(bytes.find(Utf8ToGbk("[成人数据包处理]")), std::string::npos);  // a new file is GBK

  // Cancelled: the working folder is put in and remembered.
  ChooserHooks::chooseFolder = [](QWidget*, const QString&) { return QString(); };
  QTest::mouseClick(Child<QWidget>(window_.get(), "bq_xz"), Qt::LeftButton);
  EXPECT_EQ(Box("bjk_wjj")->text(), FromBytes(WorkDir()));
  EXPECT_EQ(ReadSavedFolder(settings), WorkDir());

  // A new window reads the remembered folder.
  ChooserHooks::chooseFolder = [&](QWidget*, const QString&) { return chosen; };
  // Chosen once more because the cancelled dialog has just replaced the remembered folder with the
  // working folder.
  QTest::mouseClick(Child<QWidget>(window_.get(), "bq_xz"), Qt::LeftButton);
  Open();
  EXPECT_EQ(Box("bjk_wjj")->text(), chosen);
}

// Choosing a folder must change the one value and leave the remaining bytes as they were: other
// sections, line endings, byte order mark and encoding. Without a mark, GBK and UTF-8 have to be
// told apart by content. The third case has no section for the program yet, so one is appended
// after an empty line. The last case uses bare \n and must not gain \r.
TEST_F(SettingsWindowTest, SettingsFileKeepsItsOwnEncoding) {
  const std::string settings = SettingsFile();
  const std::string folderUtf8 = "/数据/岑鹭";
  struct Case {
    const char* what;
    std::string before;  // file bytes
    std::string after;   // expected bytes after choosing folderUtf8
  };
  const std::string other = "[其他]\r\n键=值\r\n";
  const Case cases[] = {
      {"GBK", Utf8ToGbk(other + "[成人数据包处理]\r\n保存文件夹=D:\\旧\r\n"),
       Utf8ToGbk(other + "[成人数据包处理]\r\n保存文件夹=" + folderUtf8 + "\r\n")},
      {"UTF-8", other + "[成人数据包处理]\r\n保存文件夹=/旧\r\n",
       other + "[成人数据包处理]\r\n保存文件夹=" + folderUtf8 + "\r\n"},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + other,
       "\xEF\xBB\xBF" + other + "\r\n[成人数据包处理]\r\n保存文件夹=" + folderUtf8 + "\r\n"},
      {"UTF-16LE with mark",
       "\xFF\xFE" +
           GbkToUtf16(Utf8ToGbk("[成人数据包处理]\n保存文件夹=x\n"), Utf16End::kNoTerminator),
       "\xFF\xFE" + GbkToUtf16(Utf8ToGbk("[成人数据包处理]\n保存文件夹=" + folderUtf8 + "\n"),
                               Utf16End::kNoTerminator)},
  };
  ChooserHooks::chooseFolder = [&](QWidget*, const QString&) {
    return QString::fromStdString(folderUtf8);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileBytes(settings, c.before));
    // Opened only after the file is written, so that each window starts from this case's bytes.
    Open();
    QTest::mouseClick(Child<QWidget>(window_.get(), "bq_xz"), Qt::LeftButton);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(settings, bytes));
    EXPECT_EQ(bytes, c.after);
    // The folder comes back as GBK bytes whichever encoding the file uses.
    EXPECT_EQ(ReadSavedFolder(settings), Utf8ToGbk(folderUtf8));
  }
}

}  // namespace
}  // namespace cenlu

namespace cenlu {
namespace {

// A crash between writing the new settings and renaming them over the old ones leaves the
// old folder readable; the next save goes through.
TEST(SettingsFile, SurvivesACrashBetweenWriteAndRename) {
  test::TempDir dir;
  const std::string settings = dir / "senlu.ini";
  ASSERT_TRUE(WriteSavedFolder(settings, "/旧"));
  struct Crash {};
  // The exception leaves WriteSavedFolder at the point where a crash would cut it off. Crash is a
  // type local to this test, so no other failure can pass for it.
  gBeforeReplaceRenameForTests = [] { throw Crash{}; };
  EXPECT_THROW(WriteSavedFolder(settings, "/新"), Crash);
  // Without this the second save below would throw as well.
  gBeforeReplaceRenameForTests = nullptr;
  EXPECT_EQ(ReadSavedFolder(settings), "/旧");
  // The retry has to cope with whatever the interrupted save left behind in the folder.
  ASSERT_TRUE(WriteSavedFolder(settings, "/新"));
  EXPECT_EQ(ReadSavedFolder(settings), "/新");
}

}  // namespace
}  // namespace cenlu
