#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "state/analytics/analytics_data.h"
#include "state/analytics/reflection_filters.h"
#include "util/date_time.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;

namespace lumenfold {

class AppState;
class BarChart;
class DonutChart;
class DonutLegend;
class SearchPanel;
class ThemeScope;
class ToggleSwitch;

// Where the time of the day, week, month or year went. It shows the day its
// host gives and asks the host to move to another through `onDay`.
class AnalyticsPanel : public QWidget {
  Q_OBJECT

 public:
  AnalyticsPanel(CalendarDay day, std::function<void(CalendarDay)> onDay,
                 QWidget* parent = nullptr);
  ~AnalyticsPanel() override;

  CalendarDay day() const { return day_; }
  void setDay(CalendarDay day);

  // The history search's settings, which a chart tap seeds.
  const ReflectionFilters& filters() const { return filters_; }
  // Where the history search goes, under the bar chart.
  QWidget* searchBox() const { return searchBox_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void attach(bool required);
  void restyle();
  void showChoices();
  void scheduleRebuild();
  void placeDonuts();

  void changeRange(ChartRange range);
  QCoro::Task<> pickDate();
  void seed(std::optional<OrderedIdSet> modeIds, std::optional<OrderedIdSet> labelIds,
            std::optional<OrderedIdSet> pathIds);
  CalendarDay anchor() const;
  QString rangeLabel() const;
  void buildBody();
  // Every new filters value reaches the search, which starts its pages again.
  void putFilters(ReflectionFilters filters);

  CalendarDay day_;
  std::function<void(CalendarDay)> onDay_;

  ChartRange range_ = ChartRange::day;
  CalendarDay rangeAnchor_;
  bool showUnscheduled_ = false;
  bool countMode_ = false;
  ReflectionFilters filters_;

  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  // A change seen while hidden is built when the panel shows again.
  bool stale_ = true;
  bool rebuildQueued_ = false;

  QScrollArea* rangeStrip_;
  std::array<QToolButton*, 4> rangeSegments_{};
  QAbstractButton* rangeLabel_;
  QLabel* unscheduledLabel_;
  ToggleSwitch* unscheduled_;
  QToolButton* manageTags_;
  QWidget* note_;
  QLabel* noteIcon_;
  QLabel* noteText_;
  QScrollArea* scroll_;
  QWidget* topGap_;
  QBoxLayout* donutRow_;
  std::array<QLabel*, 2> donutTitles_{};
  DonutChart* modeDonut_;
  DonutLegend* modeLegend_;
  DonutChart* projectDonut_;
  DonutLegend* projectLegend_;
  QLabel* barTitle_;
  QToolButton* hoursSegment_;
  QToolButton* countSegment_;
  BarChart* bars_;
  QWidget* divider_;
  QWidget* searchBox_;
  SearchPanel* search_ = nullptr;
};

}  // namespace lumenfold
