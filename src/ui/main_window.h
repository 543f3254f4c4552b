#pragma once
// The program's permanent window: job input (a package CSV or pasted links), the start
// button, the status label, the notices and the download page.

#include "app/notices.h"
#include "app/update_check.h"
#include "core/process_options.h"
#include "ui/settings_window.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <thread>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace cenlu {

class ClickableLabel;
class JobRunner;
class PackageListing;
class PictureButton;

// The hint that start-up puts into the link box; the start button ignores the box while it
// still holds exactly this.
QString LinkBoxHint();

class MainWindow : public QWidget, public JobHost, public UpdateListener, public NoticeListener {
  Q_OBJECT
 public:
  // `startBackgroundWork` runs the update check and notices at start-up (off in tests that
  // do not want them).
  explicit MainWindow(bool startBackgroundWork = true);
  ~MainWindow() override;

  // JobHost
  bool copyMode() const override;
  bool jobRunning() const override;
  ProcessOptions& processOptions() override { return options_; }
  void StartJob(const JobPlan& plan) override;

  // UpdateListener (called on the update thread; everything is queued to this thread)
  void ShowUpdateLog(const std::string& text) override;
  void ShowUpdatePanel() override;
  void HideUpdatePanel() override;
  void StartAnnouncements(std::vector<std::string> announcements) override;
  void ShowUserCount(const std::string& text) override;
  void ShowMessage(const std::string& title, const std::string& text) override;

  // NoticeListener (interface thread)
  void ShowAnnouncement(const std::string& text) override;
  void SetTimerPeriod(int milliseconds) override;

  SettingsWindow* settingsWindow() const { return settings_; }
  JobRunner& jobs() { return *jobs_; }

 public slots:
  void StartButton();
  void SetStatus(const QString& text);
  void CopyStatusLink();
  void OpenStatusLink();
  void ShowCopyMode(bool copy);
  void ChooseCsv();
  void OpenStepsPage();
  void ShowProcessingPage();
  void ShowDownloadPage();
  // 关闭png: ends the program. A running job stops after the rows in progress, and is waited
  // for, so the package written so far is complete and readable.
  void EndProgram();
  // The status label's link: the package of the last job that finished ("" for none).
  QString resultPath() const { return resultPath_; }
  // The run report of the last job that wrote one ("" for none), and its button.
  QString reportPath() const { return reportPath_; }
  QPushButton* reportButton() const { return reportButton_; }
  // Opens the last run report in the default browser.
  void OpenReport();

 signals:
  // The start-up steps on the interface thread are done (tests wait for it).
  void startedUp();
  // The program should end now (close button or an installed update).
  void endRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildHeader();
  void BuildProcessingPage(QWidget* page);
  void BuildDownloadPage(QWidget* page);
  void BuildFooter();
  void StartUp(bool startBackgroundWork);
  void OpenSettings();
  void OpenConfiguredLink(const char* key);
  void ApplyListing(const struct ListingFill& fill);

  ProcessOptions options_;  // one per program run: the settings window edits them in place
  std::unique_ptr<JobRunner> jobs_;
  QPointer<SettingsWindow> settings_;
  NoticeBoard notices_{*this};
  std::unique_ptr<PackageListing> listing_;
  std::thread updateThread_;
  std::thread listingThread_;
  QString hintAsShown_;
  QString resultPath_;
  QString reportPath_;
  bool statusNamesResult_ = false;  // the status shown is a finished job's, naming resultPath_
  QPoint dragStart_;

  QLabel* logo_;
  QLabel* version_;
  ClickableLabel* userCount_;
  QLabel* announcement_;
  PictureButton* minimise_;
  PictureButton* close_;
  QTimer* noticeTimer_;
  QTabWidget* tabs_;
  QFrame* csvPanel_;
  QFrame* linkPanel_;
  QLineEdit* csvBox_;
  QPushButton* chooseButton_;
  QPlainTextEdit* linkBox_;
  ClickableLabel* clearLabel_;
  ClickableLabel* copyLabel_;
  QPushButton* startButton_;
  QFrame* updatePanel_;
  QLabel* updateLog_;
  QTableWidget* grid_;
  ClickableLabel* status_;
  QPushButton* reportButton_;
};

}  // namespace cenlu
