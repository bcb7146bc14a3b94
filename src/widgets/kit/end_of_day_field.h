#pragma once

#include <QWidget>
#include <array>

#include "util/end_of_day.h"

class QToolButton;

namespace lumenfold {

// The end-of-day behaviour of a task or template as one choice among
// Next day, Keep, Backlog and Discard.
class EndOfDayField : public QWidget {
  Q_OBJECT

 public:
  explicit EndOfDayField(EndOfDayFlags flags, QWidget* parent = nullptr);

  void setFlags(EndOfDayFlags flags);
  EndOfDay selected() const { return selected_; }
  QToolButton* segment(EndOfDay choice) const { return segments_[static_cast<int>(choice)]; }

 signals:
  void flagsChanged(bool isDisposable, bool toBacklog, bool toNextDay);

 private:
  void showSelected();

  EndOfDay selected_;
  std::array<QToolButton*, 4> segments_{};
};

}  // namespace lumenfold
