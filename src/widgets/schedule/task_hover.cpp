// The preview of a task dragged over the grid: the event a drop would make,
// the batch chain it would lay out, or the event it would join.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/format.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/micro_visual.h"
#include "widgets/schedule/schedule_task_drop.h"

namespace lumenfold {

namespace {

using Kind = ScheduleTaskDrop::Piece::Kind;

// Floors in pixels, so a short task or event still gives a box tall enough to see; they change the
// drawn height, not the times.
constexpr double kBlockMinHeight = 14;
constexpr double kOutlineMinHeight = 18;
constexpr double kExtensionMinHeight = 12;
constexpr int kMemberMinMinutes = 5;

// The pieces reach at most this far past their boxes: the outline's pen.
constexpr int kDirtyMargin = 2;

}  // namespace

// Lays the open members of the task's batch end to end from minute, with t as a running clock. The
// list is empty when the task's id no longer resolves. From 540, members of 30, 0 and 20 minutes,
// the later two with gaps of 10 and 5, start at 540, 580 and 585.
QList<ScheduleTaskDrop::Piece> ScheduleTaskDrop::batchPieces(const Task& task, int minute,
                                                            double left, double width) const {
  QList<Piece> pieces;
  const auto held = app_.taskById(task.id);
  if (!held) return pieces;
  int t = minute;
  bool first = true;
  for (const auto& member : app_.batchOf(held)) {
    // Skipping comes before the gap is added, so a completed or archived member takes up neither
    // its estimate nor its gap.
    if (member->isCompleted || member->archived) continue;
    // The first member shown starts exactly at the hovered minute; its own gap is ignored.
    if (!first) t += member->batchGapBefore;
    first = false;
    // Two floors apply: a missing estimate is drawn as 5 minutes, and the result is at least 14
    // high.
    const double height = std::max(
        geo_.minutesToY(std::max(member->estimatedMinutes, kMemberMinMinutes)), kBlockMinHeight);
    pieces.append({member->id == task.id ? Kind::member : Kind::companion,
                   QRectF(left, geo_.minutesToY(t), width, height), member->name});
    // The clock moves by the real estimate, not the drawn height, so a box raised to its floor
    // does not delay the members after it.
    t += member->estimatedMinutes;
  }
  return pieces;
}

// Works the preview out afresh from hover_ and the current app state on each call. dirtyBox and
// paint both rely on it, so a new kind of piece added here must also get a case in paint.
QList<ScheduleTaskDrop::Piece> ScheduleTaskDrop::pieces() const {
  if (!hover_ || !hover_->task) return {};
  const Hover& hover = *hover_;
  const Task& task = *hover.task;
  const double left = geo_.colLeftX(hover.col);
  // Clamped so that a column narrower than 10 gives an empty box, not one of negative width.
  const double width = std::max(geo_.colWX(hover.col) - 10, 0.0);
  const double y = geo_.minutesToY(hover.min);

  if (!hover.eventId) {
    // Tested before the estimate, so a batched task without an estimate still previews its whole
    // chain.
    if (task.batchId) return batchPieces(task, hover.min, left + 3, width);
    if (task.estimatedMinutes != 0) {
      const DateTime at = geo_.dateAt(geo_.dateOfCol(hover.col), hover.min);
      return {{Kind::block,
               QRectF(left + 3, y,
                      width, std::max(geo_.minutesToY(task.estimatedMinutes), kBlockMinHeight)),
               task.name + QStringLiteral(" · ") + fmtTime(at)}};
    }
    // A task with no estimate gets a marker instead of a block. It sits above the drop line if
    // there is room: y = 40 puts its top at 23, while y = 10 puts it at 8.5, just over the line.
    const bool above = y >= 17;
    return {{Kind::marker,
             QRectF(left + 3 - 10, above ? y - 17 : y - 1.5, width + 10, kMicroVisualHeight),
             task.name}};
  }

  // Looked up by id each time; if the event has gone in the meantime, there is no preview.
  const std::shared_ptr<Event> event = app_.eventById(*hover.eventId);
  if (!event) return {};
  // The slot supplies only the horizontal extent; top and height come from the event's own times.
  const auto [slotLeft, slotWidth] = view_.slotRect(hover.col, event->id);
  const double top = geo_.minutesToY(geo_.winMinutes(event->start));
  QList<Piece> pieces{
      {Kind::outline,
       QRectF(slotLeft, top, slotWidth,
              std::max(geo_.minutesToY(event->durationMinutes), kOutlineMinHeight)),
       QString()}};
  // Joining an event that already holds tasks adds the estimate to it.
  const int extra =
      app_.mergeDurationOnDrop() && !event->taskIds.isEmpty() ? task.estimatedMinutes : 0;
  if (extra > 0)
    pieces.append({Kind::extension,
                   QRectF(slotLeft, top + geo_.minutesToY(event->durationMinutes), slotWidth,
                          std::max(geo_.minutesToY(extra), kExtensionMinHeight)),
                   QStringLiteral("+") + QString::number(extra) + QStringLiteral("m")});
  return pieces;
}

// The union of the piece boxes, including gaps between them: boxes at 100 to 130 and 140 to 160
// give 100 to 160. None when there is nothing with an area to repaint.
std::optional<QRectF> ScheduleTaskDrop::dirtyBox() const {
  QRectF area;
  for (const Piece& piece : pieces()) area |= piece.rect;
  if (area.isEmpty()) return std::nullopt;
  return area;
}

void ScheduleTaskDrop::setHover(std::optional<Hover> next) {
  // Comparing has_value first ensures that hover_ holds a value wherever next does, so the field
  // comparisons can dereference both.
  const bool same = hover_.has_value() == next.has_value() &&
                    (!next || (next->col == hover_->col && next->min == hover_->min &&
                               next->eventId == hover_->eventId &&
                               next->task == hover_->task));
  if (same) return;
  // Only where the preview was and is: the columns stay as they are.
  if (const auto old = dirtyBox()) repaint_(*old);
  // dirtyBox reads hover_, so the old box has to be taken before this move and the new one after
  // it; otherwise the previous preview would stay on screen.
  hover_ = std::move(next);
  if (const auto now = dirtyBox()) repaint_(*now);
}

void ScheduleTaskDrop::paint(QPainter& p, const QRect& exposed) const {
  if (!hover_) return;
  const QList<Piece> shown = pieces();
  const Theme& t = theme_();
  const QColor primary = t.color(t.colors.primary);
  const QColor tertiary = t.color(t.colors.tertiary);
  const QColor onSurface = t.color(t.colors.onSurface);
  auto label = [&](const QRectF& box, const QString& text, const QFont& font, const QColor& color,
                   double dx, double dy) {
    // The insets apply on both sides, and the text is elided to the width left between them.
    const QRectF inner = box.adjusted(dx, dy, -dx, -dy);
    p.setFont(font);
    p.setPen(color);
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop,
               QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width()));
  };
  // A tinted box of one colour: fill and border alpha.
  auto tinted = [&](const QPainterPath& shape, const QColor& c, double fill, double border) {
    p.setPen(QPen(withAlpha(c, border), 1));
    p.setBrush(withAlpha(c, fill));
    p.drawPath(shape);
  };
  auto rounded = [](const QRectF& r) {
    QPainterPath path;
    path.addRoundedRect(r, tokens::kRadiusTile, tokens::kRadiusTile);
    return path;
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  for (const Piece& piece : shown) {
    const QRectF& box = piece.rect;
    if (!box.adjusted(-kDirtyMargin, -kDirtyMargin, kDirtyMargin, kDirtyMargin).intersects(exposed))
      continue;
    // A pen 1 wide is centred on its path, so half a pixel of inset keeps the border inside the
    // box: a left edge at 100 is stroked from 100 to 101.
    const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (piece.kind) {
      case Kind::block:
        tinted(rounded(edge), primary, 0.18, 0.45);
        label(box, piece.text, t.font(TextStyle{11.5, 15, 400, 0}), withAlpha(onSurface, 0.7), 8,
              3);
        break;
      case Kind::marker:
        // The inner save keeps the reduced opacity from reaching later pieces.
        p.save();
        p.setOpacity(0.45);
        // Repeats the above-or-below test of pieces(); both must use the same threshold of 17, or
        // the marker would be drawn for the wrong side of the line.
        paintMicroVisual(p, {piece.text, geo_.minutesToY(hover_->min) >= 17, false}, box, t);
        p.restore();
        break;
      case Kind::outline:
        p.setPen(QPen(primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), tokens::kRadiusTile, tokens::kRadiusTile);
        break;
      case Kind::extension: {
        // Square on top, where it meets the tile; rounded below.
        QPainterPath top;
        top.addRect(edge.adjusted(0, 0, 0, -edge.height() / 2));
        // Uniting the shapes first lays the translucent fill once and leaves no border across the
        // middle.
        tinted(rounded(edge).united(top), primary, 0.15, 0.45);
        label(box, piece.text, t.font(TextStyle{10.5, 13, 400, 0}), withAlpha(primary, 0.9), 8, 1);
        break;
      }
      case Kind::member:
      case Kind::companion:
        // The dragged task stands out in the primary colour from the batch mates that move with
        // it.
        tinted(rounded(edge), piece.kind == Kind::member ? primary : tertiary, 0.18, 0.5);
        label(box, piece.text, t.font(TextStyle{11, 14, 400, 0}), withAlpha(onSurface, 0.75), 8,
              2);
        break;
    }
  }
  p.restore();
}

}  // namespace lumenfold
