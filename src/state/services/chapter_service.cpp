/*
 * Edits chapters and answers queries about them over the chapter and task stores. An edit
 * typically checks canEdit, returns early if nothing would change, then alters the record and
 * passes it to the tracker, so a call without effect leaves no trace there. Spans run from a first
 * to a last day, both included, and orderedSpan puts them in order before they are stored or
 * queried. The chapter queries go through visibleBySpan, which applies calendar visibility and the
 * common sort order.
 */
#include "state/services/chapter_service.h"

#include <algorithm>

#include "models/chapter.h"
#include "models/task.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/chapter_store.h"
#include "state/stores/task_store.h"
#include "util/dates.h"

namespace lumenfold {

namespace {

// Earlier start first, then earlier end, then name. Chapters equal in all three compare as equal,
// which is why the caller uses a stable sort.
bool bySpan(const ChapterService::ChapterPtr& a, const ChapterService::ChapterPtr& b) {
  if (a->startDate != b->startDate) return a->startDate < b->startDate;
  if (a->endDate != b->endDate) return a->endDate < b->endDate;
  return a->name < b->name;
}

}  // namespace

ChapterService::ChapterService(MutationTracker& tracker, ChapterStore& chapters, TaskStore& tasks,
                               std::function<QString()> currentUid, IdCheck canEditShare,
                               IdCheck calendarVisible)
    : tracker_(tracker),
      chapters_(chapters),
      tasks_(tasks),
      currentUid_(std::move(currentUid)),
      canEditShare_(std::move(canEditShare)),
      calendarVisible_(std::move(calendarVisible)) {}

// Callers may give the days in either order: 9 March and 5 March come back as 5 March to 9 March.
// Both go through dateOnly before they are compared.
std::pair<DateTime, DateTime> ChapterService::orderedSpan(DateTime a, DateTime b) {
  DateTime start = dateOnly(a);
  DateTime end = dateOnly(b);
  if (start > end) std::swap(start, end);
  return {start, end};
}

// The new chapter belongs to the current user and is given no share or calendar, so there is no
// share to check. It is added to the store before the tracker hears of it.
ChapterService::ChapterPtr ChapterService::addChapter(const QString& name, DateTime startDate,
                                                      DateTime endDate, const QString& note,
                                                      const QStringList& labelIds,
                                                      const std::optional<QString>& modeId) {
  const auto [start, end] = orderedSpan(startDate, endDate);
  auto chapter = std::make_shared<Chapter>(Chapter::Args{.id = MutationTracker::newId(),
                                                         .name = name,
                                                         .note = note,
                                                         .startDate = start,
                                                         .endDate = end,
                                                         .modeId = modeId,
                                                         .labelIds = QStringList(labelIds),
                                                         .sync = {.ownerId = currentUid_()}});
  chapters_.add(chapter);
  tracker_.touch({chapter});
  return chapter;
}

void ChapterService::renameChapter(const ChapterPtr& chapter, const QString& name) {
  if (!canEdit(chapter->shareId) || chapter->name == name) return;
  chapter->name = name;
  tracker_.touch({chapter});
}

void ChapterService::setChapterNote(const ChapterPtr& chapter, const QString& note) {
  if (!canEdit(chapter->shareId) || chapter->note == note) return;
  chapter->note = note;
  tracker_.touch({chapter});
}

// The no-change test comes after ordering, so passing the present span with its days swapped does
// nothing.
void ChapterService::setChapterDates(const ChapterPtr& chapter, DateTime oneDay,
                                     DateTime otherDay) {
  if (!canEdit(chapter->shareId)) return;
  const auto [start, end] = orderedSpan(oneDay, otherDay);
  if (chapter->startDate == start && chapter->endDate == end) return;
  chapter->startDate = start;
  chapter->endDate = end;
  tracker_.touch({chapter});
}

// An unknown id is ignored. Tasks filed under the chapter are kept and only lose their chapterId,
// so no live task points at a deleted chapter.
void ChapterService::deleteChapter(const QString& id) {
  const auto chapter = chapters_.byId(id);
  if (!chapter || !canEdit(chapter->shareId)) return;
  TouchList changed;
  for (const auto& t : tasks_.live()) {
    if (t->chapterId == id) {
      t->chapterId.reset();
      changed.push_back(t);
    }
  }
  chapters_.softDelete(*chapter);
  // The chapter and the tasks it released go to the tracker in a single call, chapter first.
  changed.insert(changed.begin(), chapter);
  tracker_.touch(changed);
}

// Keeps impliedGoalIds a subset of goalIds: an implied goal is in both lists, an explicit one in
// goalIds alone.
void ChapterService::addGoalToChapter(const ChapterPtr& chapter, const QString& goalId,
                                      bool implied) {
  if (!canEdit(chapter->shareId)) return;
  if (chapter->goalIds.contains(goalId)) {
    // An implied add never demotes an explicit goal.
    if (implied || !chapter->impliedGoalIds.removeAll(goalId)) return;
  } else {
    chapter->goalIds.append(goalId);
    if (implied) chapter->impliedGoalIds.append(goalId);
  }
  tracker_.touch({chapter});
}

void ChapterService::removeGoalFromChapter(const ChapterPtr& chapter, const QString& goalId) {
  if (!canEdit(chapter->shareId) || !chapter->goalIds.removeOne(goalId)) return;
  // Must follow the removal from goalIds, or the goal would linger as implied in a chapter that no
  // longer has it.
  chapter->impliedGoalIds.removeAll(goalId);
  tracker_.touch({chapter});
}

// The right to edit is judged by the task's share, not the chapter's, because only the task
// changes. A task holds one chapterId, so filing it again moves it.
void ChapterService::setTaskChapter(const TaskPtr& task, const ChapterPtr& chapter) {
  if (!canEdit(task->shareId) || task->chapterId == chapter->id) return;
  task->chapterId = chapter->id;
  tracker_.touch({task});
}

void ChapterService::clearTaskChapter(const TaskPtr& task) {
  if (!canEdit(task->shareId) || !task->chapterId) return;
  task->chapterId.reset();
  tracker_.touch({task});
}

// Passing none takes the chapter out of its share. Tasks filed under it keep their own shareId.
void ChapterService::assignChapterToShare(const ChapterPtr& chapter,
                                          const std::optional<QString>& shareId) {
  if (chapter->shareId == shareId) return;
  chapter->shareId = shareId;
  tracker_.touch({chapter});
}

void ChapterService::purgeShare(const QString& shareId) {
  bool removed = false;
  for (const auto& chapter : chapters_.allRecords()) {
    // hardRemove has to stand first: with the operands swapped, the short circuit would skip every
    // removal after the first success.
    if (chapter->shareId == shareId) removed = chapters_.hardRemove(*chapter) || removed;
  }
  if (removed) tracker_.touch();
}

// Lists top-level tasks only; a subtask is left out even if it carries this chapterId itself.
// Archived tasks and those of hidden calendars are left out too.
ChapterService::TaskList ChapterService::tasksForChapter(const Chapter& chapter) const {
  TaskList out;
  for (const auto& t : tasks_.live()) {
    if (!t->parentId && t->chapterId == chapter.id && !t->archived &&
        calendarVisible_(t->calendarId)) {
      out.push_back(t);
    }
  }
  // Open tasks come before completed ones, then names in QString order, where capitals sort before
  // small letters, so Zoo precedes apple. The id settles equal names, since std::sort does not
  // keep their order.
  std::sort(out.begin(), out.end(), [](const TaskPtr& a, const TaskPtr& b) {
    if (a->isCompleted != b->isCompleted) return !a->isCompleted;
    if (a->name != b->name) return a->name < b->name;
    return a->id < b->id;
  });
  return out;
}

ChapterService::ChapterList ChapterService::visibleBySpan(
    const std::function<bool(const Chapter&)>& keep) const {
  ChapterList out;
  for (const auto& c : chapters_.live()) {
    if (calendarVisible_(c->calendarId) && keep(*c)) out.push_back(c);
  }
  std::stable_sort(out.begin(), out.end(), bySpan);
  return out;
}

// When several chapters cover the day, the one that starts first wins, and on equal starts the one
// that ends first: on 3 May, 1 to 5 May is chosen over 1 to 10 May. Null if none covers it.
ChapterService::ChapterPtr ChapterService::chapterContaining(DateTime day) const {
  const ChapterList on = chaptersOn(day);
  return on.empty() ? nullptr : on.front();
}

ChapterService::ChapterList ChapterService::chaptersChronological() const {
  return visibleBySpan([](const Chapter&) { return true; });
}

ChapterService::ChapterList ChapterService::chaptersIntersecting(DateTime oneDay,
                                                                 DateTime otherDay) const {
  const auto [start, end] = orderedSpan(oneDay, otherDay);
  const CalendarDay first = CalendarDay::of(start);
  const CalendarDay last = CalendarDay::of(end);
  return visibleBySpan([&](const Chapter& c) {
    // Both ends count, so a chapter of 1 to 5 May meets a query of 5 to 9 May. Comparing calendar
    // days keeps the time of day out of it.
    return CalendarDay::of(c.endDate) >= first && CalendarDay::of(c.startDate) <= last;
  });
}

ChapterService::ChapterList ChapterService::chaptersOn(DateTime day) const {
  return visibleBySpan([&](const Chapter& c) { return c.contains(day); });
}

}  // namespace lumenfold
