#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/recurrence.h"
#include "util/date_time.h"

namespace lumenfold {

class MutationTracker;
class ChapterStore;
class TaskStore;
class Chapter;
class Task;

// The rules for chapters: spans, notes, goals, filed tasks, the day and span
// queries, repeating series and the chapters of a vanished share. Every
// change goes to the tracker; the caller opens the undo transaction.
class ChapterService {
 public:
  using ChapterPtr = std::shared_ptr<Chapter>;
  using ChapterList = std::vector<ChapterPtr>;
  using TaskPtr = std::shared_ptr<Task>;
  using TaskList = std::vector<TaskPtr>;
  // Answers for a share id, a calendar id or none.
  using IdCheck = std::function<bool(const std::optional<QString>&)>;

  ChapterService(MutationTracker& tracker, ChapterStore& chapters, TaskStore& tasks,
                 std::function<QString()> currentUid, IdCheck canEditShare,
                 IdCheck calendarVisible);

  ChapterPtr addChapter(const QString& name, DateTime startDate, DateTime endDate,
                        const QString& note = {}, const QStringList& labelIds = {},
                        const std::optional<QString>& modeId = std::nullopt);
  void renameChapter(const ChapterPtr& chapter, const QString& name);
  void setChapterNote(const ChapterPtr& chapter, const QString& note);
  void setChapterDates(const ChapterPtr& chapter, DateTime oneDay, DateTime otherDay);
  void deleteChapter(const QString& id);
  void addGoalToChapter(const ChapterPtr& chapter, const QString& goalId, bool implied = false);
  void removeGoalFromChapter(const ChapterPtr& chapter, const QString& goalId);
  void setTaskChapter(const TaskPtr& task, const ChapterPtr& chapter);
  void clearTaskChapter(const TaskPtr& task);
  void assignChapterToShare(const ChapterPtr& chapter, const std::optional<QString>& shareId);
  void purgeShare(const QString& shareId);

  // Queries; chapters of hidden calendars never show.
  TaskList tasksForChapter(const Chapter& chapter) const;
  ChapterPtr chapterContaining(DateTime day) const;
  ChapterList chaptersChronological() const;
  ChapterList chaptersIntersecting(DateTime oneDay, DateTime otherDay) const;
  ChapterList chaptersOn(DateTime day) const;

  // Series.
  void setChapterRecurrence(const ChapterPtr& chapter, const Recurrence& rule);
  void deleteChapterSeries(const QString& seriesId);
  bool chapterInSeries(const Chapter& chapter) const;

 private:
  static std::pair<DateTime, DateTime> orderedSpan(DateTime a, DateTime b);
  // Visible live chapters passing `keep`, in span order (store order on a tie).
  ChapterList visibleBySpan(const std::function<bool(const Chapter&)>& keep) const;
  ChapterList seriesMembers(const QString& seriesId) const;
  ChapterPtr copyForSeries(const Chapter& source, DateTime start, int spanDays);
  bool canEdit(const std::optional<QString>& shareId) const { return canEditShare_(shareId); }

  MutationTracker& tracker_;
  ChapterStore& chapters_;
  TaskStore& tasks_;
  std::function<QString()> currentUid_;
  IdCheck canEditShare_;
  IdCheck calendarVisible_;
};

}  // namespace lumenfold
