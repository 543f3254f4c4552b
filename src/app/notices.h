#pragma once
// The announcement rotation of the main window: the texts of `gg`, one shown every
// 5 seconds. The GUI owns the timer and the label; it calls Tick() from the timer and applies
// what the listener is told. Everything runs on the interface thread.

#include <string>
#include <string_view>
#include <vector>

namespace cenlu {

class NoticeListener {
 public:
  virtual ~NoticeListener() = default;
  // The announcement label (bq_公告). Plain text: never interpreted as markup.
  virtual void ShowAnnouncement(const std::string& text) = 0;
  // The timer's period in milliseconds; 0 stops it.
  virtual void SetTimerPeriod(int milliseconds) = 0;
};

// "a||b||c" -> {a, b, c}; an empty text gives an empty list.
std::vector<std::string> SplitAnnouncements(std::string_view gg);

class NoticeBoard {
 public:
  static constexpr int kFirstTickMs = 1;
  static constexpr int kRotationMs = 5000;

  explicit NoticeBoard(NoticeListener& listener) : listener_(listener) {}

  // Takes the list and starts the timer at 1 ms, so the first text appears at once.
  void Start(std::vector<std::string> announcements);
  // The timer handler.
  void Tick();

  const std::vector<std::string>& announcements() const { return announcements_; }
  int counter() const { return counter_; }
  int period() const { return period_; }

 private:
  void SetPeriod(int milliseconds);

  NoticeListener& listener_;
  std::vector<std::string> announcements_;
  int counter_ = 0;
  int period_ = 0;
};

}  // namespace cenlu
