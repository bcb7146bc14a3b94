#pragma once

#include <QWidget>

namespace lumenfold {

// How many days the Schedule tab shows.
enum class TodayMode { day, threeDay, week, month };

// The Schedule tab of the mobile shell: days on the schedule grid under a
// date bar that scrubs, or the month grid. The shell owns the mode.
class TodayTab : public QWidget {
  Q_OBJECT

 public:
  explicit TodayTab(QWidget* parent = nullptr);

  TodayMode mode() const { return mode_; }
  void setMode(TodayMode mode);

 signals:
  // The tab asks the shell for another mode.
  void modeChanged(TodayMode mode);

 private:
  TodayMode mode_ = TodayMode::day;
};

}  // namespace lumenfold
