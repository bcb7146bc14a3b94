/*
 * Carries out chapter operations by resolving the given handles to store objects and calling
 * ChapterService, with edits to a chapter or its tasks and goals wrapped in an undo transaction.
 * Adding and removing goals go further: they make several service calls inside one transaction, so
 * that the goals a chapter implies follow its explicit ones. The queries pass straight to the
 * service, except taskInActiveChapter, which works from the chapter store and the calendar's
 * visibility.
 */
#include "models/chapter.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/services/chapter_service.h"
#include "util/dates.h"

namespace lumenfold {

AppStateContext::ChapterPtr AppStateChapters::addChapter(const QString& name, DateTime startDate,
                                                         DateTime endDate, const QString& note,
                                                         const QStringList& labelIds,
                                                         const std::optional<QString>& modeId) {
  return core_.undo.transact(QStringLiteral("Add chapter"), [&] {
    return chapterService().addChapter(name, startDate, endDate, note, labelIds, modeId);
  });
}

void AppStateChapters::renameChapter(const ChapterPtr& heldChapter, const QString& name) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Rename chapter"),
                      [&] { chapterService().renameChapter(chapter, name); });
}

void AppStateChapters::setChapterNote(const ChapterPtr& heldChapter, const QString& note) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Edit chapter note"),
                      [&] { chapterService().setChapterNote(chapter, note); });
}

void AppStateChapters::setChapterDates(const ChapterPtr& heldChapter, DateTime startDay,
                                       DateTime endDay) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Move chapter"),
                      [&] { chapterService().setChapterDates(chapter, startDay, endDay); });
}

void AppStateChapters::setChapterRecurrence(const ChapterPtr& heldChapter, const Recurrence& rule) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Repeat chapter"),
                      [&] { chapterService().setChapterRecurrence(chapter, rule); });
}

// Takes an id where the edits above take a handle, so there is no liveRecord check: an unknown id
// reaches the service inside the transaction.
void AppStateChapters::deleteChapter(const QString& id) {
  core_.undo.transact(QStringLiteral("Delete chapter"),
                      [&] { chapterService().deleteChapter(id); });
}

void AppStateChapters::deleteChapterSeries(const QString& seriesId) {
  core_.undo.transact(QStringLiteral("Delete chapter series"),
                      [&] { chapterService().deleteChapterSeries(seriesId); });
}

void AppStateChapters::setTaskChapter(const TaskPtr& heldTask, const ChapterPtr& heldChapter) {
  const auto task = liveRecord(heldTask);
  const auto chapter = liveRecord(heldChapter);
  if (!task || !chapter) return;
  core_.undo.transact(QStringLiteral("Add to chapter"),
                      [&] { chapterService().setTaskChapter(task, chapter); });
}

void AppStateChapters::clearTaskChapter(const TaskPtr& heldTask) {
  const auto task = liveRecord(heldTask);
  if (!task) return;
  core_.undo.transact(QStringLiteral("Remove from chapter"),
                      [&] { chapterService().clearTaskChapter(task); });
}

// Adds the goal itself as explicit, then its branch as implied. If the branch of G is A and B and
// B is accomplished, the chapter gains G and A. It all runs in one transact call, so the goal and
// what it brings along share one label.
void AppStateChapters::addGoalToChapter(const ChapterPtr& heldChapter, const QString& goalId) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Add goal to chapter"), [&] {
    chapterService().addGoalToChapter(chapter, goalId);
    for (const QString& id : app().goalBranch(goalId)) {
      const GoalPtr goal = app().goalById(id);
      // An id in the branch may have no goal behind it, so the null test has to come before
      // goalAccomplished.
      if (goal && !app().goalAccomplished(goal))
        chapterService().addGoalToChapter(chapter, id, true);
    }
  });
}

// An implied goal goes when it is in the removed goal's branch and in no remaining explicit goal's
// branch. Say G1 needs A and B, G2 needs B and C, and A, B and C are implied. Removing G1 leaves B
// and C in stillNeeded, so A is removed, B stays because of G2, and C is not considered.
void AppStateChapters::removeGoalFromChapter(const ChapterPtr& heldChapter, const QString& goalId) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  core_.undo.transact(QStringLiteral("Remove goal from chapter"), [&] {
    // Has to come before stillNeeded is built: a goal still listed as explicit would count its own
    // branch as needed and keep all of it.
    chapterService().removeGoalFromChapter(chapter, goalId);
    const QSet<QString> branch = app().goalBranch(goalId);
    // Leaves the lambda only; the removal above still belongs to the transaction.
    if (branch.isEmpty() || chapter->impliedGoalIds.isEmpty()) return;
    QSet<QString> stillNeeded;
    for (const QString& id : chapter->goalIds) {
      // goalIds lists implied goals too, and they are passed over here. Otherwise an implied goal
      // could keep others in the chapter after the explicit goal that brought them is gone.
      if (!chapter->impliedGoalIds.contains(id)) stillNeeded.unite(app().goalBranch(id));
    }
    // Walks a copy, because removing a goal can change impliedGoalIds while the loop is running.
    for (const QString& id : QStringList(chapter->impliedGoalIds)) {
      if (branch.contains(id) && !stillNeeded.contains(id)) {
        chapterService().removeGoalFromChapter(chapter, id);
      }
    }
  });
}

void AppStateChapters::assignChapterToShare(const ChapterPtr& heldChapter, const QString& shareId) {
  const auto chapter = liveRecord(heldChapter);
  if (!chapter) return;
  chapterService().assignChapterToShare(chapter, shareId);
}

AppStateContext::ChapterList AppStateChapters::chaptersChronological() {
  return chapterService().chaptersChronological();
}

AppStateContext::ChapterList AppStateChapters::chaptersOn(DateTime day) {
  return chapterService().chaptersOn(day);
}

AppStateContext::ChapterList AppStateChapters::chaptersIntersecting(DateTime oneDay,
                                                                    DateTime otherDay) {
  return chapterService().chaptersIntersecting(oneDay, otherDay);
}

AppStateContext::ChapterPtr AppStateChapters::chapterContaining(DateTime day) {
  return chapterService().chapterContaining(day);
}

bool AppStateChapters::chapterInSeries(const Chapter& chapter) {
  return chapterService().chapterInSeries(chapter);
}

AppStateContext::TaskList AppStateChapters::tasksForChapter(const Chapter& chapter) {
  return chapterService().tasksForChapter(chapter);
}

bool AppStateChapters::taskInActiveChapter(const Task& task) {
  if (!task.chapterId) return false;
  const ChapterPtr chapter = core_.chapters.byId(*task.chapterId);
  // A chapter without a calendar passes this test, since calendarVisible answers true for an
  // absent id.
  if (!chapter || !calendarVisible(chapter->calendarId)) return false;
  // Compares whole days, so the last day counts to its end: a chapter ending on 10 March at 09:00
  // is still active that evening and stops on 11 March. The start is not looked at, so a chapter
  // yet to begin counts as well.
  return dateOnly(chapter->endDate) >= dateOnly(Clock::now().toLocal());
}

}  // namespace lumenfold
