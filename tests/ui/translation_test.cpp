// Qt's own texts in Chinese: the standard buttons of the program's message boxes and the file
// and folder dialogs, after the same start-up as the program's (see main in gui_test.cpp).

#include "gui_test.h"
#include "text/encoding.h"
#include "ui/gui_startup.h"
#include "ui/qt_job_reporter.h"
#include "ui/settings_window.h"
#include "ui/ui_chooser.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <atomic>
#include <thread>

namespace cenlu {
namespace {

using test::Child;

class TranslationTest : public test::GuiTest {};

TEST_F(TranslationTest, MessageBoxButtonsSayConfirmAndCancel) {
  QWidget parent;
  QMessageBox* notice = ShowNotice(&parent, QStringLiteral("提示"), QStringLiteral("通知"));
  ASSERT_NE(notice->button(QMessageBox::Ok), nullptr);
  EXPECT_EQ(notice->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  notice->done(QMessageBox::Ok);

  // The question a job asks (a verification, a confirmation) waits for OK or Cancel.
  QtJobReporter reporter(&parent);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = reporter.Question(Utf8ToGbk("提示"), Utf8ToGbk("继续吗？")); });
  QMessageBox* question = test::WaitForBox();
  ASSERT_NE(question, nullptr);
  ASSERT_NE(question->button(QMessageBox::Cancel), nullptr);
  EXPECT_EQ(question->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(question->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
  question->button(QMessageBox::Cancel)->click();
  ASSERT_TRUE(test::WaitUntil([&] { return answer != -1; }));
  worker.join();
  EXPECT_EQ(answer, 0);
}

// Every text a person reads in `dialog`: labels, button captions and tips, the column titles
// of the detail view, the title.
QStringList ShownTexts(QFileDialog* dialog) {
  QStringList texts{dialog->windowTitle()};
  for (auto* label : dialog->findChildren<QLabel*>())
    if (label->isVisible()) texts << label->text();
  for (auto* button : dialog->findChildren<QAbstractButton*>())
    if (button->isVisible()) texts << button->text() << button->toolTip();
  for (auto* header : dialog->findChildren<QHeaderView*>()) {
    if (!header->isVisible() || header->orientation() != Qt::Horizontal) continue;
    for (int i = 0; i < header->count(); ++i)
      if (!header->isSectionHidden(i))
        texts << header->model()->headerData(i, Qt::Horizontal).toString();
  }
  texts.removeAll(QString());
  return texts;
}

struct DialogTexts {
  QStringList shown;  // see ShownTexts
  QStringList kinds;  // the kind column of the listing, one per entry, sorted
};

// Runs `open` (which shows a modal file dialog), shows `folder` in the dialog's detail view,
// reads its texts and cancels it. Sizes and dates follow the system's own locale and are not
// read.
DialogTexts TextsOfDialog(const std::function<void()>& open, const QString& folder, int entries) {
  DialogTexts texts;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    dialog->setDirectory(folder);
    if (auto* detail = dialog->findChild<QAbstractButton*>(QStringLiteral("detailModeButton")))
      detail->click();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    EXPECT_NE(view, nullptr);
    if (view) {
      EXPECT_TRUE(
          test::WaitUntil([&] { return view->model()->rowCount(view->rootIndex()) == entries; }));
      for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
        texts.kinds << view->model()->index(row, 2, view->rootIndex()).data().toString();
      texts.kinds.sort();
    }
    texts.shown = ShownTexts(dialog);
    dialog->reject();
  });
  poll.start();
  open();
  return texts;
}

TEST_F(TranslationTest, FileAndFolderDialogsAreChinese) {
  const QString folder = Path(QStringLiteral("数据包"));
  ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/图片")));
  QFile csv(folder + QStringLiteral("/宝贝.csv"));
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.close();

  struct Case {
    const char* dialog;
    std::function<void()> open;
    QStringList mustShow;
    QStringList kinds;
  };
  QWidget parent;
  const Case cases[] = {
      {"folder browser of 选择 in the settings window",
       [] { ChooserHooks::chooseFolder(nullptr, QStringLiteral("请选择要移动的文件：")); },
       {QStringLiteral("请选择要移动的文件："), QStringLiteral("查找范围："),
        QStringLiteral("目录："), QStringLiteral("选择(&C)"), QStringLiteral("取消"),
        QStringLiteral("名称"), QStringLiteral("修改日期")},
       {QStringLiteral("文件夹")}},
      {"file chooser of 选择 in the main window",
       [&] { ChooserHooks::chooseFile(&parent, QStringLiteral("数据包csv文件|*.csv")); },
       {QStringLiteral("打开"), QStringLiteral("查找范围："), QStringLiteral("文件类型："),
        QStringLiteral("打开(&O)"), QStringLiteral("取消")},
       {QStringLiteral("CSV 文档"), QStringLiteral("文件夹")}},
  };
  // Latin letters outside a shortcut mark such as "(&C)" are English left over.
  const QRegularExpression english(QStringLiteral("[A-Za-z]"));
  const QRegularExpression shortcut(QStringLiteral("\\(&[A-Za-z]\\)|&"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    const DialogTexts texts = TextsOfDialog(c.open, folder, c.kinds.size());
    for (const QString& text : c.mustShow)
      EXPECT_TRUE(texts.shown.contains(text)) << text.toStdString() << " missing from "
                                              << texts.shown.join(QLatin1Char('|')).toStdString();
    for (const QString& text : texts.shown)
      EXPECT_FALSE(QString(text).remove(shortcut).contains(english)) << text.toStdString();
    EXPECT_EQ(texts.kinds, c.kinds);
  }
}

// A private copy of the catalogs folder, and what LoadQtTranslations installs removed again
// afterwards so the program's own translators are the only ones left.
class CatalogFolderTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    system_ = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QFile::exists(system_ + QStringLiteral("/qtbase_zh_CN.qm")))
        << "qt6-translations-l10n is missing (scripts/setup-deps.sh installs it)";
    before_ = qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly);
  }
  void TearDown() override {
    for (QTranslator* t : qApp->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
      if (!before_.contains(t)) delete t;
    GuiTest::TearDown();
  }
  // A folder under the test's own one holding `files` (name, then content or a file to copy).
  QString Folder(const QString& name, const std::vector<std::pair<QString, QByteArray>>& files) {
    const QString folder = Path(name);
    EXPECT_TRUE(QDir().mkpath(folder));
    for (const auto& [file, content] : files) {
      QFile out(folder + QLatin1Char('/') + file);
      EXPECT_TRUE(out.open(QIODevice::WriteOnly));
      out.write(content);
    }
    return folder;
  }
  QByteArray Catalog() const {
    QFile in(system_ + QStringLiteral("/qtbase_zh_CN.qm"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    return in.readAll();
  }

  QString system_;
  QList<QTranslator*> before_;
};

TEST_F(CatalogFolderTest, BesideTheProgramComesBeforeQtsOwnFolder) {
  const QStringList folders = QtTranslationFolders();
  ASSERT_EQ(folders.size(), 2);
  EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath() + QStringLiteral("/translations"));
  EXPECT_EQ(folders[1], system_);
}

TEST_F(CatalogFolderTest, FirstFolderWhoseCatalogLoadsWins) {
  const QString good = Folder(QStringLiteral("好的 目录"), {{"qtbase_zh_CN.qm", Catalog()}});
  const QString also = Folder(QStringLiteral("also"), {{"qtbase_zh_CN.qm", Catalog()}});
  const QString empty = Folder(QStringLiteral("empty"), {});
  const QString garbage = Folder(QStringLiteral("garbage"), {{"qtbase_zh_CN.qm", "not a catalog"}});
  const QString truncated =
      Folder(QStringLiteral("truncated"), {{"qtbase_zh_CN.qm", Catalog().left(64)}});
  const QString emptyFile = Folder(QStringLiteral("empty-file"), {{"qtbase_zh_CN.qm", {}}});
  // Another name is not the Chinese catalog, even with the same bytes.
  const QString shortName = Folder(QStringLiteral("short"), {{"qtbase.qm", Catalog()}});
  const QString missing = Path(QStringLiteral("missing"));
  struct Case {
    const char* what;
    QStringList folders;
    QString loaded;
  };
  const Case cases[] = {
      {"the first that has one", {good, also}, good},
      {"missing and empty folders are passed over", {missing, QString(), empty, also}, also},
      {"damaged catalogs are passed over", {garbage, truncated, emptyFile, good}, good},
      {"only the full name counts", {shortName}, QString()},
      {"none at all", {missing, empty}, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<QTranslator*> had = qApp->findChildren<QTranslator*>();
    EXPECT_EQ(LoadQtTranslations(*qApp, c.folders), c.loaded);
    QStringList kept;  // the catalog files of the translators this call left in place
    for (QTranslator* t : qApp->findChildren<QTranslator*>())
      if (!had.contains(t) && !t->filePath().isEmpty()) kept << t->filePath();
    EXPECT_EQ(kept, c.loaded.isEmpty()
                        ? QStringList()
                        : QStringList{c.loaded + QStringLiteral("/qtbase_zh_CN.qm")});
  }
}

}  // namespace
}  // namespace cenlu
