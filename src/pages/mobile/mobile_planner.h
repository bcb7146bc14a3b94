#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "util/date_time.h"

class QButtonGroup;
class QVariantAnimation;

namespace lumenfold {

class AppRouter;
class AppState;
class BacklogPanel;
class BinsPanelBar;
class DateBar;
class DayAndChapterBins;
class Event;
class ScheduleView;
class SettingsController;
class TasksPanel;
class ThemeScope;
struct ScheduleViewConfig;

// The Plan tab of the mobile shell: the agenda or the board, blended by
// one morph. The shell owns the board flag and keeps it across rebuilds.
class MobilePlanner : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kMorph{280};
  static constexpr std::chrono::milliseconds kBinsResize{200};
  static constexpr double kHourHeight = 80;
  static constexpr int kBinsBarHeight = 44;

  explicit MobilePlanner(QWidget* parent = nullptr);
  ~MobilePlanner() override;

  bool backlogMode() const { return backlogMode_; }
  void setBacklogMode(bool board);

  // The schedule's share of a work area `width` wide showing `days` days:
  // 100 px a day and the hour gutter when there is room, at least 56%,
  // leaving the list at least 160 px.
  static double schedFracFor(double width, int days);

  // 0 at rest in the Agenda, 1 at rest in the Board.
  double morphPosition() const;
  // 1 in the Agenda; the planner-days setting in the Board.
  int daysShown() const;
  CalendarDay anchorDay() const { return anchor_; }

  DateBar* dayBar() const { return dayBar_; }
  ScheduleView* schedule() const { return schedule_; }
  TasksPanel* tasksPanel() const { return tasks_; }
  BacklogPanel* backlogPanel() const { return backlog_; }
  QWidget* binsSheet() const { return sheet_; }
  DayAndChapterBins* bins() const { return bins_; }
  QVariantAnimation* morphAnimation() const { return morph_; }

 signals:
  void backlogModeChanged(bool board);

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class WorkArea;

  void attachScopes(bool required);
  void restyle();
  void onRoute();
  void takePendingDay();
  ScheduleViewConfig scheduleConfig();
  // The page's build: the day bar, the schedule's days and the bins' days.
  void rebuild();
  void setAnchor(CalendarDay day);
  void setBacklog(bool board);
  void onMorphTick();
  // The tasks panel and the backlog, cross-faded and slid by the morph.
  void buildList();
  void buildBinsBar();
  void placeWork();
  void placeSheet();
  double binsContentHeight() const;
  double sheetTargetHeight();
  void onBinsValue();
  QCoro::Task<> pickDay();
  void onNewEventElsewhere(const std::shared_ptr<Event>& event);

  bool backlogMode_ = false;
  CalendarDay anchor_;
  std::optional<DateTime> focusTime_;
  bool boardTarget_ = false;
  double morphStart_ = 0;
  bool pastHalf_ = false;
  bool binsVisible_ = false;
  double sheetHeight_ = -1;
  double sheetFrom_ = 0;
  double sheetTo_ = 0;

  QPointer<AppState> app_;
  QPointer<SettingsController> settings_;
  QPointer<AppRouter> router_;
  QPointer<ThemeScope> themes_;

  QButtonGroup* toggle_;
  DateBar* dayBar_;
  WorkArea* work_;
  QWidget* list_;
  ScheduleView* schedule_ = nullptr;
  TasksPanel* tasks_ = nullptr;
  BacklogPanel* backlog_ = nullptr;
  QWidget* sheet_ = nullptr;
  BinsPanelBar* binsBar_ = nullptr;
  QWidget* binsBox_ = nullptr;
  DayAndChapterBins* bins_ = nullptr;
  QWidget* divider_ = nullptr;
  QVariantAnimation* morph_ = nullptr;
  QVariantAnimation* sheetAnimation_ = nullptr;
};

}  // namespace lumenfold
