/*
 * Builds the settings form, turns its controls into ProcessOptions and hands the planned job to
 * the JobHost. Confirm lays the controls over a copy of the host's options, lets PrepareJob accept
 * or refuse them, and writes them back and starts the job only when accepted. After that the
 * window is merely hidden, so its entries are still there when it is shown again, whereas the
 * close button destroys it. Text becomes byte text when it leaves the controls and QString when it
 * enters them. The window has no system frame, so it paints its own title and border and does its
 * own dragging.
 */
#include "ui/settings_window.h"

#include "core/output_target.h"
#include "platform/config.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "ui/clickable_label.h"
#include "ui/pictures.h"
#include "ui/qt_job_reporter.h"
#include "ui/settings_file.h"
#include "ui/ui_chooser.h"
#include "ui/ui_text.h"
#include "ui/widget_factory.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <climits>

namespace cenlu {

QString DefaultPackageName(const QDateTime& when) {
  const QDate d = when.date();
  const QTime t = when.time();
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so year 2024 and month 3 are stored as 124
  // and 2. The weekday and day of the year stay 0 and must not be relied on.
  local.tm_year = d.year() - 1900;
  local.tm_mon = d.month() - 1;
  local.tm_mday = d.day();
  local.tm_hour = t.hour();
  local.tm_min = t.minute();
  local.tm_sec = t.second();
  // The std::tm argument selects the overload from core/output_target.h, so this is not a call to
  // itself.
  return FromBytes(cenlu::DefaultPackageName(local));
}

int BoxNumber(const QString& text) {
  // Read as long long so that a large number can be clamped before it is narrowed: 3000000000
  // becomes 2147483647, where a plain cast would give a negative number.
  long long n = LeadingNumber(ToBytes(text));
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

QString DefaultOutputFolder() { return FromBytes(WorkDir()); }

namespace {

QCheckBox* Check(QWidget* parent, const char* name, const QString& text, bool ticked, QRect where) {
  auto* box = Named(new QCheckBox(text, parent), name);
  box->setChecked(ticked);
  box->setGeometry(where);
  return box;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, QRect where) {
  auto* edit = Named(new QLineEdit(text, parent), name);
  edit->setGeometry(where);
  return edit;
}

}  // namespace

// The host is kept by reference and must outlive the window. The owner is the Qt parent, but the
// Window flag still makes this a separate top-level window.
SettingsWindow::SettingsWindow(QWidget* owner, JobHost& host)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint), host_(host) {
  setObjectName(QStringLiteral("SettingsWindow"));
  setWindowTitle(QStringLiteral("设置"));
  setFixedSize(755, 511);
  // A close request from the window system only hides the window; destroying it is left to the
  // close button's handler below.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The button rules select by object name, so an_qd here must match the name given to confirm_
  // below.
  setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid #e3b5c6; border-radius: 6px; background: #fffafc; }"
      "QLineEdit { border: 1px solid #c9c9c9; border-radius: 3px; padding: 1px 4px; }"
      "QPushButton#an_qd { background: #d62c60; color: white; border: none; border-radius: 4px;"
      " font-size: 15px; } QPushButton#an_qd:hover { background: #e4467a; }"));

  folderGroup_ = Named(new QGroupBox(this), "外形框4");
  folderGroup_->setGeometry(41, 38, 668, 81);
  Label(folderGroup_, "透明标签3", QStringLiteral("将处理后的数据包保存到这个文件夹："),
        QRect(14, 10, 226, 26));
  folderBox_ = Edit(folderGroup_, "bjk_wjj", QString(), QRect(240, 10, 360, 26));
  chooseLabel_ = Named(new ClickableLabel(QStringLiteral("选择"), folderGroup_), "bq_xz");
  chooseLabel_->setGeometry(612, 10, 44, 26);
  chooseLabel_->setStyleSheet(QStringLiteral("color: #1a62c6; text-decoration: underline;"));
  Label(folderGroup_, "透明标签4", QStringLiteral("给本次处理的数据包取一个名字："),
        QRect(14, 44, 226, 26));
  nameBox_ = Edit(folderGroup_, "bjk_wjm", QString(), QRect(240, 44, 360, 26));
  Label(folderGroup_, "透明标签1", QStringLiteral(".csv"), QRect(606, 44, 50, 26));

  optionGroup_ = Named(new QGroupBox(this), "外形框3");
  optionGroup_->setGeometry(41, 137, 668, 303);
  QWidget* g = optionGroup_;
  // The controls start from default-constructed options, not from the host's current ones, so a
  // newly created window does not show what an earlier job used.
  const ProcessOptions defaults;
  generateMobile_ =
      Check(g, "xzk_zdscsjd",
            QStringLiteral("为没有手机端的宝贝生成手机端(处理你的原始数据包时勾选有效)"),
            defaults.generateMobile, QRect(12, 8, 400, 24));
  removeLinks_ = Check(g, "xzk_qlj", QStringLiteral("去详情超链接"), defaults.removeLinks,
                       QRect(420, 8, 116, 24));
  shuffleTitle_ = Check(g, "xzk_dlbt", QStringLiteral("将标题打乱"), defaults.shuffleTitle,
                        QRect(540, 8, 120, 24));
  removeRelated_ = Check(g, "xzk_qglgg", QStringLiteral("去详情关联广告"),
                         defaults.removeRelatedBlocks, QRect(12, 36, 124, 24));
  picturesOnly_ = Check(g, "xzk_zytp", QStringLiteral("详情只保留图片"), defaults.picturesOnly,
                        QRect(140, 36, 124, 24));
  mainInDescription_ = Check(g, "xzk_ztjxq", QStringLiteral("将主图加入详情"),
                             defaults.mainPicturesInDescription, QRect(268, 36, 124, 24));
  useNth_ = Check(g, "xzk_xqtzzt", QStringLiteral("仅使用详情中第几张图片作为主图"),
                  defaults.useNthDescriptionPicture, QRect(396, 36, 222, 24));
  nthBox_ = Edit(g, "编辑框_第几张详情", QString::number(defaults.nthDescriptionPicture),
                 QRect(620, 36, 36, 24));
  Label(g, "标签_图片范围3", QStringLiteral("选择避孕套商品资质图片筛选方法："),
        QRect(12, 66, 640, 22));
  normalMode_ =
      Named(new QRadioButton(QStringLiteral("【一般模式】不检查图片尺寸，仅在主图里面选择【如果处理"
                                            "后上传还提示无效，请用强力模式处理】"),
                             g),
            "单选框_1");
  normalMode_->setGeometry(12, 90, 648, 24);
  normalMode_->setChecked(true);
  strongMode_ =
      Named(new QRadioButton(
                QStringLiteral(
                    "【强力模式】自动检查图片尺寸，选择700*700以上的图片作为资质图【处理速度慢】"),
                g),
            "单选框_2");
  strongMode_->setGeometry(12, 116, 648, 24);
  // Radio buttons with one parent exclude each other: true here clears normalMode_, false leaves
  // it ticked as set above. FillOptions can therefore read normalMode_ alone.
  strongMode_->setChecked(!defaults.qualificationNormalMode);
  Label(g, "标签_图片范围1", QStringLiteral("选择避孕套商品资质图片时，优先选择第"),
        QRect(12, 146, 232, 24));
  qualification1_ = Edit(g, "编辑框_资质1", QString::number(defaults.qualificationPicture1),
                         QRect(246, 146, 36, 24));
  qualification2_ = Edit(g, "编辑框_资质2", QString::number(defaults.qualificationPicture2),
                         QRect(288, 146, 36, 24));
  Label(g, "标签_图片范围2", QStringLiteral("张分别作为包装背景图和包装正面图"),
        QRect(330, 146, 300, 24));
  Label(g, "标签_图片范围",
        QStringLiteral("当所有主图都被冻结时，智能从描述详情中选择图片作为主图的范围"),
        QRect(12, 176, 640, 22));
  // The two width boxes start with words as hints. BoxNumber finds no number in them, so an
  // untouched box is read as 0.
  minWidth_ = Edit(g, "编辑框_最小宽", QStringLiteral("最小宽"), QRect(12, 202, 72, 24));
  maxWidth_ = Edit(g, "编辑框_最大宽", QStringLiteral("最大宽"), QRect(92, 202, 72, 24));
  Label(g, "标签_图片范围提示", QStringLiteral("(建议250,1500,优先正方形)"),
        QRect(172, 202, 300, 24));
  squareOnly_ = Check(
      g, "xzk_jzfx",
      QStringLiteral("只要正方形作为主图 (谨慎勾选,如果详情里面没有正方形图，会导致没有主图。)"),
      defaults.squareOnly, QRect(12, 236, 648, 24));
  discountPrice_ = Check(g, "xzk_cjzkj", QStringLiteral("采集折扣价(复制宝贝时有效)"),
                         defaults.copyDiscountPrice, QRect(12, 266, 648, 24));

  confirm_ = Named(new QPushButton(QStringLiteral("确定"), this), "an_qd");
  confirm_->setGeometry(317, 463, 120, 30);
  confirm_->setDefault(true);
  close_ = Named(new PictureButton(SmallClosePicture(), this), "图形按钮1");
  close_->setGeometry(719, 11, 20, 20);

  connect(confirm_, &QPushButton::clicked, this, &SettingsWindow::Confirm);
  connect(chooseLabel_, &ClickableLabel::pressed, this, &SettingsWindow::ChooseFolder);
  // The signal goes out first, while the window still exists, so a listener can let go of its
  // pointer. deleteLater waits for the event loop, because the click being handled comes from a
  // child that would be destroyed with the window.
  connect(close_, &QAbstractButton::clicked, this, [this] {
    emit closedForGood();
    hide();
    deleteLater();
  });

  // Creation: the name box gets the focus and a fresh default name, the folder box the
  // remembered folder or the working folder.
  nameBox_->setText(DefaultPackageName(QDateTime::currentDateTime()));
  folderBox_->setText(FromBytes(ReadSavedFolder(SettingsFile())));
  // Empty covers both a missing settings file and a file without the key.
  if (folderBox_->text().isEmpty()) folderBox_->setText(DefaultOutputFolder());
  nameBox_->setFocus();
}

void SettingsWindow::ChooseFolder() {
  QString chosen = ChooserHooks::chooseFolder(this, QStringLiteral("请选择要移动的文件："));
  // Cancelling does not keep the box as it was: an empty choice puts the working folder there,
  // replacing even a folder typed by hand, and that is then what gets saved.
  folderBox_->setText(chosen.isEmpty() ? DefaultOutputFolder() : chosen);
  // The one place the folder is remembered: a folder typed by hand is used but not kept.
  WriteSavedFolder(SettingsFile(), ToBytes(folderBox_->text()));
}

// Overwrites only the fields that have a control here; everything else in the caller's options
// stays as passed in.
void SettingsWindow::FillOptions(ProcessOptions& o) const {
  o.qualificationNormalMode = normalMode_->isChecked();
  o.removeLinks = removeLinks_->isChecked();
  o.picturesOnly = picturesOnly_->isChecked();
  o.shuffleTitle = shuffleTitle_->isChecked();
  o.squareOnly = squareOnly_->isChecked();
  o.mainPicturesInDescription = mainInDescription_->isChecked();
  o.useNthDescriptionPicture = useNth_->isChecked();
  o.generateMobile = generateMobile_->isChecked();
  o.removeRelatedBlocks = removeRelated_->isChecked();
  o.copyDiscountPrice = discountPrice_->isChecked();
  OptionNumbers numbers;
  // While the option is unticked the box is not read at all, so leftover text in it has no effect.
  if (o.useNthDescriptionPicture) numbers.nthPicture = BoxNumber(nthBox_->text());
  // BoxNumber never fails, so odd input arrives here as 0 or a clamped value; fitting the numbers
  // into the options is left to ApplyOptionNumbers.
  numbers.minWidth = BoxNumber(minWidth_->text());
  numbers.maxWidth = BoxNumber(maxWidth_->text());
  numbers.qualificationPicture1 = BoxNumber(qualification1_->text());
  numbers.qualificationPicture2 = BoxNumber(qualification2_->text());
  ApplyOptionNumbers(numbers, o);
  // Folder and name are passed on exactly as typed, without trimming or checking; Confirm leaves
  // judging them to PrepareJob.
  o.outputFolder = ToBytes(folderBox_->text());
  o.packageName = ToBytes(nameBox_->text());
}

void SettingsWindow::Confirm() {
  if (host_.jobRunning())
    return;  // the start button is off; a stray confirm must not start a second job
  // A copy, so that a refused plan leaves the host's options untouched.
  ProcessOptions filled = host_.processOptions();
  FillOptions(filled);
  const JobPlan plan =
      PrepareJob(host_.copyMode() ? JobKind::kCopy : JobKind::kProcess, filled, Config::Current());
  // On refusal the window stays open with its entries, ready to be corrected. ShowNotice does not
  // wait for the box to be closed, so the return is what keeps the job from starting.
  if (plan.refusal != JobPlan::Refusal::kNone) {
    ShowNotice(this, QStringLiteral("提示"), FromBytes(plan.refusalMessage));
    return;
  }
  // A generated name is shown; it gets a suffix when the job finds it taken.
  if (plan.options.packageNameGenerated) nameBox_->setText(FromBytes(plan.options.packageName));
  // Stores the plan's options rather than `filled`, since PrepareJob may have changed them, for
  // example by generating a name. This comes before StartJob so that the host already holds the
  // options of the job it starts.
  host_.processOptions() = plan.options;
  hide();
  host_.StartJob(plan);
}

void SettingsWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(252, 246, 249));
  p.setPen(QColor(214, 44, 96));
  // A one pixel outline is drawn one pixel beyond the rectangle's width and height. At 755 wide
  // the right line would fall on x = 755, outside the last column 754, hence the -1.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont font = p.font();
  font.setPixelSize(15);
  font.setBold(true);
  p.setFont(font);
  // Uses the window title, so the painted caption cannot differ from the one the system knows. It
  // ends at y = 34, just above the folder group at 38.
  p.drawText(QRect(41, 6, 300, 28), Qt::AlignVCenter | Qt::AlignLeft, windowTitle());
}

void SettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  activateWindow();
  // Only on the first showing; later the focus stays on whichever control had it.
  if (!shownBefore_) nameBox_->setFocus();  // the name is what a person changes first
  shownBefore_ = true;
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  // Keys the focused control leaves alone: Enter presses 确定 from any box, Esc is the close
  // button (the window goes, so the next opening starts from fresh defaults).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Goes through the button rather than calling Confirm directly, so a disabled button would
      // block the key as well.
      confirm_->click();
      return;
    case Qt::Key_Escape:
      close_->click();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void SettingsWindow::mousePressEvent(QMouseEvent* event) {
  // Remembers where inside the window it was grabbed. With the window at (100, 100) and a press at
  // (160, 110) the offset is (60, 10); moving the pointer to (200, 150) then puts the window at
  // (140, 140).
  if (event->button() == Qt::LeftButton)
    dragStart_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  QWidget::mousePressEvent(event);
}

void SettingsWindow::mouseMoveEvent(QMouseEvent* event) {
  // Move events report no single button, so the set of held buttons has to be tested instead.
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragStart_);
  QWidget::mouseMoveEvent(event);
}

}  // namespace cenlu
