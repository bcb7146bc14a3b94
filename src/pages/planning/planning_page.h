#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "util/date_time.h"
#include "widgets/kit/tap_tracker.h"

class QVariantAnimation;

namespace lumenfold {

class AppState;
class BacklogPanel;
class BinsPanelBar;
class BinsPanelController;
class DayAndChapterBins;
class Event;
class ScheduleView;
struct ScheduleViewConfig;

// The week board of the Plan view: seven days on the grid, their day and
// chapter bins in a panel under it that the user resizes, and the backlog
// at the right.
class PlanningPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kAnimation{300};
  static constexpr int kBacklogWidth = 340;
  static constexpr int kBarHeight = 44;

  explicit PlanningPage(std::function<void(DateTime)> onOpenDay, QWidget* parent = nullptr);
  ~PlanningPage() override;

  // The Sunday on or before today's calendar date.
  static DateTime currentSunday();

  DateTime weekStart() const { return weekStart_; }
  QList<DateTime> days() const;
  ScheduleView* schedule() const;
  QWidget* scheduleLayer() const;
  BinsPanelBar* binsBar() const;
  DayAndChapterBins* bins() const;
  BacklogPanel* backlog() const { return backlog_; }
  BinsPanelController* binsController() const { return bins_; }

 protected:
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  class WeekHeader;
  class BoardArea;

  void attachScopes(bool required);
  void shift(int days);
  void setWeekStart(DateTime start);
  void rebuildWeek();
  ScheduleViewConfig scheduleConfig(double hourHeight);
  void onNewEventElsewhere(const std::shared_ptr<Event>& event);

  std::function<void(DateTime)> onOpenDay_;
  DateTime weekStart_;
  std::optional<DateTime> focusTime_;
  QPointer<AppState> app_;
  BinsPanelController* bins_ = nullptr;
  // Only when no settings are in reach.
  std::unique_ptr<BinsPanelController> ownBins_;
  WeekHeader* header_;
  BoardArea* board_;
  BacklogPanel* backlog_;
  TapTracker tap_;
};

}  // namespace lumenfold
