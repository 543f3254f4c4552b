// The Qt reporter: a worker's calls arrive on the interface thread; a question blocks the
// worker until answered.

#include "gui_test.h"
#include "support/test_support.h"
#include "text/encoding.h"
#include "ui/job_runner.h"
#include "ui/qt_job_reporter.h"

#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace cenlu {
namespace {

// Worker threads call the reporter while the test thread, which is also the interface thread,
// processes events through WaitUntil and WaitForBox. That processing lets the calls come across,
// so a test must not join a worker whose question is still open. Answers and the release flag are
// atomic because both threads touch them.
class JobReporterTest : public test::GuiTest {};

TEST_F(JobReporterTest, WorkerCallsArriveOnTheInterfaceThread) {
  QWidget parent;
  JobRunner runner(&parent);
  QStringList statuses;
  QThread* statusThread = nullptr;
  // Connected without a context object, the lambda runs on whichever thread emits the signal.
  // statusThread therefore records the emitting thread, and the check below proves it is the
  // interface thread.
  QObject::connect(&runner.reporter(), &QtJobReporter::statusChanged, [&](const QString& s) {
    statuses << s;
    statusThread = QThread::currentThread();
  });
  bool finished = false;
  QObject::connect(&runner, &JobRunner::finished, [&] { finished = true; });
  std::atomic<bool> release{false};  // the job runs until the test has tried a second one
  ASSERT_TRUE(runner.Start([&release](JobReporter& r) {
    r.Status(Utf8ToGbk("处理中 1/2"));
    r.SetClipboard(Utf8ToGbk("/输出/包.csv"));
    r.Message(Utf8ToGbk("数据包处理完成"), Utf8ToGbk("第一行\r\n\r\n第二行"));
    test::WaitFor([&release] { return release.load(); });
  }));
  EXPECT_FALSE(runner.Start([](JobReporter&) {}));  // one job at a time
  // Must precede the wait for finished, since the job does not return until it sees this flag.
  release = true;
  ASSERT_TRUE(test::WaitUntil([&] { return finished; }));
  EXPECT_EQ(statuses, QStringList{QStringLiteral("处理中 1/2")});
  EXPECT_EQ(statusThread, QThread::currentThread());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/输出/包.csv"));
  // The job has finished although nobody closed this box: Message, unlike Question, does not hold
  // the worker.
  QMessageBox* box = test::WaitForBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("数据包处理完成"));
  EXPECT_EQ(box->text(), QStringLiteral("第一行\r\n\r\n第二行"));
  EXPECT_EQ(box->parentWidget(), &parent);
}

TEST_F(JobReporterTest, QuestionBlocksTheWorkerUntilAnswered) {
  QWidget parent;
  QtJobReporter reporter(&parent);
  // Ok should give true, stored as 1, and Cancel false, stored as 0. The starting value -1 matches
  // neither and means no answer yet.
  for (auto [button, expected] : {std::pair{QMessageBox::Ok, true}, {QMessageBox::Cancel, false}}) {
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = reporter.Question(Utf8ToGbk("提示"), Utf8ToGbk("继续吗？")) ? 1 : 0; });
    QMessageBox* box = test::WaitForBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("继续吗？"));
    // Events are processed for the whole 200 ms, so this shows that the worker waits for the click
    // and not merely for the event loop.
    EXPECT_FALSE(test::WaitUntil([&] { return answer != -1; }, 200));
    EXPECT_EQ(answer, -1);  // still waiting for the person
    box->button(button)->click();
    // Waiting here before the join keeps events going until the answer has reached the worker.
    ASSERT_TRUE(test::WaitUntil([&] { return answer != -1; }));
    worker.join();
    EXPECT_EQ(answer == 1, expected);
  }
}

TEST_F(JobReporterTest, ShutdownReleasesAWaitingWorker) {
  QtJobReporter reporter(nullptr);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = reporter.Question("t", "q") ? 1 : 0; });
  ASSERT_NE(test::WaitForBox(), nullptr);
  // The open question counts as declined, so answer becomes 0. The join follows with no events
  // processed in between, so Shutdown itself has to wake the worker.
  reporter.Shutdown();
  worker.join();
  EXPECT_EQ(answer, 0);
  // Nothing more is shown once the program is ending.
  test::CloseAllBoxes();
  reporter.Message("t", "m");
  EXPECT_FALSE(test::WaitUntil([] { return !test::OpenBoxes().empty(); }, 100));
  EXPECT_TRUE(test::OpenBoxes().empty());
  // Asked on the interface thread with nobody to answer, this must return false at once; waiting
  // would hang the test.
  EXPECT_FALSE(reporter.Question("t", "again"));
}

}  // namespace
}  // namespace cenlu
