#include "ui/main_window.h"

#include "app/package_listing.h"
#include "copy/item_copier.h"
#include "core/package_processor.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/clickable_label.h"
#include "ui/job_runner.h"
#include "ui/login_window.h"
#include "ui/pictures.h"
#include "ui/steps_page.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"
#include "ui/widget_factory.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <future>

namespace cenlu {

QString LinkBoxHint() {
  return QStringLiteral(
      "\r\n目前支持复制淘宝C店，不支持天猫。\r\n\r\n支持按整店（首页链接）分类（分类链接）店内关键"
      "词（搜"
      "索链接）单个宝贝（宝贝链接）复制，可混合填写，无需一行一个。\r\n\r\n本功能是岑鹭专为成人用品"
      "类"
      "目开发，不支持其他类目，并且生成的数据包是岑鹭工具专用的数据包。");
}

namespace {

const QColor kBrand(214, 44, 96);

ClickableLabel* Link(QWidget* parent, const char* name, const QString& text, QRect where,
                     bool handCursor = true) {
  auto* label = Named(new ClickableLabel(text, parent, handCursor), name);
  label->setGeometry(where);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The box text as the copy job reads it: CR LF line breaks, as in the saved link list.
std::string LinkBoxBytes(const QString& text) {
  QString crlf = text;
  crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return ToBytes(crlf);
}

// Tab visits every control in reading order and comes round again; hidden ones (the other
// mode's panel, the other page) are passed over. The title area's minimise and close buttons
// stand in for the system's title bar, which Tab never visits either.
void ChainFocusInReadingOrder(QWidget* window) {
  static const char* const kReadingOrder[] = {
      "bq_xx1", "bjk_csv",  "an_选择", "bq_ship3",  "bjk_lj",     "bq_ship4", "bq_qk", "bq_fz",
      "an_zh",  "bq_ship1", "bq_ship", "高级表格2", "最小化png1", "an_fyrj",  "bq_xx"};
  QWidget* previous = nullptr;
  for (const char* name : kReadingOrder) {
    auto* control = window->findChild<QWidget*>(QString::fromUtf8(name));
    // Links and picture buttons take the focus from Tab only, so a click leaves it where it is.
    if (control->focusPolicy() == Qt::NoFocus) control->setFocusPolicy(Qt::TabFocus);
    if (previous) QWidget::setTabOrder(previous, control);
    previous = control;
  }
  // The hidden tab strip would take Tab and keep it (the focus cannot enter a hidden
  // control); the page buttons choose the pages.
  window->findChild<QTabWidget*>(QStringLiteral("主选择夹"))->tabBar()->setFocusPolicy(Qt::NoFocus);
  // Pasted links hold no tab characters, and Tab leaves the listing instead of walking its
  // cells (the arrow keys do that).
  window->findChild<QPlainTextEdit*>(QStringLiteral("bjk_lj"))->setTabChangesFocus(true);
  window->findChild<QTableWidget*>(QStringLiteral("高级表格2"))->setTabKeyNavigation(false);
}

}  // namespace

MainWindow::MainWindow(bool startBackgroundWork)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("岑鹭成人用品宝贝复制数据包处理工具"));
  setFixedSize(900, 600);
  setStyleSheet(QStringLiteral(
      "QLabel#bq_ship1, QLabel#bq_ship, QLabel#bq_ship3, QLabel#bq_ship4, QLabel#bq_qk,"
      " QLabel#bq_fz { color: #1a62c6; } "
      "QPushButton#an_zh { background: #d62c60; color: white; border: none; border-radius: 6px;"
      " font-size: 18px; font-weight: bold; } "
      "QPushButton#an_zh:hover { background: #e4467a; } "
      "QPushButton#an_zh:disabled { background: #c8a9b4; } "
      "QPushButton#an_选择 { background: #f4f4f4; border: 1px solid #c9c9c9; border-radius: 4px; } "
      "QLineEdit, QPlainTextEdit { border: 1px solid #c9c9c9; border-radius: 3px; } "
      "QFrame#外形框CSV选择框, QFrame#外形框_宝贝复制 { background: #fffafc;"
      " border: 1px solid #e3b5c6; border-radius: 6px; } "
      "QFrame#升级提示 { background: #fffbe8; border: 1px solid #f0a500; border-radius: 6px; } "
      "QTabWidget::pane { border: none; background: #ffffff; }"));

  jobs_ = std::make_unique<JobRunner>(this);
  listing_ = std::make_unique<PackageListing>(DatabaseSettings::FromConfig(Config::Current()));

  BuildHeader();
  tabs_ = Named(new QTabWidget(this), "主选择夹");
  tabs_->setGeometry(0, 96, 900, 484);
  tabs_->tabBar()->hide();
  auto* processingPage = new QWidget;
  auto* downloadPage = new QWidget;
  tabs_->addTab(processingPage, QStringLiteral("数据包处理"));
  tabs_->addTab(downloadPage, QStringLiteral("数据包下载"));
  BuildProcessingPage(processingPage);
  BuildDownloadPage(downloadPage);
  BuildFooter();

  // The page buttons sit on the lower edge, over the tab control.
  auto* homeButton = Named(new PictureButton(HomePagePicture(), this), "最小化png1");
  homeButton->setGeometry(44, 508, 64, 64);
  auto* downloadButton = Named(new PictureButton(DownloadPagePicture(), this), "an_fyrj");
  downloadButton->setGeometry(792, 508, 64, 64);
  connect(homeButton, &QAbstractButton::clicked, this, &MainWindow::ShowProcessingPage);
  connect(downloadButton, &QAbstractButton::clicked, this, &MainWindow::ShowDownloadPage);
  ChainFocusInReadingOrder(this);

  connect(&jobs_->reporter(), &QtJobReporter::statusChanged, this, &MainWindow::SetStatus);
  connect(&jobs_->reporter(), &QtJobReporter::completed, this, [this](const QString& csvPath) {
    resultPath_ = csvPath;
    statusNamesResult_ = true;
  });
  connect(jobs_.get(), &JobRunner::finished, this, [this] {
    const JobResult& result = jobs_->lastResult();
    resultPath_ = result.outcome == JobOutcome::kFinished ? FromBytes(result.csvPath) : QString();
    // The report's summary stays under the status until the next job starts.
    reportPath_ = FromBytes(result.reportPath);
    reportButton_->setText(FromBytes(result.reportSummary) + QStringLiteral("，打开报告"));
    reportButton_->setToolTip(FromBytes(ReportSummaryLine(result)));
    reportButton_->setVisible(!reportPath_.isEmpty());
    startButton_->setEnabled(true);
  });

  // The window shows at once; the start-up steps follow from the event loop.
  QTimer::singleShot(0, this, [this, startBackgroundWork] { StartUp(startBackgroundWork); });
}

MainWindow::~MainWindow() {
  jobs_->Shutdown();
  // A copy job waiting for a verification must not keep the window from going.
  if (jobs_->running())
    if (LoginWindow* login = LoginWindow::Instance()) login->Abandon();
  jobs_->Stop();
  if (updateThread_.joinable()) updateThread_.join();
  if (listingThread_.joinable()) listingThread_.join();
}

void MainWindow::BuildHeader() {
  logo_ = Named(new QLabel(this), "logo");
  logo_->setGeometry(12, 13, 112, 70);
  logo_->setPixmap(LogoPicture());

  auto* title = Label(this, "标签_版本2", QStringLiteral("岑鹭成人用品复制数据包处理工具"),
                      QRect(140, 12, 330, 34));
  title->setStyleSheet(QStringLiteral("color: white; font-size: 22px; font-weight: bold;"));
  // A font that sets the title wider than its 330 pixels (a bold made by the system from the
  // regular face) widens the label, and the version badge follows it instead of covering
  // the title's last characters.
  title->ensurePolished();
  const int titleWidth =
      std::max(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
  title->resize(titleWidth, title->height());
  version_ = Label(this, "标签_版本", QStringLiteral("版本"),
                   QRect(title->x() + titleWidth + 4, 20, 60, 20));
  version_->setStyleSheet(
      QStringLiteral("color: #b5174c; background: #ffe0ea; border-radius: 9px; font-size: 12px;"));
  version_->setAlignment(Qt::AlignCenter);
  auto* slogan = Label(this, "标签_版本3",
                       QStringLiteral("专业、简单、高效的成人用品上传解决方案，省时省力省心"),
                       QRect(140, 46, 460, 22));
  slogan->setStyleSheet(QStringLiteral("color: #ffe0ea; font-size: 14px;"));
  announcement_ = Label(this, "bq_公告", QString(), QRect(140, 70, 560, 22));
  announcement_->setStyleSheet(QStringLiteral("color: #fff6a8; font-size: 13px;"));
  userCount_ = Link(this, "bq_xx1", QStringLiteral("当前使用人数："), QRect(680, 62, 210, 24));
  userCount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  userCount_->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
  connect(userCount_, &ClickableLabel::pressed, this, [this] { OpenConfiguredLink("home_page"); });

  minimise_ = Named(new PictureButton(MinimisePicture(), this), "最小化png");
  minimise_->setGeometry(828, 6, 28, 28);
  close_ = Named(new PictureButton(ClosePicture(), this), "关闭png");
  close_->setGeometry(862, 6, 28, 28);
  connect(minimise_, &QAbstractButton::clicked, this, &QWidget::showMinimized);
  connect(close_, &QAbstractButton::clicked, this, &MainWindow::EndProgram);

  noticeTimer_ = new QTimer(this);
  noticeTimer_->setObjectName(QStringLiteral("时钟1"));
  connect(noticeTimer_, &QTimer::timeout, this, [this] { notices_.Tick(); });
}

void MainWindow::BuildProcessingPage(QWidget* page) {
  csvPanel_ = Named(new QFrame(page), "外形框CSV选择框");
  csvPanel_->setGeometry(36, 36, 827, 150);
  auto* csvLabel = Label(csvPanel_, "标签5", QStringLiteral("数据包CSV"), QRect(24, 44, 90, 32));
  csvLabel->setStyleSheet(
      QStringLiteral("font-size: 15px; background: transparent; border: none;"));
  csvBox_ = Named(new QLineEdit(csvPanel_), "bjk_csv");
  csvBox_->setGeometry(118, 44, 580, 32);
  chooseButton_ = Named(new QPushButton(QStringLiteral("选择"), csvPanel_), "an_选择");
  chooseButton_->setGeometry(710, 44, 90, 32);
  auto* toCopy =
      Link(csvPanel_, "bq_ship3", QStringLiteral("宝贝复制：没有数据包，复制别人的宝贝点击这里"),
           QRect(118, 94, 420, 24));
  toCopy->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  connect(chooseButton_, &QPushButton::clicked, this, &MainWindow::ChooseCsv);
  connect(toCopy, &ClickableLabel::pressed, this, [this] { ShowCopyMode(true); });

  linkPanel_ = Named(new QFrame(page), "外形框_宝贝复制");
  linkPanel_->setGeometry(36, 36, 827, 170);
  linkBox_ = Named(new QPlainTextEdit(linkPanel_), "bjk_lj");
  linkBox_->setGeometry(0, 0, 827, 134);
  linkBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  linkBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* back = Link(linkPanel_, "bq_ship4", QStringLiteral("点击这里返回数据包处理"),
                    QRect(8, 140, 300, 24), false);
  back->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  connect(back, &ClickableLabel::pressed, this, [this] { ShowCopyMode(false); });
  linkPanel_->hide();

  clearLabel_ = Link(page, "bq_qk", QStringLiteral("清空"), QRect(766, 210, 40, 24), false);
  copyLabel_ = Link(page, "bq_fz", QStringLiteral("复制"), QRect(818, 210, 40, 24));
  clearLabel_->hide();
  copyLabel_->hide();
  connect(clearLabel_, &ClickableLabel::pressed, this,
          [this] { linkBox_->setPlainText(QString()); });
  connect(copyLabel_, &ClickableLabel::pressed, this,
          [this] { QGuiApplication::clipboard()->setText(linkBox_->toPlainText()); });

  startButton_ = Named(new QPushButton(QStringLiteral("开始处理"), page), "an_zh");
  startButton_->setGeometry(365, 240, 170, 48);
  connect(startButton_, &QPushButton::clicked, this, &MainWindow::StartButton);

  auto* steps = Link(page, "bq_ship1", QStringLiteral("点击这里打开文字版详细步骤"),
                     QRect(250, 304, 400, 24));
  steps->setAlignment(Qt::AlignCenter);
  auto* video =
      Link(page, "bq_ship", QStringLiteral("点击这里去看演示视频"), QRect(250, 332, 400, 24));
  video->setAlignment(Qt::AlignCenter);
  connect(steps, &ClickableLabel::pressed, this, &MainWindow::OpenStepsPage);
  connect(video, &ClickableLabel::pressed, this, [this] { OpenConfiguredLink("video_page"); });

  auto* hintHome =
      Label(page, "bq_提示1", QStringLiteral("到首页点这里\n▼"), QRect(16, 366, 120, 40));
  auto* hintDownload =
      Label(page, "bq_提示2", QStringLiteral("下载软件点这里\n▼"), QRect(764, 366, 120, 40));
  for (QLabel* hint : {hintHome, hintDownload}) {
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #d62c60;"));
  }

  updatePanel_ = Named(new QFrame(page), "升级提示");
  updatePanel_->setGeometry(200, 200, 500, 150);
  auto* updating = Label(updatePanel_, "标签1", QStringLiteral("正在为亲下载新版本，请稍后..."),
                         QRect(16, 10, 468, 28));
  updating->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; border: none;"));
  updateLog_ =
      Label(updatePanel_, "标签_日志", QStringLiteral("升级日志"), QRect(16, 42, 468, 100));
  updateLog_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  updateLog_->setWordWrap(true);
  updateLog_->setStyleSheet(QStringLiteral("border: none;"));
  updatePanel_->hide();
}

void MainWindow::BuildDownloadPage(QWidget* page) {
  grid_ = Named(new QTableWidget(kDesignedRows, 3, page), "高级表格2");
  grid_->setGeometry(126, 32, 648, 360);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setWordWrap(true);
  grid_->horizontalHeader()->hide();
  grid_->verticalHeader()->hide();
  grid_->setColumnWidth(0, 230);
  grid_->verticalHeader()->setDefaultSectionSize(60);
  connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (auto address = listing_->AddressToOpen(row, column))
      ChooserHooks::openUrl(QUrl(FromBytes(*address)));
  });
}

void MainWindow::BuildFooter() {
  auto* bar = Label(this, "标签_版本1", QString(), QRect(0, 576, 900, 24));
  bar->setStyleSheet(QStringLiteral("background: #fbe9ef; border-top: 1px solid #e3b5c6;"));
  auto* icon = Named(new QLabel(this), "消息png");
  icon->setGeometry(344, 580, 16, 16);
  icon->setPixmap(MessagePicture());
  status_ = Link(this, "bq_xx", QString(), QRect(365, 579, 385, 24), false);
  status_->setStyleSheet(QStringLiteral("color: #444;"));
  status_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  connect(status_, &ClickableLabel::pressed, this, &MainWindow::CopyStatusLink);
  connect(status_, &ClickableLabel::doubleClicked, this, &MainWindow::OpenStatusLink);
  reportButton_ = Named(new QPushButton(this), "an_report");
  reportButton_->setGeometry(8, 578, 330, 20);
  reportButton_->setFlat(true);
  reportButton_->setCursor(Qt::PointingHandCursor);
  reportButton_->setStyleSheet(
      QStringLiteral("color: #b5174c; text-decoration: underline; text-align: left;"));
  reportButton_->hide();
  connect(reportButton_, &QPushButton::clicked, this, &MainWindow::OpenReport);
}

void MainWindow::OpenReport() {
  // Only a report that is still there is handed to the browser.
  if (!reportPath_.isEmpty() && FileExists(ToBytes(reportPath_)))
    ChooserHooks::openUrl(QUrl::fromLocalFile(reportPath_));
}

void MainWindow::StartUp(bool startBackgroundWork) {
  if (startBackgroundWork) {
    updateThread_ = std::thread([this] {
      UpdateChecker checker(UpdateSettings::FromConfig(Config::Current()), *this);
      if (ProgramMustEnd(checker.Run()))
        QMetaObject::invokeMethod(
            this, [this] { emit endRequested(); }, Qt::QueuedConnection);
    });
  }
  csvBox_->setFocus();
  version_->setText(FromBytes(VersionText(kProgramVersion)));
  linkBox_->setPlainText(LinkBoxHint());
  hintAsShown_ = linkBox_->toPlainText();
  // Without a d: drive the work folder and settings go to the profile folder: said once, so
  // the seller knows where to look.
  if (const std::string notice = FallbackNotice(); !notice.empty()) SetStatus(FromBytes(notice));
  // The working folder holds the steps page and the category cache; nothing to report
  // either way, so it is made off the interface thread like the rest of start-up.
  std::thread([] {
    std::string work = WorkDir();
    if (!FileExists(work) && !FolderExists(work)) CreateFolderPath(work);
  }).detach();
  emit startedUp();
}

bool MainWindow::copyMode() const { return csvPanel_->isHidden(); }

bool MainWindow::jobRunning() const { return jobs_->running(); }

void MainWindow::StartButton() {
  if (jobs_->running()) return;
  if (!copyMode()) {
    const QString csv = csvBox_->text();
    if (csv.isEmpty()) return;
    if (!QFileInfo::exists(csv)) {
      SetStatus(QStringLiteral("亲选择的CSV文件好像找不到哦！(么么哒^_^)"));
      return;
    }
  } else {
    const QString links = linkBox_->toPlainText();
    if (links.isEmpty() || links == hintAsShown_) return;
  }
  OpenSettings();
}

void MainWindow::OpenSettings() {
  if (!settings_) {
    settings_ = new SettingsWindow(this, *this);
    connect(settings_, &SettingsWindow::closedForGood, this, [this] { settings_ = nullptr; });
    settings_->move(pos() + SettingsWindow::kReshowOffset);
    settings_->show();
  } else {
    settings_->move(pos() + SettingsWindow::kReshowOffset);
    settings_->showNormal();
    settings_->raise();
  }
  settings_->activateWindow();
}

void MainWindow::StartJob(const JobPlan& plan) {
  if (jobs_->running()) return;
  startButton_->setEnabled(false);
  reportButton_->hide();  // it belongs to the last run
  bool started = false;
  const ProcessOptions& options = plan.options;
  const int workers = plan.workers;
  if (!copyMode()) {
    std::string input = ToBytes(csvBox_->text());
    started = jobs_->Start([input, options, workers](JobReporter& reporter, std::stop_token stop) {
      return PackageProcessor(input, options, reporter, RunSettings{workers, std::move(stop)})
          .Run();
    });
  } else {
    LoginWindow* login = LoginWindow::Instance();
    if (!login) {
      login = LoginWindow::Create();
      login->show();
    }
    std::string links = LinkBoxBytes(linkBox_->toPlainText());
    CopySettings settings;
    settings.parallelItems = workers;
    started = jobs_->Start(
        [links, options, login, settings](JobReporter& reporter, std::stop_token stop) mutable {
          settings.stop = std::move(stop);
          return JobResult(RunCopyJob(links, options, reporter, *login, settings));
        });
  }
  // A setting of cenlu.ini that could not be used was said once at start.
  if (!started) startButton_->setEnabled(true);
}

void MainWindow::SetStatus(const QString& text) {
  status_->setText(text);
  statusNamesResult_ = false;  // until the job's end says this status is its closing one
}

void MainWindow::CopyStatusLink() {
  // The path comes from the job's end: a package path may hold parentheses itself.
  if (statusNamesResult_) QGuiApplication::clipboard()->setText(resultPath_);
}

void MainWindow::OpenStatusLink() {
  // Only an existing package is handed to its default program.
  if (statusNamesResult_ && !resultPath_.isEmpty() && FileExists(ToBytes(resultPath_)))
    ChooserHooks::openUrl(QUrl::fromLocalFile(resultPath_));
}

void MainWindow::ShowCopyMode(bool copy) {
  linkPanel_->setVisible(copy);
  csvPanel_->setVisible(!copy);
  clearLabel_->setVisible(copy);
  copyLabel_->setVisible(copy);
}

void MainWindow::ChooseCsv() {
  // The dialog's answer is written back even when cancelled: a cancel clears the box, so no
  // stale path is processed by mistake.
  csvBox_->setText(ChooserHooks::chooseFile(this, QStringLiteral("数据包csv文件|*.csv")));
}

void MainWindow::OpenStepsPage() {
  const std::string path = StepsPagePath();
  if (!WriteFileBytes(path, StepsPageBytes())) {  // an old or missing page is not shown
    ShowNotice(this, QStringLiteral("提示"),
               QStringLiteral("亲，步骤说明页写不进去哦：") + FromBytes(path));
    return;
  }
  ChooserHooks::openUrl(QUrl::fromLocalFile(FromBytes(path)));
}

void MainWindow::OpenConfiguredLink(const char* key) {
  const std::string address = Config::Current().Get("links", key);
  if (IsOpenableAddress(address)) ChooserHooks::openUrl(QUrl(FromBytes(address)));
}

void MainWindow::ShowProcessingPage() { tabs_->setCurrentIndex(0); }

void MainWindow::ShowDownloadPage() {
  tabs_->setCurrentIndex(1);
  QTableWidgetItem* first = grid_->item(0, 0);
  if (!listing_->BeginLoad(first ? ToBytes(first->text()) : std::string())) return;
  if (listingThread_.joinable()) listingThread_.join();  // an earlier, failed load
  listingThread_ = std::thread([this] {
    std::optional<ListingFill> fill = listing_->Load();
    if (fill)
      QMetaObject::invokeMethod(
          this, [this, f = *fill] { ApplyListing(f); }, Qt::QueuedConnection);
  });
}

void MainWindow::ApplyListing(const ListingFill& fill) {
  for (const auto& width : fill.columnWidths) grid_->setColumnWidth(width.column, width.width);
  if (grid_->rowCount() < fill.rowCount) grid_->setRowCount(fill.rowCount);
  for (const GridCell& cell : fill.cells) {
    auto* item = new QTableWidgetItem(FromBytes(cell.text));
    item->setForeground(QColor(cell.color.r, cell.color.g, cell.color.b));
    item->setBackground(QColor(cell.background.r, cell.background.g, cell.background.b));
    QFont font = grid_->font();
    font.setPixelSize(cell.fontHeight);
    item->setFont(font);
    Qt::Alignment align = cell.centredHorizontally ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= cell.centredVertically ? Qt::AlignVCenter : Qt::AlignTop;
    item->setTextAlignment(align);
    grid_->setItem(cell.row, cell.column, item);
  }
  grid_->resizeRowsToContents();
}

void MainWindow::EndProgram() {
  jobs_->Shutdown();
  if (LoginWindow* login = LoginWindow::Instance()) login->Abandon();
  // The job stops at once and nothing waits for the person any more; the window goes now,
  // the program ends when the job has wound down (see main).
  jobs_->Stop();
  emit endRequested();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  EndProgram();
  event->accept();
}

void MainWindow::ShowUpdateLog(const std::string& text) {
  QString log = FromBytes(text);
  QMetaObject::invokeMethod(
      this, [this, log] { updateLog_->setText(log); }, Qt::QueuedConnection);
}

void MainWindow::ShowUpdatePanel() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        startButton_->hide();
        updatePanel_->show();
        close_->setEnabled(false);
      },
      Qt::QueuedConnection);
}

void MainWindow::HideUpdatePanel() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        updatePanel_->hide();
        startButton_->show();
        close_->setEnabled(true);
      },
      Qt::QueuedConnection);
}

void MainWindow::StartAnnouncements(std::vector<std::string> announcements) {
  QMetaObject::invokeMethod(
      this, [this, list = std::move(announcements)] { notices_.Start(list); },
      Qt::QueuedConnection);
}

void MainWindow::ShowUserCount(const std::string& text) {
  QString shown = FromBytes(text);
  QMetaObject::invokeMethod(
      this, [this, shown] { userCount_->setText(shown); }, Qt::QueuedConnection);
}

void MainWindow::ShowMessage(const std::string& title, const std::string& text) {
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  QString t = FromBytes(title), m = FromBytes(text);
  QMetaObject::invokeMethod(
      this,
      [this, t, m, closed] {
        QMessageBox* box = ShowNotice(this, t, m);
        connect(box, &QMessageBox::finished, box, [closed] { closed->set_value(); });
      },
      Qt::QueuedConnection);
  // The update thread waits for the person, unless the program is ending anyway.
  while (done.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
    if (jobs_->reporter().shuttingDown()) return;
}

void MainWindow::ShowAnnouncement(const std::string& text) {
  announcement_->setText(FromBytes(text));
}

void MainWindow::SetTimerPeriod(int milliseconds) {
  if (milliseconds <= 0)
    noticeTimer_->stop();
  else
    noticeTimer_->start(milliseconds);
}

void MainWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  QLinearGradient header(0, 0, width(), 0);
  header.setColorAt(0, QColor(150, 20, 66));
  header.setColorAt(1, kBrand);
  p.fillRect(QRect(0, 0, width(), 96), header);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    dragStart_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && event->position().y() < 96)
    move(event->globalPosition().toPoint() - dragStart_);
  QWidget::mouseMoveEvent(event);
}

}  // namespace cenlu
