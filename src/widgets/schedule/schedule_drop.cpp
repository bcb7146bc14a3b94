// The grid's event drop target and its move ghost.
#include "widgets/schedule/schedule_drop.h"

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
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/micro_visual.h"

namespace lumenfold {

namespace {

// In content pixels. ghostRect applies it both to the full height and to what is left after the
// part above the grid's top is cut off.
constexpr double kGhostMinHeight = 18;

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
    // Asked for on each paint, so the frame follows a theme change without being told.
    const QColor c = color_();
    const QRectF r = rect();
    const double w = tokens::kStroke;
    p.fillRect(QRectF(r.left(), r.top(), r.width(), w), c);
    p.fillRect(QRectF(r.left(), r.bottom() + 1 - w, r.width(), w), c);
    // The sides start below the top strip: the colour given is translucent, and an overlap would
    // make the corners darker.
    p.fillRect(QRectF(r.left(), r.top() + w, w, r.height() - 2 * w), c);
    p.fillRect(QRectF(r.right() + 1 - w, r.top() + w, w, r.height() - 2 * w), c);
  }

 private:
  std::function<QColor()> color_;
};

}  // namespace

ScheduleDrop::ScheduleDrop(ScheduleView& view, AppState& app,
                           std::function<const Theme&()> theme,
                           std::function<void(const QRectF&)> repaint,
                           std::function<void()> changed)
    : view_(view),
      app_(app),
      geo_(view.geometry()),
      theme_(std::move(theme)),
      repaint_(std::move(repaint)),
      changed_(std::move(changed)) {
  QScrollArea* scroll = view_.scrollArea();
  // A child of the scroll area, which deletes it; border_ only borrows the pointer.
  border_ = new DropHoverBorder(
      [this] {
        const Theme& t = theme_();
        return withAlpha(t.color(t.colors.primary), 0.6);
      },
      scroll);
  // The callbacks dereference as<EventDrag>() unchecked, so willAccept has to keep every other
  // payload out. Positions come local to the scroll area and are mapped to global, which is what
  // moved() and dropped() expect.
  new DropTarget(scroll, {.willAccept = [](const DragPayload& payload,
                                           QPoint) { return payload.is<EventDrag>(); },
                          .move =
                              [this, scroll](const DragPayload& payload, QPoint local) {
                                moved(payload.as<EventDrag>()->eventId,
                                      scroll->mapToGlobal(local));
                              },
                          .leave = [this] { left(); },
                          .drop =
                              [this, scroll](const DropDetails& details) {
                                dropped(details.payload.as<EventDrag>()->eventId,
                                        scroll->mapToGlobal(details.position));
                              }});
}

bool ScheduleDrop::borderShown() const { return border_->isVisible(); }

void ScheduleDrop::setEventOver(bool over) {
  eventOver_ = over;
  showBorder();
}

void ScheduleDrop::setTaskOver(bool over) {
  taskOver_ = over;
  showBorder();
}

// Events and tasks each have their own flag, so one of them leaving does not hide the frame while
// the other still hovers.
void ScheduleDrop::showBorder() {
  const bool shown = eventOver_ || taskOver_;
  if (border_->isVisible() == shown) return;
  if (shown) {
    // Sized at each showing, which picks up any resize since the last drag; raise() puts it above
    // the scroll area's other children.
    border_->setGeometry(view_.scrollArea()->rect());
    border_->raise();
  }
  border_->setVisible(shown);
}

std::pair<int, int> ScheduleDrop::spotFor(QPoint global, const Event& event) {
  const int a = geo_.winMinutes(event.start);
  const auto local = view_.viewportLocal(global);
  if (!local) return {0, a};
  const int column = geo_.colFromDx(local->x());
  const auto& grab = view_.lastGrab();
  // The grab counts only if it was made on this event; otherwise the event's start itself follows
  // the pointer. With the pointer at minute 630 and a grab 30 minutes into the event, 600 goes
  // into snapDelta.
  const double g = grab && grab->eventId == event.id ? grab->minutes : 0;
  // The start that keeps the grabbed point under the pointer.
  const int b =
      ScheduleView::snapDelta(geo_.yToMinutes(local->y() + view_.scrollOffset()) - g);
  // The pull to the old time works only across days. Within the event's own day it would swallow
  // every small move.
  const DateTime day = geo_.dateOfCol(column);
  // Moved to another day and near its old time: it keeps its time of day.
  const int start =
      !sameDay(day, geo_.logical(event.start)) && std::abs(b - a) <= view_.originSnapTol()
          ? a
          : view_.magnetSpanToNow(day, b, event.durationMinutes);
  // Compared before the clamp, so being stopped at the edge of the day does not count as a pull,
  // while keeping the old time does whenever it differs from the pointer's minute.
  view_.tickNowMagnet(start != b);
  // The latest start is five minutes before the window ends, whatever the duration, so a long
  // event may run past the end of the day.
  return {column, std::clamp(start, ScheduleView::minMoveStart(event.durationMinutes),
                             kMinutesPerDay - 5)};
}

void ScheduleDrop::clear() {
  setHover(std::nullopt);
  view_.tickNowMagnet(false);
}

void ScheduleDrop::moved(const QString& eventId, QPoint global) {
  setEventOver(true);
  // The border is already up here, so a hard or missing event gets the frame but no ghost, and
  // starts no edge scroll.
  if (!hoverAt(eventId, global)) return;
  // The grid scrolls under a resting pointer: the ghost and the floating
  // label follow each step, so the drop lands where the label says.
  if (const auto local = view_.viewportLocal(global))
    view_.edgeScrollFor(local->y(), [this, eventId, global](double) {
      // A scroll step that comes after the drag has left must not bring the ghost back.
      if (eventOver_) hoverAt(eventId, global);
    });
}

// Looks the event up by id on every call, since it can be deleted or replaced during the drag.
// When it returns false, the current hover stays as it was.
bool ScheduleDrop::hoverAt(const QString& eventId, QPoint global) {
  const std::shared_ptr<Event> event = app_.eventById(eventId);
  if (!event || event->isHard) return false;
  const auto [column, minute] = spotFor(global, *event);
  setHover(MoveHover{column, event, minute});
  return true;
}

void ScheduleDrop::left() {
  view_.endEdgeScroll();
  clear();
  setEventOver(false);
}

// Ends the edge scroll and the border first, so that every early return leaves them off. The move
// then takes one of three forms: the whole selection, a bound run, or the single event.
void ScheduleDrop::dropped(const QString& eventId, QPoint global) {
  view_.endEdgeScroll();
  setEventOver(false);
  const std::shared_ptr<Event> dragged = app_.eventById(eventId);
  if (dragged && dragged->isHard) {
    clear();
    view_.hardEventHint();
    return;
  }
  if (!dragged) {
    // Deleted while dragged: nothing to move.
    clear();
    return;
  }
  // Worked out before clear(): spotFor can switch the now magnet on, and clear() switches it off
  // again.
  const auto [column, minute] = spotFor(global, *dragged);
  clear();

  SelectionController& selection = app_.selection();
  // Ids of deleted events would otherwise count towards the "more than one selected" test below.
  selection.prune([this](const QString& id) { return app_.eventById(id) != nullptr; });
  // Dragging an event outside the selection leaves the selected ones where they are.
  if (selection.kind() == SelectionKind::Event && selection.count() > 1 &&
      selection.containsEvent(dragged->id)) {
    QList<std::shared_ptr<Event>> moving;
    // Hard events in the selection stay behind; the others move without them.
    for (const QString& id : selection.ids())
      if (const auto e = app_.eventById(id); e && !e->isHard) moving.append(e);
    if (moving.isEmpty()) return;
    const QHash<QString, DateTime> starts = shiftedStarts(moving, *dragged, column, minute);
    runCommand(app_, cmd::moveEvents, {.starts = starts});
    return;
  }
  // A run of fewer than two events falls through to the plain single move.
  if (const auto run = view_.editableBoundRun(*dragged); run.size() >= 2) {
    app_.setEventStarts(shiftedStarts(run, *dragged, column, minute));
    return;
  }
  app_.setEventStart(dragged->id, geo_.dateAt(geo_.dateOfCol(column), minute));
}

QHash<QString, DateTime> ScheduleDrop::shiftedStarts(const QList<std::shared_ptr<Event>>& events,
                                                     const Event& anchor, int column,
                                                     int minute) const {
  // Counted on the calendar: the days around a clock change are 23 or 25
  // hours long.
  const int days = CalendarDay::of(geo_.logical(anchor.start).toLocal())
                       .daysUntil(CalendarDay::of(geo_.dateOfCol(column).toLocal()));
  const auto [lowest, highest] = view_.multiEnvelope(events);
  // One shift for all keeps the gaps between the events. An anchor going from 600 to 660 asks for
  // 60; if the envelope is -120 to 30, each event moves by 30.
  const int shift = std::clamp(minute - geo_.winMinutes(anchor.start), lowest, highest);
  QHash<QString, DateTime> starts;
  for (const auto& e : events) {
    // Starts from the event's logical day, because winMinutes counts from that day's start. Using
    // the calendar date would put an event after midnight but before the day start one day late.
    const DateTime day =
        CalendarDay::of(geo_.logical(e->start).toLocal()).addDays(days).toLocalMidnight();
    starts.insert(e->id, geo_.dateAt(day, geo_.winMinutes(e->start) + shift));
  }
  return starts;
}

// --- The move ghost.

QString ScheduleDrop::ghostLabel(int col, const Event& event, int min) const {
  // Built through dateAt, the same way the single drop sets its start, so label and result agree.
  const DateTime t = geo_.dateAt(geo_.dateOfCol(col), min);
  QString label = event.name + QStringLiteral(" · ") +
                  (event.durationMinutes > 0
                       ? fmtTimeRange(t, t + std::chrono::minutes(event.durationMinutes))
                       : fmtTime(t));
  if (const int more = view_.dragExtraCount(event); more >= 1)
    label += QStringLiteral(" +") + QString::number(more) + QStringLiteral(" more");
  return label;
}

QRectF ScheduleDrop::ghostRect(const MoveHover& hover) const {
  const double y = geo_.minutesToY(hover.min);
  const double left = geo_.colLeftX(hover.col);
  const double width = std::max(geo_.colWX(hover.col) - 10, 0.0);
  if (hover.event->durationMinutes > 0) {
    // Cuts off what lies above the grid. For y = -20 and a full height of 60 the box starts at 0
    // and is 40 high; for y = -50 the remaining 10 is raised to the minimum of 18.
    const double top = std::max(y, 0.0);
    const double height =
        std::max(std::max(geo_.minutesToY(hover.event->durationMinutes), kGhostMinHeight) - (top - y),
                 kGhostMinHeight);
    return QRectF(left + 3, top, width, height);
  }
  // An event without duration is drawn above its time line when there are 17 pixels of room,
  // otherwise just below the top of the grid.
  const bool above = y >= 17;
  return QRectF(left + 3 - 10, above ? y - 17 : y - 1.5, width + 10, kMicroVisualHeight);
}

void ScheduleDrop::setHover(std::optional<MoveHover> next) {
  const bool same = hover_.has_value() == next.has_value() &&
                    (!next || (next->col == hover_->col && next->min == hover_->min &&
                               next->event == hover_->event));
  // Pointer moves that stay on the same snapped spot cost no repaint and no signal. Events are
  // compared by pointer, so a replaced event object counts as a change.
  if (same) return;
  // Only where the ghost was and is: the columns stay as they are.
  if (hover_) repaint_(ghostRect(*hover_));
  hover_ = std::move(next);
  if (hover_) repaint_(ghostRect(*hover_));
  // Called last, so that a listener reading hover() already sees the new spot.
  changed_();
}

void ScheduleDrop::paintGhost(QPainter& p, const QRect& exposed) const {
  if (!hover_) return;
  const MoveHover& hover = *hover_;
  const QRectF box = ghostRect(hover);
  // The margin of two pixels allows for antialiased edges that spill over the box.
  if (!box.adjusted(-2, -2, 2, 2).intersects(exposed)) return;
  const Theme& t = theme_();
  const QColor primary = t.color(t.colors.primary);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (hover.event->durationMinutes <= 0) {
    p.setOpacity(0.5);
    // The 17 here must match the one in ghostRect, or the visual is painted for the wrong side of
    // the line.
    paintMicroVisual(p, {hover.event->name, geo_.minutesToY(hover.min) >= 17, false}, box, t);
    p.restore();
    return;
  }
  p.setPen(QPen(withAlpha(primary, 0.7), 1));
  p.setBrush(withAlpha(primary, 0.2));
  // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp and
  // inside the repainted box.
  p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  const QFont font = t.font(TextStyle{11.5, 15, 400, 0});
  const QRectF text = box.adjusted(6, 3, -6, -1);
  p.setFont(font);
  p.setPen(primary);
  p.drawText(text, Qt::AlignLeft | Qt::AlignTop,
             QFontMetricsF(font).elidedText(ghostLabel(hover.col, *hover.event, hover.min),
                                            Qt::ElideRight, text.width()));
  p.restore();
}

}  // namespace lumenfold
