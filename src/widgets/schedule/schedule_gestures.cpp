// Event drags inside a day's window: moves, chains and resizes, and what a
// tap, a double tap and a secondary click on an event do.
#include <QTimer>
#include <algorithm>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/context_menus/event_menus.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

// Looks the event up by id, so a gesture works from the app's current record and not from the one
// the tile was built with. When the id is no longer known, the tile's own event comes back, so
// callers need no null check.
std::shared_ptr<Event> ScheduleView::liveEvent(const std::shared_ptr<Event>& event) const {
  if (auto live = app_.eventById(event->id)) return live;
  return event;
}

// True means the drag is refused and the hint is already shown, so callers just return. The share
// is checked first: a hard event in a share the user can't edit gives only the view-only hint.
bool ScheduleView::refuseDrag(const Event& event) {
  if (!app_.canEditShare(event.shareId)) {
    viewOnlyHint();
    return true;
  }
  if (event.isHard) {
    hardEventHint();
    return true;
  }
  return false;
}

// Saves where the drag began; applyDrag works from these values plus the total distance, so a
// preview never feeds into the next one. The day is the one whose window holds the start: with a
// window from 04:00, an event at 01:00 belongs to the date before, at minute 1260.
void ScheduleView::beginSpan(DragMode mode, const Event& event) {
  dragMode_ = mode;
  dragId_ = event.id;
  dragDay_ = geo_.logical(event.start);
  dragDy_ = 0;
  dragStartMin_ = geo_.winMinutes(event.start);
  dragDuration_ = event.durationMinutes;
}

// Drops ids the app no longer knows, so that the `count() > 1` tests after it count existing
// events only.
void ScheduleView::pruneSelection() {
  app_.selection().prune([this](const QString& id) { return app_.eventById(id) != nullptr; });
}

// Picks the kind of move in a fixed order: the whole selection if the tile is part of one, then
// the chain if that mode is on, then the bound run, then the single event. An event without a
// duration skips the chain.
void ScheduleView::startMove(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  pruneSelection();
  const SelectionController& selection = app_.selection();
  if (selection.count() > 1 && selection.containsEvent(tileEvent->id)) {
    startMultiMove(tileEvent);
    return;
  }
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  if (settings_.chainDragMode && event->durationMinutes > 0) {
    startChain(event);
    return;
  }
  if (const auto run = editableBoundRun(*event); run.size() >= 2) {
    beginMultiMove(run, *event);
    return;
  }
  beginSpan(DragMode::move, *event);
}

// The grabbed event decides whether the drag starts at all. Other selected events that are hard,
// gone or not editable are left behind without a hint.
void ScheduleView::startMultiMove(const std::shared_ptr<Event>& tileEvent) {
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  QList<std::shared_ptr<Event>> moving;
  for (const QString& id : app_.selection().ids()) {
    const auto e = app_.eventById(id);
    if (e && !e->isHard && app_.canEditShare(e->shareId)) moving.append(e);
  }
  if (moving.isEmpty()) return;
  beginMultiMove(moving, *event);
}

// Keeps every start as an absolute time, since the events may lie on different days, and one shift
// range for all of them, so their spacing survives the drag.
void ScheduleView::beginMultiMove(const QList<std::shared_ptr<Event>>& events,
                                  const Event& event) {
  multiStarts_.clear();
  for (const auto& e : events) multiStarts_.insert(e->id, e->start);
  std::tie(multiMinShift_, multiMaxShift_) = multiEnvelope(events);
  beginSpan(DragMode::multiMove, event);
}

void ScheduleView::startChain(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  auto head = liveEvent(tileEvent);
  if (refuseDrag(*head)) return;
  // Grabbing any event of a bound run drags from the run's first event, which then becomes the
  // drag's id and start minute.
  if (head->batchId) {
    const auto run = boundRunContaining(app_.eventsInBatch(*head->batchId), head->id);
    if (run.size() >= 2 && app_.canEditShare(run.first()->shareId)) head = run.first();
  }
  beginSpan(DragMode::chain, *head);
  // The chain and its context are taken once here; every later step lays out the followers from
  // this snapshot.
  chain_ = chainWithoutGhosts(head);
  snapshotChainContext();
}

void ScheduleView::startResize(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resize, *event);
}

void ScheduleView::startResizeTop(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resizeTop, *event);
}

// Unlike startChain, this keeps the grabbed event as the one resized, even inside a bound run.
void ScheduleView::startResizeChain(const std::shared_ptr<Event>& tileEvent) {
  if (blockSingleFinger()) return;
  const auto event = liveEvent(tileEvent);
  if (refuseDrag(*event)) return;
  beginSpan(DragMode::resizeChain, *event);
  chain_ = chainWithoutGhosts(event);
  snapshotChainContext();
}

void ScheduleView::updateDrag(double dy) {
  if (!dragMode_ || dragId_.isEmpty()) return;
  // `dy` is the step since the last call. The sum stays in unsnapped pixels, so steps too small to
  // snap alone still add up.
  dragDy_ += dy;
  applyDrag();
}

// Rebuilds the whole preview from the values saved at the start; no event is changed until
// endDrag.
void ScheduleView::applyDrag() {
  if (!dragMode_ || dragId_.isEmpty()) return;
  // At 80 px per hour, 40 px are 30 minutes before snapping.
  const int shift = snapDelta(geo_.yToMinutes(dragDy_));
  const int s = dragStartMin_;
  const int d = dragDuration_;
  QHash<QString, int> startMinutes;
  QHash<QString, int> durations;
  // Reads `chain_.first()`, so a case must return on an empty chain before calling it. The old
  // head end goes in beside the new one.
  const auto chainLayout = [&](int newHeadEnd, int newHeadStart, int oldHeadEnd) {
    const ChainContext& c = chainContext_;
    return expandChainComposites(layoutChainFollowers(chain_.first()->id, newHeadEnd, newHeadStart,
                                                      oldHeadEnd, c.followers, c.hardSpans,
                                                      settings_.chainMinGap, c.dependents,
                                                      c.prereqs));
  };
  switch (*dragMode_) {
    case DragMode::move: {
      const int c = s + shift;
      const int m = magnetSpanToNow(dragDay_, c, d);
      tickNowMagnet(m != c);
      // Clamped after the magnet, so the magnet can't pull the start past minute 1435.
      startMinutes.insert(dragId_, std::clamp(m, minMoveStart(d), kMinutesPerDay - 5));
      break;
    }
    case DragMode::multiMove: {
      // One clamped shift serves all events: with a limit of 60, a drag of 90 moves each by 60.
      // This case publishes its own preview and returns, because its starts are already times and
      // not minutes of `dragDay_`.
      const int k = std::clamp(shift, multiMinShift_, multiMaxShift_);
      QHash<QString, DateTime> starts;
      for (auto it = multiStarts_.cbegin(); it != multiStarts_.cend(); ++it)
        starts.insert(it.key(), it.value() + std::chrono::minutes(k));
      dragging_ = true;
      app_.dragPreview().set(DragPreview{starts, {}});
      return;
    }
    case DragMode::chain: {
      if (chain_.isEmpty()) return;
      const int h = geo_.winMinutes(chain_.first()->start);
      // A head at 600 with a span of 90, shifted by 15, starts at 615; the followers are then laid
      // out for an end of 705 instead of 690.
      const int n = std::clamp(h + shift, 0, kMinutesPerDay - 5);
      const int span = chainContext_.headSpan;
      startMinutes.insert(chain_.first()->id, n);
      for (const MemberOffset& member : chainContext_.headMembers)
        startMinutes.insert(member.id, n + member.offset);
      for (const ChainStart& entry : chainLayout(n + span, n, h + span))
        startMinutes.insert(entry.id, entry.start);
      break;
    }
    case DragMode::resize: {
      // An event starting in the window's last five minutes has no length
      // that keeps both bounds; such a drag shows and commits nothing.
      if (s > kMinutesPerDay - 5) return;
      // The magnet acts on the moving end, not on the length. From 600 with 60 minutes, a shift of
      // 15 gives an end of 675 and a length of 75.
      const int e = s + d + shift;
      const int m = magnetEdgeToNow(dragDay_, e);
      tickNowMagnet(m != e);
      durations.insert(dragId_, std::clamp(m - s, 5, kMinutesPerDay - s));
      break;
    }
    case DragMode::resizeTop: {
      const int t = s + shift;
      const int m = magnetEdgeToNow(dragDay_, t);
      tickNowMagnet(m != t);
      // The end stays put and at least 5 minutes remain: 600 with 60 minutes, dragged up by 30,
      // becomes 570 with 90. The inner max keeps the upper bound from falling below 0, which
      // std::clamp does not allow.
      const int start = std::clamp(m, 0, std::max(0, s + d - 5));
      startMinutes.insert(dragId_, start);
      durations.insert(dragId_, s + d - start);
      break;
    }
    case DragMode::resizeChain: {
      if (chain_.isEmpty() || s > kMinutesPerDay - 5) return;
      const int duration = std::clamp(d + shift, 5, kMinutesPerDay - s);
      const int end = s + chainContext_.headSpan;
      // The head keeps its start, and its other members move by the change in length: growing from
      // 60 to 75 minutes pushes each one 15 later.
      for (const MemberOffset& member : chainContext_.headMembers)
        startMinutes.insert(member.id, s + member.offset + duration - d);
      for (const ChainStart& entry : chainLayout(end + duration - d, s, end))
        startMinutes.insert(entry.id, entry.start);
      durations.insert(chain_.first()->id, duration);
      break;
    }
  }
  dragging_ = true;
  DragPreview preview;
  for (auto it = startMinutes.cbegin(); it != startMinutes.cend(); ++it)
    preview.starts.insert(it.key(), geo_.dateAt(dragDay_, it.value()));
  preview.durations = durations;
  app_.dragPreview().set(std::move(preview));
}

// Commits the preview as it stands. The command reads it, so it must run before the preview is
// emptied. Without a preview nothing is committed and only the drag state is reset.
void ScheduleView::endDrag() {
  if (const auto& preview = app_.dragPreview().value(); preview && dragMode_) {
    runCommand(app_, cmd::dragEvents,
               {.flag = *dragMode_ == DragMode::resizeTop,
                .starts = preview->starts,
                .durations = preview->durations});
    app_.dragPreview().set(std::nullopt);
  }
  clearDrag();
}

// A second finger: the drag ends without touching any record.
void ScheduleView::dropDrag() {
  if (!dragMode_) return;
  app_.dragPreview().set(std::nullopt);
  clearDrag();
}

// Resetting the mode turns later updateDrag calls into no-ops. The preview is not touched here;
// endDrag and dropDrag empty it themselves.
void ScheduleView::clearDrag() {
  dragMode_.reset();
  dragId_.clear();
  chain_.clear();
  chainContext_.hardSpans.clear();
  multiStarts_.clear();
  dragDy_ = 0;
  magnetOn_ = false;
  dragging_ = false;
}

void ScheduleView::onEventTap(const std::shared_ptr<Event>& event,
                              Qt::KeyboardModifiers modifiers) {
  SelectionController& selection = app_.selection();
  // Tested before Shift, so Ctrl and Shift together toggle.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
    selection.toggle(SelectionKind::Event, event->id);
    return;
  }
  if (modifiers & Qt::ShiftModifier) {
    // The range runs over the events of the tapped event's own day, in the order the app lists
    // them.
    QStringList ids;
    for (const auto& e : app_.eventsInWindow(geo_.logical(event->start), config_.dayStartMinutes))
      ids.append(e->id);
    selection.rangeTo(SelectionKind::Event, event->id, ids);
    return;
  }
  // A plain tap inside a multiple selection narrows it to this event and does not open the editor.
  if (selection.count() > 1 && selection.containsEvent(event->id)) {
    selection.replace(SelectionKind::Event, {event->id});
    return;
  }
  emit editEventRequested(event);
}

// An empty function means a double tap does nothing here. The lambda keeps the id, not the event,
// so it acts on whatever record has that id when it runs.
std::function<void()> ScheduleView::doubleTapLock(const std::shared_ptr<Event>& event) {
  if (!config_.touch || app_.eventIsSynced(*event) || !app_.canEditShare(event->shareId))
    return {};
  return [this, id = event->id] {
    selectionClick();
    app_.toggleHard(id);
  };
}

void ScheduleView::onEventSecondary(const std::shared_ptr<Event>& event, QPoint global) {
  // Pruned first, so the group menu appears only when more than one selected event still exists.
  pruneSelection();
  const SelectionController& selection = app_.selection();
  if (selection.count() > 1 && selection.containsEvent(event->id)) {
    QList<std::shared_ptr<Event>> events;
    for (const QString& id : selection.ids())
      if (auto e = app_.eventById(id)) events.append(e);
    showEventMultiMenu(this, app_, events, global);
    return;
  }
  showEventBlockMenu(this, app_, liveEvent(event), global);
}

}  // namespace lumenfold
