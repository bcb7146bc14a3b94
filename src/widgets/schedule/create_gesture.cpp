/*
 * Follows a press or hold that drags out a new event in one schedule column, paints its preview
 * and turns it into a start and a length. begin() sets the column and both ends, moveTo() shifts
 * the free end, and finish() returns the result and clears the gesture, while cancel() only clears
 * it. The column and the two y values are set and cleared together. Preview and result both come
 * from span(), so they agree except where finish() treats a still hold or the day's end specially.
 */
#include "widgets/schedule/create_gesture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_geometry.h"

namespace lumenfold {

namespace {

// A hold that moved less than this was meant as a single moment.
constexpr double kHoldStill = 6;
constexpr int kMinCreateMinutes = 5;
constexpr double kPreviewMinHeight = 12;

QFont previewFont(const Theme& t) { return t.font(TextStyle{11, 14, 400, 0}); }

// The time at the top of the box; a box too short for it gets the line
// centred on it, a little over its edges.
QRectF previewTextRect(const QRectF& box, const QFont& font) {
  const double line = QFontMetricsF(font).height();
  const QRectF top(box.left() + 6, box.top() + 3, std::max(box.width() - 12, 0.0), line);
  // With a 14-unit line in a 12-unit box, the top placement would end at 17, past the limit of 11,
  // so the line is centred and sticks out 1 unit above and below.
  if (top.bottom() <= box.bottom() - 1) return top;
  return top.translated(0, box.center().y() - top.center().y());
}

}  // namespace

ScheduleCreate::ScheduleCreate(const ScheduleGeometry& geo, std::function<const Theme&()> theme,
                               std::function<void(const QRectF&)> repaint)
    : geo_(geo), theme_(std::move(theme)), repaint_(std::move(repaint)) {}

void ScheduleCreate::begin(int column, double y, bool byHold) {
  change([&] {
    column_ = column;
    startY_ = y;
    y_ = y;
  });
  // Set outside change() because it does not affect the drawing.
  byHold_ = byHold;
}

void ScheduleCreate::moveTo(double y) {
  if (!column_) return;
  change([&] { y_ = std::clamp(y, 0.0, geo_.contentHeight()); });
}

void ScheduleCreate::cancel() {
  change([&] {
    column_.reset();
    startY_.reset();
    y_.reset();
  });
  byHold_ = false;
}

std::optional<ScheduleCreate::Finished> ScheduleCreate::finish() {
  const auto column = column_;
  const auto startY = startY_;
  const auto y = y_;
  const bool byHold = byHold_;
  // Clears the gesture whatever the outcome, hence the copies taken above.
  cancel();
  if (!column || !startY || !y) return std::nullopt;
  // A hold that stayed still yields a length of 0 with the last field true; a still press without
  // a hold gets the five-minute minimum instead.
  if (byHold && std::abs(*y - *startY) < kHoldStill)
    return Finished{*column, ScheduleGeometry::snap(geo_.yToMinutes(*startY)), 0, true};
  auto [s, e] = span(*startY, *y);
  // Begun at the very end of the window: its last five minutes.
  if (e > kMinutesPerDay) {
    s = kMinutesPerDay - kMinCreateMinutes;
    e = kMinutesPerDay;
  }
  return Finished{*column, s, e - s, false};
}

std::pair<int, int> ScheduleCreate::span(double a, double b) const {
  const int s = ScheduleGeometry::snap(geo_.yToMinutes(std::min(a, b)));
  int e = ScheduleGeometry::snap(geo_.yToMinutes(std::max(a, b)));
  // The ends may come in either order and can snap to the same minute: 600 and 600 become 600 to
  // 605.
  if (e - s < kMinCreateMinutes) e = s + kMinCreateMinutes;
  return {s, e};
}

std::optional<QRectF> ScheduleCreate::box() const {
  if (!column_ || !startY_ || !y_) return std::nullopt;
  const auto [s, e] = span(*startY_, *y_);
  return QRectF(geo_.colLeftX(*column_) + 3, geo_.minutesToY(s),
                std::max(geo_.colWX(*column_) - 10, 0.0),
                std::max(geo_.minutesToY(e - s), kPreviewMinHeight));
}

std::optional<QRectF> ScheduleCreate::dirtyBox() const {
  const auto b = box();
  if (!b) return std::nullopt;
  // The label can stick out of a short box, so its area must be repainted too.
  return b->united(previewTextRect(*b, previewFont(theme_())));
}

// Repaints only where the preview was and is.
void ScheduleCreate::change(const std::function<void()>& change) {
  const auto before = dirtyBox();
  // Calls the parameter, which hides the method of the same name. The box is measured on both
  // sides of it, so drawn state must change only inside this callback.
  change();
  const auto after = dirtyBox();
  if (before == after) return;
  if (before) repaint_(*before);
  if (after) repaint_(*after);
}

void ScheduleCreate::paint(QPainter& p, const QRect& exposed) const {
  const auto b = box();
  if (!b) return;
  const Theme& t = theme_();
  const QFont font = previewFont(t);
  const QRectF text = previewTextRect(*b, font);
  if (!b->united(text).adjusted(-2, -2, 2, 2).intersects(exposed)) return;
  const auto [s, e] = span(*startY_, *y_);
  const DateTime day = geo_.dateOfCol(*column_);
  const QColor primary = t.color(t.colors.primary);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(primary, 0.7), 1));
  p.setBrush(withAlpha(primary, 0.22));
  p.drawRoundedRect(b->adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setFont(font);
  p.setPen(primary);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
             QFontMetricsF(font).elidedText(fmtTimeRange(geo_.dateAt(day, s), geo_.dateAt(day, e)),
                                            Qt::ElideRight, text.width()));
  p.restore();
}

}  // namespace lumenfold
