/*
 * Checks how the announcement text is cut into a list and how NoticeBoard shows that list, one
 * text for each timer tick. A FakeWindow stands in for the label and the timer, so the tests call
 * Tick() by hand and read back the label and the period the board asked for. Start() has to come
 * first: it hands over the list and sets the period to 1, and the Tick() after it shows the first
 * text. The last test feeds the board through UpdateChecker from a record in a scratch database.
 */
#include "app/notices.h"

#include "app/service_env.h"
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cenlu {
namespace {

// Plays the main window: the label text and the timer period, with a log of both.
struct FakeWindow : NoticeListener {
  void ShowAnnouncement(const std::string& text) override {
    label = text;
    // Repeats are logged too, so a test can tell a text that was shown twice from one that was
    // left standing.
    shown.push_back(text);
  }
  void SetTimerPeriod(int milliseconds) override { period = milliseconds; }
  std::string label;
  std::vector<std::string> shown;
  int period = 0;
};

struct SplitCase {
  std::string gg;
  std::vector<std::string> expected;
};

// A part between two separators is kept even when it is empty: "a||||b" holds two separators and
// gives three parts, and "a||" ends with an empty one. Only the wholly empty text gives no parts.
TEST(SplitAnnouncementsTest, SplitsAtEveryDoubleBar) {
  const SplitCase cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a||b||c", {"a", "b", "c"}},
      {"亲，新版本已发布||每天更新", {"亲，新版本已发布", "每天更新"}},
      {"a|b||c", {"a|b", "c"}},  // a single bar belongs to the text
      {"a||||b", {"a", "", "b"}},
      {"a||", {"a", ""}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitAnnouncements(c.gg), c.expected) << c.gg;
  }
}

TEST(NoticeBoardTest, RotatesThroughThreeAnnouncementsEveryFiveSeconds) {
  FakeWindow window;
  NoticeBoard board(window);
  EXPECT_EQ(window.period, 0);
  board.Start({"a", "b", "c"});
  EXPECT_EQ(window.period, 1);  // the first text appears at once
  const char* expected[] = {"a", "b", "c", "a", "b", "c", "a"};
  for (const char* text : expected) {
    board.Tick();
    EXPECT_EQ(window.label, text);
    EXPECT_EQ(window.period, 5000);
  }
  // The seventh tick showed index 0 again, so the counter stands at 7 mod 3 = 1, the index of the
  // text due next.
  EXPECT_EQ(board.counter(), 1);
}

TEST(NoticeBoardTest, SingleAnnouncementStaysAndStopsTheTimer) {
  FakeWindow window;
  NoticeBoard board(window);
  board.Start({"only"});
  board.Tick();
  EXPECT_EQ(window.label, "only");
  EXPECT_EQ(window.period, 0);
  EXPECT_EQ(window.shown.size(), 1u);
}

TEST(NoticeBoardTest, NoAnnouncementsKeepsTheLabelAndStops) {
  FakeWindow window;
  window.label = "initial";
  NoticeBoard board(window);
  board.Start(SplitAnnouncements(""));
  // Start() arms the timer for an empty list as well; the tick then finds nothing to show and
  // stops it.
  EXPECT_EQ(window.period, 1);
  board.Tick();
  EXPECT_EQ(window.label, "initial");
  EXPECT_TRUE(window.shown.empty());
  EXPECT_EQ(window.period, 0);
}

TEST(NoticeBoardTest, MegabyteOfAnnouncementsRotates) {
  std::string gg;
  for (int i = 0; gg.size() < 1024 * 1024; ++i) {
    // A piece is about 212 bytes (2 for the bars, 6 for the two UTF-8 characters, up to 4 digits,
    // 200 of filler), so a megabyte gives some 4,900 pieces.
    gg += (i ? "||" : "") + std::string("公告") + std::to_string(i) + std::string(200, 'x');
  }
  std::vector<std::string> list = SplitAnnouncements(gg);
  ASSERT_GT(list.size(), 4000u);
  FakeWindow window;
  NoticeBoard board(window);
  board.Start(list);
  for (size_t i = 0; i < list.size() + 1; ++i) board.Tick();
  EXPECT_EQ(window.label, list[0]);  // wrapped round once
  EXPECT_EQ(window.period, 5000);
}

// The update check hands the announcements of the real database to the board.
struct NoticeOnlyListener : UpdateListener {
  void ShowUpdateLog(const std::string&) override { ++updateCalls; }
  void ShowUpdatePanel() override { ++updateCalls; }
  void HideUpdatePanel() override { ++updateCalls; }
  void StartAnnouncements(std::vector<std::string> list) override { board.Start(std::move(list)); }
  void ShowUserCount(const std::string&) override {}
  void ShowMessage(const std::string&, const std::string&) override { ++updateCalls; }
  FakeWindow window;
  // Declared after window, because members are built in that order and the board is given the
  // window.
  NoticeBoard board{window};
  int updateCalls = 0;
};

TEST(NoticeBoardDatabaseTest, AnnouncementsFromTheReleaseRecordRotate) {
  CENLU_NEED_SERVICES(CENLU_DB_ENV);
  test::ScratchDatabase db;
  ASSERT_TRUE(db.ok()) << db.error();
  ASSERT_TRUE(db.CreateUp());
  ASSERT_TRUE(db.InsertUp("6.73", 0, "", "欢迎使用岑鹭||<b>不是标记</b>||第三条"));

  NoticeOnlyListener listener;
  UpdateSettings settings;
  settings.database = db.settings();
  UpdateChecker checker(settings, listener);
  EXPECT_EQ(checker.Run(), UpdateOutcome::kNoUpdate);
  EXPECT_EQ(listener.updateCalls, 0);
  EXPECT_EQ(listener.window.period, 1);
  for (int i = 0; i < 4; ++i) listener.board.Tick();
  EXPECT_EQ(listener.window.shown, (std::vector<std::string>{"欢迎使用岑鹭", "<b>不是标记</b>",
                                                             "第三条", "欢迎使用岑鹭"}));
}

}  // namespace
}  // namespace cenlu
