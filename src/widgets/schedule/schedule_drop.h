#pragma once

#include <QHash>
#include <QPoint>
#include <QRectF>
#include <functional>
#include <optional>
#include <utility>

#include "widgets/schedule/schedule_view.h"

class QPainter;
class QRect;
class QWidget;

namespace lumenfold {

class AppState;

// An event dragged in through the drag manager: the ghost at the spot it
// would land on, the border over the grid while something hovers it, and
// the move the drop makes.
class ScheduleDrop {
 public:
  using MoveHover = ScheduleView::MoveHover;

  // `repaint` is told each content box the ghost leaves or enters;
  // `changed` hears every change of the ghost's spot.
  ScheduleDrop(ScheduleView& view, AppState& app, std::function<const Theme&()> theme,
               std::function<void(const QRectF&)> repaint, std::function<void()> changed);

  const std::optional<MoveHover>& hover() const { return hover_; }
  // Where an event dragged to a global point would land: the column and its
  // new window minute.
  std::pair<int, int> spotFor(QPoint global, const Event& event);
  // Hides the ghost and turns the now magnet off.
  void clear();
  void moved(const QString& eventId, QPoint global);
  void left();
  void dropped(const QString& eventId, QPoint global);
  QString ghostLabel(int col, const Event& event, int min) const;
  void paintGhost(QPainter& p, const QRect& exposed) const;

  // One border for whatever hovers: an event or a task.
  void setTaskOver(bool over);
  bool borderShown() const;

 private:
  bool hoverAt(const QString& eventId, QPoint global);
  void setEventOver(bool over);
  void showBorder();
  void setHover(std::optional<MoveHover> next);
  QRectF ghostRect(const MoveHover& hover) const;
  // New starts for events moved together: whole calendar days from the
  // anchor's day to the column's, and a minute shift kept in every event's
  // range.
  QHash<QString, DateTime> shiftedStarts(const QList<std::shared_ptr<Event>>& events,
                                         const Event& anchor, int column, int minute) const;

  ScheduleView& view_;
  AppState& app_;
  const ScheduleGeometry& geo_;
  std::function<const Theme&()> theme_;
  std::function<void(const QRectF&)> repaint_;
  std::function<void()> changed_;
  std::optional<MoveHover> hover_;
  QWidget* border_ = nullptr;
  bool eventOver_ = false;
  bool taskOver_ = false;
};

}  // namespace lumenfold
