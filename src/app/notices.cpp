/*
 * Cuts the announcement text at each "||" and shows the pieces in turn. Every Tick shows one
 * piece, moves the counter on and sets the timer for the next.
 */
#include "app/notices.h"

#include "text/text_patterns.h"

namespace cenlu {

std::vector<std::string> SplitAnnouncements(std::string_view gg) {
  std::vector<std::string> list;
  if (gg.empty()) return list;
  std::string text(gg);
  // Positions count from 1: in "a||b" the marker is found at 2, "a" is cut, and the search resumes
  // at 4.
  long start = 1;
  while (true) {
    long found = FindText(text, "||", start);
    if (found < 0) {
      list.push_back(text.substr(static_cast<std::size_t>(start - 1)));
      break;
    }
    list.push_back(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(found - start)));
    start = found + 2;
  }
  return list;
}

void NoticeBoard::Start(std::vector<std::string> announcements) {
  announcements_ = std::move(announcements);
  counter_ = 0;
  SetPeriod(kFirstTickMs);
}

void NoticeBoard::Tick() {
  if (announcements_.empty()) {
    SetPeriod(0);
    return;
  }
  listener_.ShowAnnouncement(announcements_[static_cast<std::size_t>(counter_)]);
  ++counter_;
  SetPeriod(kRotationMs);
  // A lone announcement stays on show, so the timer stops.
  if (announcements_.size() == 1) SetPeriod(0);
  if (static_cast<std::size_t>(counter_) == announcements_.size()) counter_ = 0;
}

void NoticeBoard::SetPeriod(int milliseconds) {
  period_ = milliseconds;
  listener_.SetTimerPeriod(milliseconds);
}

}  // namespace cenlu
