#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <memory>
#include <optional>

#include "util/date_time.h"

class QVariantAnimation;

namespace lumenfold {

class AppRouter;
class AppState;
class Event;
class PlanningPage;
class ScheduleView;
class SettingsController;
class CurrentEventPanel;
class TasksPanel;
class ThemeScope;
struct ScheduleViewConfig;

// The planning views, in the order the mode toggle bar lists them.
enum class ScheduleViewMode { day, week, month };

// The page of the Active surface (the Now panel beside one day's schedule)
// and of the three planning surfaces (a mode toggle bar over the Agenda).
// The shell keeps one instance for both and flips the flag, so the shown
// day, the zoom and the mode survive the move and the panels slide.
class ActiveSchedulingView : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSlideDuration{350};
  static constexpr std::chrono::milliseconds kDayCheckInterval{60'000};
  static constexpr double kHourHeight = 80;
  static constexpr int kDayHeaderHeight = 52;
  static constexpr int kMonthBacklogWidth = 340;

  explicit ActiveSchedulingView(bool planning, QWidget* parent = nullptr);
  ~ActiveSchedulingView() override;

  bool planning() const { return planning_; }
  // Slides the panels from one arrangement to the other.
  void setPlanning(bool planning);

 protected:
  bool event(QEvent* event) override;

 private:
  class ClipBox;
  class ModeToggleBar;
  class DayHeader;
  class DaySlide;

  // Finds the model, the preferences, the router and the theme once the
  // view hangs under the root; `required` stops the program without them.
  void attachScopes(bool required);
  void restyle();
  // The model's logical day start, read without following it.
  int dsm() const;
  DateTime today() const;

  void build();
  void buildDaySlide();
  // The month grid beside the backlog.
  QWidget* buildMonthPage();
  // The tasks panel beside the Agenda follows the shown day.
  void rebuildTasks();
  ScheduleViewConfig scheduleConfig();
  void setMode(ScheduleViewMode mode);
  void shiftDay(int days);
  void openDay(DateTime day);
  void showDay(DateTime day);
  void checkDay();
  void onRoute();
  void onSettingsChanged();
  void onNewEventElsewhere(const std::shared_ptr<Event>& event);
  void animatePlanning();
  // 0 is the Active arrangement, 1 the planning one.
  void applyProgress(double progress);

  bool planning_;
  DateTime shownDay_;
  DateTime lastSeenToday_;
  ScheduleViewMode mode_ = ScheduleViewMode::day;
  double zoom_ = 1.0;
  bool scopeRead_ = false;
  std::optional<DateTime> focusTime_;
  int builtDayStartHour_ = -1;
  double progress_;

  QPointer<AppState> app_;
  QPointer<SettingsController> settings_;
  QPointer<AppRouter> router_;
  QPointer<ThemeScope> themes_;

  QTimer dayCheck_;
  QVariantAnimation* slide_ = nullptr;
  ClipBox* barBox_ = nullptr;
  ModeToggleBar* modeBar_ = nullptr;
  DaySlide* daySlide_ = nullptr;
  TasksPanel* tasksPanel_ = nullptr;
  CurrentEventPanel* nowPanel_ = nullptr;
  QPointer<PlanningPage> planningPage_;
  QPointer<QWidget> monthPage_;
};

}  // namespace lumenfold
