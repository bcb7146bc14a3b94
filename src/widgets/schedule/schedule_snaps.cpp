// Snapping, the now magnet, grabs and hints: shared by the in-grid drags
// and the drops.
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

// Turns pointer positions and minute offsets into the values drags and drops work with:
// five-minute steps, limits on how far events may move, and a pull towards the current time.
// Minutes count within a day's window, as geo_.winMinutes() gives them. Global points pass through
// viewportLocal(), which can refuse them, so callers have to handle an empty result. The remaining
// methods tell which events a drag involves and show why one can't be moved.
constexpr std::chrono::milliseconds kHintDuration{2000};

void replaceSnackBar(QWidget* context, const QString& text) {
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context);
  if (!messenger) return;
  messenger->clear();
  messenger->showSnackBar(text, kHintDuration);
}

}  // namespace

// Snaps the distance, not the resulting time: an event at 9:03 dragged by 12 minutes moves 10, to
// 9:13. Halves round away from zero, so 7.5 gives 10 and -7.5 gives -10.
int ScheduleView::snapDelta(double minutes) {
  return static_cast<int>(std::round(minutes / 5)) * 5;
}

// An event may start before the window as long as 5 minutes of it stay inside: 30 minutes can
// start at -25.
int ScheduleView::minMoveStart(int duration) { return duration <= 5 ? 0 : 5 - duration; }

// The range of shifts that suits all events at once. A 30-minute event at 60 allows -85 to 1375
// and a 60-minute one at 1380 allows -1435 to 55, so together they allow -85 to 55. An empty list
// allows a full day either way.
std::pair<int, int> ScheduleView::multiEnvelope(
    const QList<std::shared_ptr<Event>>& events) const {
  int lowest = -kMinutesPerDay;
  int highest = kMinutesPerDay;
  for (const auto& e : events) {
    const int c = geo_.winMinutes(e->start);
    lowest = std::max(lowest, minMoveStart(e->durationMinutes) - c);
    highest = std::min(highest, kMinutesPerDay - 5 - c);
  }
  // Limits that contradict each other collapse to the lower one, so the pair stays ordered.
  return {lowest, std::max(highest, lowest)};
}

// 7 px but at most 10 minutes: 7 minutes at 60 px an hour, 10 at 30.
double ScheduleView::nowSnapTol() const { return std::min(geo_.yToMinutes(7), 10.0); }

// 20 px but at least 15 minutes, so the zone keeps a useful length when hours are tall.
double ScheduleView::originSnapTol() const { return std::max(geo_.yToMinutes(20), 15.0); }

std::optional<int> ScheduleView::nowWinFor(DateTime day) const {
  const DateTime now = Clock::now();
  if (!sameDay(day, geo_.logical(now))) return std::nullopt;
  return geo_.winMinutes(now);
}

int ScheduleView::magnetEdgeToNow(DateTime day, int minute) const {
  const auto now = nowWinFor(day);
  return now && std::abs(minute - *now) <= nowSnapTol() ? *now : minute;
}

// Pulls whichever end is nearer to now, and the event's end on a tie. With now at 600 and a
// tolerance of 7, 27 minutes from 570 end at 597, so the start becomes 573.
int ScheduleView::magnetSpanToNow(DateTime day, int start, int duration) const {
  const auto now = nowWinFor(day);
  if (!now) return start;
  const double tol = nowSnapTol();
  const int ds = std::abs(start - *now);
  const int de = std::abs(start + duration - *now);
  if (de <= tol && de <= ds) return *now - duration;
  if (ds <= tol) return *now;
  return start;
}

void ScheduleView::tickNowMagnet(bool on) {
  // Clicks only on the change from off to on. A call with false is needed before it can click
  // again.
  if (on && !magnetOn_ && config_.touch) selectionClick();
  magnetOn_ = on;
}

void ScheduleView::recordGrab(const Event& event, QPoint global) {
  const auto local = viewportLocal(global);
  if (!local) {
    grab_.reset();
    return;
  }
  const int column = geo_.colFromDx(local->x());
  const int days = CalendarDay::of(geo_.logical(event.start).toLocal())
                       .daysUntil(CalendarDay::of(geo_.dateOfCol(column).toLocal()));
  // Minutes from the event's start to the grabbed point. The day difference matters when the part
  // in the next column is grabbed: minute 30 there, for a start at 1380, is 30 + 1440 - 1380 = 90.
  grab_ = Grab{event.id, geo_.yToMinutes(local->y() + scrollOffset()) + kMinutesPerDay * days -
                             geo_.winMinutes(event.start)};
}

int ScheduleView::dragExtraCount(const Event& event) const {
  const SelectionController& selection = app_.selection();
  if (selection.count() > 1 && selection.containsEvent(event.id)) return selection.count() - 1;
  return 0;
}

// Members the user can't edit are left out, so the result may have gaps.
QList<std::shared_ptr<Event>> ScheduleView::editableBoundRun(const Event& event) const {
  QList<std::shared_ptr<Event>> run;
  if (!event.batchId) return run;
  for (const auto& member : boundRunContaining(app_.eventsInBatch(*event.batchId), event.id))
    if (app_.canEditShare(member->shareId)) run.append(member);
  return run;
}

bool ScheduleView::ghostPassThrough(const Event& event) const {
  return app_.isGhosted(event) && (event.isHard || !app_.canEditShare(event.shareId));
}

void ScheduleView::hardEventHint() {
  replaceSnackBar(this, config_.touch
                            ? QStringLiteral("Hard event — double-tap it to make it soft first.")
                            : QStringLiteral("Hard event — tap its lock to make it soft first."));
}

void ScheduleView::viewOnlyHint() {
  replaceSnackBar(this, QStringLiteral("Shared event — you're a viewer. Only the organizer (or an "
                                       "editor) can move it."));
}

// A point outside a visible viewport still gets a result, with coordinates beyond its bounds.
std::optional<QPointF> ScheduleView::viewportLocal(QPoint global) const {
  const QWidget* viewport = scroll_->viewport();
  if (!viewport->isVisible() || viewport->size().isEmpty()) return std::nullopt;
  return QPointF(viewport->mapFromGlobal(global));
}

std::optional<QPointF> ScheduleView::contentLocal(QPoint global) const {
  auto local = viewportLocal(global);
  // Adds the vertical scroll only; the horizontal pan is not part of the result.
  if (local) local->ry() += scrollOffset();
  return local;
}

double ScheduleView::scrollOffset() const { return scroll_->verticalScrollBar()->value(); }

}  // namespace lumenfold
