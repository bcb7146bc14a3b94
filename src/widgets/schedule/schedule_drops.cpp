// The grid's event drop target and its move ghost.
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/drag_manager.h"
#include "widgets/event_drags.h"
#include "widgets/schedule/micro_visual.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/theme.h"

namespace lumenfold {

namespace {

constexpr double kGhostMinHeight = 18;
constexpr double kBorderWidth = 2;

// A frame over the scroll area while something is dragged over it; the
// pointer goes through to the grid.
class DropHoverBorder : public QWidget {
 public:
  DropHoverBorder(std::function<QColor()> color, QWidget* parent)
      : QWidget(parent), color_(std::move(color)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c = color_();
    const QRectF r = rect();
    const double w = kBorderWidth;
    p.fillRect(QRectF(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRectF(r.left(), r.bottom() + 1 - w, r.width(), w), c);
    p.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), c);
    p.fillRect(QRectF(r.right() + 1 - w, r.top() + w, w, r.height() - 2 * w), c);
  }

 private:
  std::function<QColor()> color_;
};

}  // namespace

void ScheduleView::installDropTargets() {
  hoverBorder_ = new DropHoverBorder(
      [this] { return withAlpha(theme().color(theme().colors.primary), 0.6); }, scroll_);
  new DropTarget(scroll_,
                 {.willAccept = [](const DragPayload& payload,
                                   QPoint) { return payload.is<EventDrag>(); },
                  .move =
                      [this](const DragPayload& payload, QPoint local) {
                        eventDragMoved(payload.as<EventDrag>()->eventId,
                                       scroll_->mapToGlobal(local));
                      },
                  .leave = [this] { eventDragLeft(); },
                  .drop =
                      [this](const DropDetails& details) {
                        eventDropped(details.payload.as<EventDrag>()->eventId,
                                     scroll_->mapToGlobal(details.position));
                      }});
  setLayerPainter(Layer::MoveGhost,
                  [this](QPainter& p, const QRect& exposed) { paintMoveGhost(p, exposed); });
}

bool ScheduleView::dropHoverShown() const { return hoverBorder_ && hoverBorder_->isVisible(); }

void ScheduleView::setEventOver(bool over) {
  eventOver_ = over;
  // One border for whatever hovers: an event or a task.
  const bool shown = eventOver_ || taskOver_;
  if (!hoverBorder_ || hoverBorder_->isVisible() == shown) return;
  if (shown) {
    hoverBorder_->setGeometry(scroll_->rect());
    hoverBorder_->raise();
  }
  hoverBorder_->setVisible(shown);
}

std::pair<int, int> ScheduleView::eventDropSpot(QPoint global, const Event& event) {
  const int a = geo_.winMinutes(event.start);
  const auto local = viewportLocal(global);
  if (!local) return {0, a};
  const int column = geo_.colFromDx(local->x());
  const double g = grab_ && grab_->eventId == event.id ? grab_->minutes : 0;
  // The start that keeps the grabbed point under the pointer.
  const int b = snapDelta(geo_.yToMinutes(local->y() + scrollOffset()) - g);
  const DateTime day = geo_.dateOfCol(column);
  // Moved to another day and near its old time: it keeps its time of day.
  const int start = !sameDay(day, geo_.logical(event.start)) && std::abs(b - a) <= originSnapTol()
                        ? a
                        : magnetSpanToNow(day, b, event.durationMinutes);
  tickNowMagnet(start != b);
  return {column, std::clamp(start, minMoveStart(event.durationMinutes), kMinutesPerDay - 5)};
}

void ScheduleView::clearMove() {
  setMoveHover(std::nullopt);
  magnetOn_ = false;
}

void ScheduleView::eventDragMoved(const QString& eventId, QPoint global) {
  setEventOver(true);
  if (!hoverEventAt(eventId, global)) return;
  // The grid scrolls under a resting pointer: the ghost and the floating
  // label follow each step, so the drop lands where the label says.
  if (const auto local = viewportLocal(global))
    edgeScrollFor(local->y(), [this, eventId, global](double) {
      if (eventOver_) hoverEventAt(eventId, global);
    });
}

bool ScheduleView::hoverEventAt(const QString& eventId, QPoint global) {
  const std::shared_ptr<Event> event = app_.eventById(eventId);
  if (!event || event->isHard) return false;
  const auto [column, minute] = eventDropSpot(global, *event);
  setMoveHover(MoveHover{column, event, minute});
  return true;
}

void ScheduleView::eventDragLeft() {
  endEdgeScroll();
  clearMove();
  setEventOver(false);
}

void ScheduleView::eventDropped(const QString& eventId, QPoint global) {
  endEdgeScroll();
  setEventOver(false);
  const std::shared_ptr<Event> dragged = app_.eventById(eventId);
  if (dragged && dragged->isHard) {
    clearMove();
    hardEventHint();
    return;
  }
  if (!dragged) {
    // Deleted while dragged: nothing to move.
    clearMove();
    return;
  }
  const auto [column, minute] = eventDropSpot(global, *dragged);
  clearMove();

  SelectionController& selection = app_.selection();
  selection.prune([this](const QString& id) { return app_.eventById(id) != nullptr; });
  if (selection.kind() == SelectionKind::Event && selection.count() > 1 &&
      selection.containsEvent(dragged->id)) {
    QList<std::shared_ptr<Event>> moving;
    for (const QString& id : selection.ids())
      if (const auto e = app_.eventById(id); e && !e->isHard) moving.append(e);
    if (moving.isEmpty()) return;
    const QHash<QString, DateTime> starts = shiftedStarts(moving, *dragged, column, minute);
    runCommand(app_, cmd::moveEvents, {.starts = starts});
    return;
  }
  if (const auto run = editableBoundRun(*dragged); run.size() >= 2) {
    app_.setEventStarts(shiftedStarts(run, *dragged, column, minute));
    return;
  }
  app_.setEventStart(dragged->id, geo_.dateAt(geo_.dateOfCol(column), minute));
}

QHash<QString, DateTime> ScheduleView::shiftedStarts(const QList<std::shared_ptr<Event>>& events,
                                                     const Event& anchor, int column,
                                                     int minute) const {
  // Counted on the calendar: the days around a clock change are 23 or 25
  // hours long.
  const int days = CalendarDay::of(geo_.logical(anchor.start).toLocal())
                       .daysUntil(CalendarDay::of(geo_.dateOfCol(column).toLocal()));
  const auto [lowest, highest] = multiEnvelope(events);
  const int shift = std::clamp(minute - geo_.winMinutes(anchor.start), lowest, highest);
  QHash<QString, DateTime> starts;
  for (const auto& e : events) {
    const DateTime day =
        CalendarDay::of(geo_.logical(e->start).toLocal()).addDays(days).toLocalMidnight();
    starts.insert(e->id, geo_.dateAt(day, geo_.winMinutes(e->start) + shift));
  }
  return starts;
}

std::shared_ptr<Event> ScheduleView::eventAt(int column, double minute, double x) const {
  const auto& colEvents = layout_.columnEvents();
  if (column < 0 || column >= colEvents.size()) return nullptr;
  const double minExtent = geo_.yToMinutes(18);
  std::shared_ptr<Event> found;
  for (const auto& e : colEvents[column]) {
    if (e->durationMinutes <= 0 || ghostPassThrough(*e)) continue;
    const double top = geo_.winMinutes(e->start);
    const double extent = std::max<double>(e->durationMinutes, minExtent);
    const auto [left, width] = slotRect(column, e->id);
    if (minute >= top && minute < top + extent && x >= left && x < left + width) found = e;
  }
  return found;
}

std::optional<ScheduleView::TaskDropSpot> ScheduleView::dropSpot(QPoint global,
                                                                 int estimateMinutes) {
  const auto local = viewportLocal(global);
  if (!local) return std::nullopt;
  const int column = geo_.colFromDx(local->x());
  const double m = geo_.yToMinutes(local->y() + scrollOffset());
  const int s = ScheduleGeometry::snap(m);
  const int c = magnetSpanToNow(geo_.dateOfCol(column), s, estimateMinutes);
  tickNowMagnet(c != s);
  return TaskDropSpot{column, std::clamp(c, 0, kMinutesPerDay - std::max(estimateMinutes, 5)),
                      eventAt(column, m, local->x())};
}

std::optional<int> ScheduleView::gutterCol() const {
  QList<int> wide;
  for (int j = 0; j < geo_.colWidths.size(); ++j)
    if (geo_.colWidths[j] >= kMinColumnWidth) wide.append(j);
  if (wide.size() == 1) return wide.first();
  if (wide.isEmpty()) return std::nullopt;
  const DateTime today = geo_.logical(Clock::now());
  for (int j : wide)
    if (sameDay(geo_.dateOfCol(j), today)) return j;
  return wide.first();
}

// --- The move ghost.

QString ScheduleView::moveGhostLabel(int col, const Event& event, int min) const {
  const DateTime t = geo_.dateAt(geo_.dateOfCol(col), min);
  QString label = event.name + QStringLiteral(" · ") +
                  (event.durationMinutes > 0
                       ? fmtTimeRange(t, t + std::chrono::minutes(event.durationMinutes))
                       : fmtTime(t));
  if (const int more = dragExtraCount(event); more >= 1)
    label += QStringLiteral(" +") + QString::number(more) + QStringLiteral(" more");
  return label;
}

QRectF ScheduleView::moveGhostRect(const MoveHover& hover) const {
  const double y = geo_.minutesToY(hover.min);
  const double left = geo_.colLeftX(hover.col);
  const double width = std::max(geo_.colWX(hover.col) - 10, 0.0);
  if (hover.event->durationMinutes > 0) {
    const double top = std::max(y, 0.0);
    const double height =
        std::max(std::max(geo_.minutesToY(hover.event->durationMinutes), kGhostMinHeight) - (top - y),
                 kGhostMinHeight);
    return QRectF(left + 3, top, width, height);
  }
  const bool above = y >= 17;
  return QRectF(left + 3 - 10, above ? y - 17 : y - 1.5, width + 10, kMicroVisualHeight);
}

void ScheduleView::setMoveHover(std::optional<MoveHover> next) {
  const bool same = moveHover_.has_value() == next.has_value() &&
                    (!next || (next->col == moveHover_->col && next->min == moveHover_->min &&
                               next->event == moveHover_->event));
  if (same) return;
  // Only where the ghost was and is: the columns stay as they are.
  if (moveHover_) canvas_->update(layerDirtyRect(moveGhostRect(*moveHover_)));
  moveHover_ = std::move(next);
  if (moveHover_) canvas_->update(layerDirtyRect(moveGhostRect(*moveHover_)));
  emit moveHoverChanged();
}

void ScheduleView::paintMoveGhost(QPainter& p, const QRect& exposed) {
  if (!moveHover_) return;
  const MoveHover& hover = *moveHover_;
  const QRectF box = moveGhostRect(hover);
  if (!box.adjusted(-2, -2, 2, 2).intersects(exposed)) return;
  const Theme& t = theme();
  const QColor primary = t.color(t.colors.primary);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (hover.event->durationMinutes <= 0) {
    p.setOpacity(0.5);
    paintMicroVisual(p, {hover.event->name, geo_.minutesToY(hover.min) >= 17, false}, box, t);
    p.restore();
    return;
  }
  p.setPen(QPen(withAlpha(primary, 0.7), 1));
  p.setBrush(withAlpha(primary, 0.2));
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const QFont font = t.font(TextStyle{11.5, 15, 400, 0});
  const QRectF text = box.adjusted(6, 3, -6, -1);
  p.setFont(font);
  p.setPen(primary);
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
             QFontMetricsF(font).elidedText(moveGhostLabel(hover.col, *hover.event, hover.min),
                                            Qt::ElideRight, text.width()));
  p.restore();
}

}  // namespace lumenfold
