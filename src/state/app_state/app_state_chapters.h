/*
 * Declares the chapter group of the model's operations on top of the shared AppStateContext. Edits
 * take shared pointers, which are looked up in the store again before use, or plain ids for
 * deletion; queries that take a chapter or task by reference use that very object.
 */
#pragma once

#include <QStringList>

#include "models/recurrence.h"
#include "state/app_state/app_state_context.h"

namespace lumenfold {

// Chapters.
class AppStateChapters : public virtual AppStateContext {
 public:
  ChapterPtr addChapter(const QString& name, DateTime startDate, DateTime endDate,
                        const QString& note = {}, const QStringList& labelIds = {},
                        const std::optional<QString>& modeId = std::nullopt);
  void renameChapter(const ChapterPtr& chapter, const QString& name);
  void setChapterNote(const ChapterPtr& chapter, const QString& note);
  void setChapterDates(const ChapterPtr& chapter, DateTime startDay, DateTime endDay);
  void setChapterRecurrence(const ChapterPtr& chapter, const Recurrence& rule);
  // The id goes to the service as it is, without a check here that such a chapter exists.
  void deleteChapter(const QString& id);
  void deleteChapterSeries(const QString& seriesId);
  void setTaskChapter(const TaskPtr& task, const ChapterPtr& chapter);
  void clearTaskChapter(const TaskPtr& task);
  // Brings along the open goals it depends on, as implied goals.
  void addGoalToChapter(const ChapterPtr& chapter, const QString& goalId);
  // Takes away the implied goals no remaining explicit goal needs.
  void removeGoalFromChapter(const ChapterPtr& chapter, const QString& goalId);
  // A sharing step: no undo entry.
  void assignChapterToShare(const ChapterPtr& chapter, const QString& shareId);
  // Reads the store directly, without creating ChapterService. The answer can be null.
  ChapterPtr chapterById(const QString& id) const { return core_.chapters.byId(id); }
  ChapterList chaptersChronological();
  ChapterList chaptersOn(DateTime day);
  ChapterList chaptersIntersecting(DateTime oneDay, DateTime otherDay);
  ChapterPtr chapterContaining(DateTime day);
  bool chapterInSeries(const Chapter& chapter);
  TaskList tasksForChapter(const Chapter& chapter);
  // False for a task with no chapter, and for one whose chapter is missing, hidden with its
  // calendar or already over.
  bool taskInActiveChapter(const Task& task);
};

}  // namespace lumenfold
