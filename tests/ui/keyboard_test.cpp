// The windows from the keyboard: Tab goes round the main window in reading order, the
// focused links and picture buttons answer Enter and Space, and the settings window takes
// Enter for 确定 and Esc for its close button.

#include "gui_test.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

namespace cenlu {
namespace {

using test::Child;

QString NameOf(const QWidget* widget) {
  return widget ? widget->objectName() : QStringLiteral("-");
}

QStringList Names(std::initializer_list<const char*> names) {
  QStringList list;
  for (const char* name : names) list << QString::fromUtf8(name);
  return list;
}

// What Tab can reach in `window` as Qt decides it: a control that takes the focus from Tab
// (through its focus proxy, if it has one), shown and enabled.
QStringList TabStops(QWidget* window) {
  QStringList stops;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    QWidget* taker = w;
    while (taker->focusProxy()) taker = taker->focusProxy();
    if ((taker->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisibleTo(window) &&
        w->isEnabled() && taker == w)
      stops << w->objectName();
  }
  stops.sort();
  return stops;
}

class MainWindowKeysTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    window_ = std::make_unique<MainWindow>(false);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    ASSERT_TRUE(test::WaitUntil([&] {
      return Child<QLabel>(window_.get(), "标签_版本")->text() == QStringLiteral("6.73");
    }));
  }
  void TearDown() override {
    window_.reset();
    GuiTest::TearDown();
  }
  QWidget* Control(const char* name) { return Child<QWidget>(window_.get(), name); }
  void Focus(const char* name) {
    Control(name)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() == Control(name); }))
        << name << " did not take the focus";
  }
  // Presses `key` `count` times on whatever has the focus; the focused control after each.
  QStringList Walk(Qt::Key key, int count) {
    QStringList visited;
    for (int i = 0; i < count; ++i) {
      QTest::keyClick(QApplication::focusWidget(), key);
      visited << NameOf(QApplication::focusWidget());
    }
    return visited;
  }
  bool copyMode() { return Control("外形框CSV选择框")->isHidden(); }
  int page() { return Child<QTabWidget>(window_.get(), "主选择夹")->currentIndex(); }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowKeysTest, TabGoesRoundEveryControlInReadingOrder) {
  struct Case {
    const char* view;
    std::function<void(MainWindow&)> show;
    QStringList order;  // first to last in reading order
  };
  const Case cases[] = {
      {"processing mode", [](MainWindow&) {},
       Names({"bq_xx1", "bjk_csv", "an_选择", "bq_ship3", "an_zh", "bq_ship1", "bq_ship",
              "最小化png1", "an_fyrj", "bq_xx"})},
      {"copy mode", [](MainWindow& w) { w.ShowCopyMode(true); },
       Names({"bq_xx1", "bjk_lj", "bq_ship4", "bq_qk", "bq_fz", "an_zh", "bq_ship1", "bq_ship",
              "最小化png1", "an_fyrj", "bq_xx"})},
      {"download page", [](MainWindow& w) { w.ShowDownloadPage(); },
       Names({"bq_xx1", "高级表格2", "最小化png1", "an_fyrj", "bq_xx"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    window_->ShowCopyMode(false);
    window_->ShowProcessingPage();
    c.show(*window_);
    QStringList sorted = c.order;
    sorted.sort();
    EXPECT_EQ(TabStops(window_.get()), sorted) << "a control Tab can reach is not in the table";

    // From the last control, Tab reaches the first and then every other one once, in order.
    Focus(c.order.constLast().toUtf8().constData());
    EXPECT_EQ(Walk(Qt::Key_Tab, c.order.size()), c.order);
    // Shift+Tab goes the same way back.
    QStringList back;
    for (auto it = c.order.crbegin() + 1; it != c.order.crend(); ++it) back << *it;
    back << c.order.constLast();
    EXPECT_EQ(Walk(Qt::Key_Backtab, c.order.size()), back);
  }
}

TEST_F(MainWindowKeysTest, TabLeavesTheLinkBoxWithoutTypingIntoIt) {
  Focus("bq_ship3");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(copyMode());
  auto* links = Child<QPlainTextEdit>(window_.get(), "bjk_lj");
  // The link that went away with its panel hands the focus on to the box that came.
  EXPECT_EQ(QApplication::focusWidget(), links);
  const QString text = links->toPlainText();
  QTest::keyClick(links, Qt::Key_Tab);
  EXPECT_EQ(links->toPlainText(), text);
  EXPECT_EQ(NameOf(QApplication::focusWidget()), QStringLiteral("bq_ship4"));
}

TEST_F(MainWindowKeysTest, EnterAndSpacePressTheFocusedLinkOrPictureButton) {
  struct Case {
    const char* control;
    Qt::Key key;
    std::function<bool()> happened;
  };
  auto* links = Child<QPlainTextEdit>(window_.get(), "bjk_lj");
  const Case cases[] = {
      {"bq_ship3", Qt::Key_Space, [&] { return copyMode(); }},
      {"bq_qk", Qt::Key_Enter, [&] { return links->toPlainText().isEmpty(); }},
      {"bq_ship4", Qt::Key_Return, [&] { return !copyMode(); }},
      {"an_fyrj", Qt::Key_Return, [&] { return page() == 1; }},
      {"最小化png1", Qt::Key_Space, [&] { return page() == 0; }},
      {"bq_ship1", Qt::Key_Enter, [&] { return opened_.size() == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_FALSE(c.happened());
    Focus(c.control);
    QTest::keyClick(Control(c.control), c.key);
    EXPECT_TRUE(c.happened());
  }
}

TEST_F(MainWindowKeysTest, AClickOnALinkLeavesTheFocusInTheBox) {
  Focus("bjk_csv");
  for (const char* link : {"bq_ship1", "bq_xx", "最小化png1"}) {
    QTest::mouseClick(Control(link), Qt::LeftButton);
    EXPECT_EQ(NameOf(QApplication::focusWidget()), QStringLiteral("bjk_csv")) << link;
  }
}

// Stands in for the main window: records the jobs the settings window starts.
class RecordingHost : public JobHost {
 public:
  bool copyMode() const override { return false; }
  bool jobRunning() const override { return false; }
  ProcessOptions& processOptions() override { return options; }
  void StartJob(const JobPlan& plan) override { started.push_back(plan.options); }

  ProcessOptions options;
  std::vector<ProcessOptions> started;
};

class SettingsWindowKeysTest : public test::GuiTest {
 protected:
  void TearDown() override {
    owner_.reset();
    GuiTest::TearDown();
  }
  // A window as the start button opens it, with an output folder that exists and the focus
  // on `control`.
  SettingsWindow* Open(const char* control) {
    host_.started.clear();
    owner_ = std::make_unique<QWidget>();
    window_ = new SettingsWindow(owner_.get(), host_);
    Child<QLineEdit>(window_, "bjk_wjj")->setText(QString::fromStdString(dir()));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_));
    Child<QWidget>(window_, control)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(NameOf(QApplication::focusWidget()), QString::fromUtf8(control));
    return window_;
  }

  RecordingHost host_;
  std::unique_ptr<QWidget> owner_;
  QPointer<SettingsWindow> window_;
};

const char* const kFocusPlaces[] = {"bjk_wjm",  "bjk_wjj",       "xzk_qlj",
                                    "单选框_2", "编辑框_最小宽", "an_qd"};

TEST_F(SettingsWindowKeysTest, EnterPressesConfirmFromEveryControl) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    for (const char* control : kFocusPlaces) {
      SCOPED_TRACE(control);
      Open(control);
      QTest::keyClick(QApplication::focusWidget(), key);
      ASSERT_EQ(host_.started.size(), 1u);
      EXPECT_TRUE(window_->isHidden());
      // Enter is 确定, not a tick or a choice of the focused control.
      EXPECT_TRUE(host_.started[0].removeLinks);
      EXPECT_TRUE(host_.started[0].qualificationNormalMode);
      EXPECT_EQ(host_.started[0].outputFolder, dir());
    }
  }
  EXPECT_TRUE(Child<QPushButton>(window_, "an_qd")->isDefault());
}

TEST_F(SettingsWindowKeysTest, EnterStillChecksTheFolderFirst) {
  Open("bjk_wjm");
  Child<QLineEdit>(window_, "bjk_wjj")->setText(QString::fromStdString(dir() + "/没有这个文件夹"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("亲选择的保存文件夹不存在哦，么么哒"));
  EXPECT_TRUE(host_.started.empty());
  EXPECT_TRUE(window_->isVisible());
}

TEST_F(SettingsWindowKeysTest, EscClosesTheWindowWithoutAJob) {
  for (const char* control : kFocusPlaces) {
    SCOPED_TRACE(control);
    Open(control);
    QSignalSpy closed(window_.data(), &SettingsWindow::closedForGood);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(test::WaitUntil([&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return window_.isNull();
    }));
    EXPECT_TRUE(host_.started.empty());
  }
}

}  // namespace
}  // namespace cenlu
