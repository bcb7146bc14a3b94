/*
 * Paints how much of a running event has passed and lets the user drag the bar sideways to change
 * its length. A press only notes the position; the first move past the slop starts a drag, each
 * snapped step is published to the model as a preview, and the release stores the result. Escape,
 * lost focus, hiding and a lost release cancel instead. The pointer state and the proposed length
 * are cleared separately, so each way out of a drag has to deal with both.
 */
#include "pages/active/event_progress.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kSnapMinutes = 5;
constexpr int kMinScaleMinutes = 30;
// A press becomes a drag once the pointer has moved this far sideways.
constexpr double kDragSlop = 1;
const QString kJoin = QStringLiteral(" · ");

// Cuts towards zero, so 90 seconds give 1 and both 30 and -30 seconds give 0. A gap or overlap of
// less than a minute therefore counts as none.
int wholeMinutes(Duration d) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(d).count());
}

// A desktop has no haptic engine; the hook stays so the drag steps read as
// the touch build's do.
void selectionClickFeedback() {}

}  // namespace

int progressDragDuration(int elapsedMinutes, int maxMinutes, int startMinutes, double barWidth,
                         double dragDx) {
  // A NaN width fails both tests, so it never reaches the rounding.
  if (!std::isfinite(barWidth) || !(barWidth > 0)) return startMinutes;
  // On a bar 300 wide, a drag of 50 turns 60 minutes into 60 + 50 / 300 * 60 = 70. A 10-minute
  // event uses the 30-minute scale and gets 10 + 5 = 15, so short events do not need very long
  // drags.
  const double raw = startMinutes + dragDx / barWidth * std::max(startMinutes, kMinScaleMinutes);
  if (!std::isfinite(raw)) return startMinutes;
  const double snapped = std::round(raw / kSnapMinutes) * kSnapMinutes;
  // The outer min keeps the lower bound from passing the upper one, which std::clamp requires: 50
  // minutes spent with at most 40 allowed gives 40. The bounds are applied after snapping, so the
  // result may be off the 5-minute grid, such as 42 when 42 minutes are spent.
  const int lower = std::min(std::max(elapsedMinutes, kSnapMinutes), maxMinutes);
  // Clamped before the conversion, so a far drag cannot overflow an int.
  return static_cast<int>(std::clamp(snapped, double(lower), double(maxMinutes)));
}

std::shared_ptr<Event> nextEventAfter(const Event& event,
                                      const QList<std::shared_ptr<Event>>& candidates) {
  std::shared_ptr<Event> next;
  for (const auto& candidate : candidates) {
    // Events that start at the same moment as this one are left out too, not just the event
    // itself. The result is null when nothing starts later.
    if (candidate->id == event.id || !candidate->start.isAfter(event.start)) continue;
    if (!next || candidate->start.isBefore(next->start)) next = candidate;
  }
  return next;
}

QString gapToNextLabel(int gapMinutes, const QString& nextName) {
  if (gapMinutes > 0)
    return fmtDurationShort(std::chrono::minutes(gapMinutes)) + QStringLiteral(" before ") + nextName;
  if (gapMinutes == 0) return QStringLiteral("ends as ") + nextName + QStringLiteral(" starts");
  return QStringLiteral("overlaps ") + nextName + QStringLiteral(" by ") +
         fmtDurationShort(std::chrono::minutes(-gapMinutes));
}

// --- DraggableProgress

DraggableProgress::DraggableProgress(std::shared_ptr<Event> event, DateTime now, QWidget* parent)
    : ThemedView(parent), event_(std::move(event)), now_(now) {
  setObjectName(QStringLiteral("eventProgress"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// A bar destroyed in mid-drag takes its preview off the model, or the planner would go on showing
// the proposed length.
DraggableProgress::~DraggableProgress() {
  releaseDrag();
  publish(nullptr, std::nullopt);
}

void DraggableProgress::setNow(DateTime now) {
  if (now == now_) return;
  now_ = now;
  QWidget::update();
}

// The event must not be null, as the other methods read it unchecked. The cursor is set again
// because the new event may differ in whether it can be edited; a proposed length is left alone.
void DraggableProgress::setEvent(std::shared_ptr<Event> event) {
  event_ = std::move(event);
  syncCursor();
  QWidget::update();
}

AppState* DraggableProgress::model() const { return AppScope::maybeOf(this); }

// Decides whether a press can start a drag. Without a model in scope the answer is no.
bool DraggableProgress::editable() const {
  AppState* app = model();
  return app && !event_->isHard && !app->eventIsSynced(*event_) &&
         (!event_->shareId || app->canEditShare(event_->shareId));
}

int DraggableProgress::shownMinutes() const {
  return dragMinutes_.value_or(event_->durationMinutes);
}

// With 45 minutes gone, a 60-minute event gives 0.75, and dragging it to 90 gives 0.5. A length of
// zero returns early to avoid the division, and times before the start or past the end are
// clamped.
double DraggableProgress::progress() const {
  const int minutes = shownMinutes();
  if (minutes == 0) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now_ - event_->start);
  return std::clamp(double(seconds.count()) / (minutes * 60.0), 0.0, 1.0);
}

// While a length is proposed the line reads like "20m left · 60m total · 15m before Lunch". The
// last part is missing when no later event was found.
QString DraggableProgress::label() const {
  const int minutes = shownMinutes();
  const DateTime end = event_->start + std::chrono::minutes(minutes);
  const QString left = fmtDurationShort(end - now_) + QStringLiteral(" left");
  if (!dragMinutes_) return left;
  QString text = left + kJoin + QString::number(minutes) + QStringLiteral("m total");
  if (gapText_) text += kJoin + *gapText_;
  return text;
}

QSize DraggableProgress::sizeHint() const {
  const Theme& t = theme();
  const int line = int(std::ceil(t.textScaler.scale(t.text.bodyMedium.lineHeight)));
  return {240, kBarGap + kBarHeight + kBarGap + line};
}

// The width may shrink to nothing because the label is elided; the height is fixed by the bar and
// one line of text.
QSize DraggableProgress::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRectF DraggableProgress::barRect() const {
  return QRectF(0, kBarGap, width(), kBarHeight);
}

bool DraggableProgress::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
      syncCursor();
      break;
    case QEvent::ShortcutOverride:
      // Escape belongs to the drag, not to a shortcut.
      if (dragging_ && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which
        // keyPressEvent() turns into a cancel.
        e->accept();
        return true;
      }
      break;
    case QEvent::FocusOut:
    case QEvent::WindowDeactivate:
      if (dragging_) dragCancel();
      releaseDrag();
      break;
    default:
      break;
  }
  return ThemedView::event(e);
}

void DraggableProgress::syncCursor() {
  const bool on = editable();
  if (on)
    setCursor(Qt::SizeHorCursor);
  else
    unsetCursor();
  // A click takes the focus, so Escape reaches a drag, as on the schedule.
  setFocusPolicy(on ? Qt::ClickFocus : Qt::NoFocus);
}

void DraggableProgress::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = barRect();
  QPainterPath track;
  track.addRoundedRect(bar, tokens::kRadiusXs, tokens::kRadiusXs);
  p.fillPath(track, t.color(t.colors.surfaceContainerHighest));
  const double filled = bar.width() * progress();
  if (filled > 0) {
    p.save();
    // A fill narrower than the corners would stick out of the track's rounded end without the
    // clip.
    p.setClipPath(track);
    QPainterPath fill;
    fill.addRoundedRect(QRectF(bar.left(), bar.top(), filled, bar.height()), tokens::kRadiusXs,
                        tokens::kRadiusXs);
    p.fillPath(fill, t.color(t.colors.primary));
    p.restore();
  }
  const QFont font = t.font(t.text.bodyMedium);
  p.setFont(font);
  p.setPen(t.color(t.colors.onSurfaceVariant));
  const QRectF line(0, bar.bottom() + kBarGap, width(),
                    std::ceil(t.textScaler.scale(t.text.bodyMedium.lineHeight)));
  const QString text = QFontMetricsF(font).elidedText(label(), Qt::ElideRight, line.width());
  p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void DraggableProgress::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !editable()) return e->ignore();
  pressX_ = e->position().x();
  e->accept();
}

void DraggableProgress::mouseMoveEvent(QMouseEvent* e) {
  if (!pressX_) return e->ignore();
  AppState* app = model();
  // The release went elsewhere: the drag is lost, not finished.
  if (!(e->buttons() & Qt::LeftButton) || !app) {
    if (dragging_) dragCancel();
    releaseDrag();
    return;
  }
  const double x = e->position().x();
  if (!dragging_) {
    if (std::abs(x - *pressX_) < kDragSlop) return;
    dragging_ = true;
    // Starts from the press, not from the current position, so the distance spent on the slop
    // counts towards the drag.
    lastX_ = *pressX_;
    dragStart();
  }
  const double dx = x - lastX_;
  lastX_ = x;
  dragUpdate(*app, dx, barRect().width());
}

void DraggableProgress::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressX_ || e->button() != Qt::LeftButton) return e->ignore();
  // Read before releaseDrag() clears it.
  const bool wasDragging = dragging_;
  releaseDrag();
  // Last: the stored change may rebuild the panel and this bar with it.
  if (AppState* app = model(); wasDragging && app) dragEnd(*app);
}

void DraggableProgress::keyPressEvent(QKeyEvent* e) {
  if (dragging_ && e->key() == Qt::Key_Escape) {
    dragCancel();
    releaseDrag();
    return;
  }
  ThemedView::keyPressEvent(e);
}

void DraggableProgress::hideEvent(QHideEvent* e) {
  if (dragging_) dragCancel();
  releaseDrag();
  ThemedView::hideEvent(e);
}

// Forgets the pointer but not the proposed length. Callers test dragging_ and call dragCancel()
// before this, since the flag is gone afterwards.
void DraggableProgress::releaseDrag() {
  dragging_ = false;
  pressX_.reset();
}

void DraggableProgress::dragStart() {
  // Held fixed for the whole drag, because setEvent() may hand over an event whose length already
  // includes the preview.
  startMinutes_ = event_->durationMinutes;
  dragDx_ = 0;
  gapCandidates_.reset();
}

void DraggableProgress::dragUpdate(AppState& state, double dx, double barWidth) {
  // Moves are summed and measured from the starting length, so small ones are not lost to
  // snapping.
  dragDx_ += dx;
  const int elapsed = wholeMinutes(now_ - event_->start);
  // Minutes from the start of the event's logical day, 0..1439.
  int fromDayStart = (minutesOfDay(event_->start.toLocal()) - state.dayStartMinutes()) % kMinutesPerDay;
  // The remainder keeps the sign in C++. With a day starting at 04:00, an event at 01:00 gives 60
  // - 240 = -180, then 1260, which leaves it at most 180 minutes.
  if (fromDayStart < 0) fromDayStart += kMinutesPerDay;
  const int value = progressDragDuration(elapsed, kMinutesPerDay - fromDayStart, startMinutes_,
                                         barWidth, dragDx_);
  if (value == dragMinutes_.value_or(startMinutes_)) return;
  if (dragMinutes_) selectionClickFeedback();
  dragMinutes_ = value;
  // Looked up once per step, not on every frame.
  gapText_ = gapLabel(state, *event_, event_->start + std::chrono::minutes(value));
  QWidget::update();
  publish(&state, value);
}

void DraggableProgress::dragEnd(AppState& state) {
  const std::optional<int> value = dragMinutes_;
  dragMinutes_.reset();
  gapText_.reset();
  QWidget::update();
  publish(nullptr, std::nullopt);
  // A drag that returned to its starting length stores nothing. The id is copied because the call
  // may replace the event and this bar, so no member may be used after it.
  if (value && *value != startMinutes_) state.setEventDuration(QString(event_->id), *value);
}

void DraggableProgress::dragCancel() {
  dragMinutes_.reset();
  gapText_.reset();
  QWidget::update();
  publish(nullptr, std::nullopt);
}

// Without minutes this clears the preview on the model it was last sent to, which works even when
// the bar has left its scope. With minutes, state must not be null.
void DraggableProgress::publish(AppState* state, std::optional<int> minutes) {
  if (!minutes) {
    if (publishedTo_) publishedTo_->dragPreview().set(std::nullopt);
    publishedTo_ = nullptr;
    return;
  }
  // Never shorter than the time spent plus a minute, so the event keeps
  // running on the panel while it is dragged.
  const int previewed = std::max(wholeMinutes(now_ - event_->start) + 1, *minutes);
  // With 42 minutes spent and 42 proposed, the planner is shown 43, while dragMinutes_ keeps the
  // 42 that will be stored.
  publishedTo_ = state;
  state->dragPreview().set(DragPreview{{}, {{event_->id, previewed}}});
}

std::optional<QString> DraggableProgress::gapLabel(AppState& state, const Event& event,
                                                   DateTime end) {
  if (!gapCandidates_) {
    const DateTime day = dateOnly(event.start);
    QList<std::shared_ptr<Event>> candidates;
    // The following day is read as well, so a late event still finds what comes after midnight.
    for (const DateTime d : {day, DateTime::local(day.year(), day.month(), day.day() + 1)})
      for (const auto& e : state.eventsOn(d))
        if (!state.isGhosted(*e)) candidates << e;
    gapCandidates_ = std::move(candidates);
  }
  const std::shared_ptr<Event> next = nextEventAfter(event, *gapCandidates_);
  if (!next) return std::nullopt;
  // Measured from the proposed end: with the next event at 15:00, an end at 14:45 gives 15 and an
  // end at 15:10 gives -10, an overlap.
  return gapToNextLabel(wholeMinutes(next->start - end), next->name);
}

}  // namespace lumenfold
