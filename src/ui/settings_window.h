#pragma once
// The second step of every job: output folder, package name and the processing options.

#include "core/job_preparation.h"
#include "core/process_options.h"

#include <QDateTime>
#include <QPoint>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace cenlu {

class ClickableLabel;
class PictureButton;

// What the settings window needs from the window that owns the job.
class JobHost {
 public:
  virtual ~JobHost() = default;
  // True while the main window shows its link panel.
  virtual bool copyMode() const = 0;
  virtual bool jobRunning() const = 0;
  // The options of this program run; an unticked nth-picture box leaves its field alone.
  virtual ProcessOptions& processOptions() = 0;
  // Disables the start button and starts the planned job of the current mode on a worker
  // thread.
  virtual void StartJob(const JobPlan& plan) = 0;
};

// The generated package name for a local date and time (see core/output_target.h).
QString DefaultPackageName(const QDateTime& when);
// The number at the start of a box's text, clamped to int; no number reads as 0.
int BoxNumber(const QString& text);

class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  SettingsWindow(QWidget* owner, JobHost& host);

  // The window's offset from the main window when it is shown again.
  static constexpr QPoint kReshowOffset{70, 50};

  // Copies the controls into `options` as the confirm button does (tests call it too).
  void FillOptions(ProcessOptions& options) const;

 public slots:
  void Confirm();
  void ChooseFolder();

 signals:
  // 图形按钮1 was pressed; the window is being destroyed.
  void closedForGood();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  JobHost& host_;
  QGroupBox* folderGroup_;
  QGroupBox* optionGroup_;
  QLineEdit* folderBox_;  // bjk_wjj
  QLineEdit* nameBox_;    // bjk_wjm
  ClickableLabel* chooseLabel_;
  QCheckBox* generateMobile_;
  QCheckBox* removeLinks_;
  QCheckBox* shuffleTitle_;
  QCheckBox* removeRelated_;
  QCheckBox* picturesOnly_;
  QCheckBox* mainInDescription_;
  QCheckBox* useNth_;
  QLineEdit* nthBox_;
  QRadioButton* normalMode_;
  QRadioButton* strongMode_;
  QLineEdit* qualification1_;
  QLineEdit* qualification2_;
  QLineEdit* minWidth_;
  QLineEdit* maxWidth_;
  QCheckBox* squareOnly_;
  QCheckBox* discountPrice_;
  QPushButton* confirm_;
  PictureButton* close_;
  QPoint dragStart_;
  bool shownBefore_ = false;
};

// The output folder used when the settings file has none and when the folder browser is
// cancelled: the working folder.
QString DefaultOutputFolder();

}  // namespace cenlu
