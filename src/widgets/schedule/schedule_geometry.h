#pragma once

#include <QList>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

// The schedule grid's mapping between moments, window minutes, pixels,
// columns and dates. y = 0 is the start of a column's 24-hour window,
// `dayStartMinutes` after its date's midnight; x = 0 is the view's left
// edge, the hour gutter spans 0..48 and the columns follow.
struct ScheduleGeometry {
  static constexpr double kGutter = 48;
  static constexpr double kMinZoom = 0.5;
  static constexpr double kMaxZoom = 3.0;

  // Local midnights, one per visible column; never empty.
  QList<DateTime> days;
  int dayStartMinutes = 0;
  double hourHeight = 80;
  double zoom = 1;
  std::optional<QList<double>> columnFractions;
  bool panned = false;
  int overscanDays = 0;
  // Filled by layoutColumns.
  QList<double> colWidths;
  QList<double> colLefts;

  double hourH() const { return hourHeight * zoom; }
  double contentHeight() const { return hourH() * 24; }
  // 0..1439.
  int winMinutes(DateTime moment) const;
  // The date whose window holds the moment.
  DateTime logical(DateTime moment) const;
  double minutesToY(double minutes) const { return minutes / 60 * hourH(); }
  double yToMinutes(double y) const { return y / hourH() * 60; }
  // To 5 minutes, halves away from zero, within 0..1440.
  static int snap(double minutes);

  // Equal columns unless the fractions give one per day.
  static QList<double> columnWidths(double totalWidth, int dayCount,
                                    const std::optional<QList<double>>& fractions);
  void layoutColumns(double totalWidth);
  int columnCount() const { return static_cast<int>(days.size()); }
  bool isVisibleColumn(int i) const { return i >= 0 && i < colWidths.size(); }
  double colWX(int i) const;
  double colLeftX(int i) const;
  int colFromDx(double x) const;
  DateTime dateOfCol(int i) const;
  // The wall-clock time `minutes` after the window start on the date.
  DateTime dateAt(DateTime date, int minutes) const;
  int ov() const;
  // o + 1 days before the first day, the days, o days after the last.
  QList<DateTime> extendedDays() const;
  int indexOfDay(DateTime date) const;

  std::optional<int> focusWinMinutes(std::optional<DateTime> focusTime) const;
  // The scroll offset a new view starts at, at zoom 1.
  double initialOffset(DateTime now, std::optional<DateTime> focusTime) const;
};

}  // namespace lumenfold
