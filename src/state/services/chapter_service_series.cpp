/*
 * Makes a chapter repeat by keeping real copies of it, one chapter per date, tied together by
 * seriesId. setChapterRecurrence stores the rule and lets reconcileSeries decide which members to
 * remove and which dates to fill, through callbacks that lead to deleteChapter and copyForSeries.
 * The other methods look up the live members to delete them or to tell whether a chapter has
 * company.
 */
#include <QHash>
#include <QSet>

#include "models/chapter.h"
#include "state/base/mutation_tracker.h"
#include "state/services/chapter_service.h"
#include "state/services/recurrence_service.h"
#include "state/services/series_reconciliation.h"
#include "state/stores/chapter_store.h"
#include "util/dates.h"

namespace lumenfold {

ChapterService::ChapterList ChapterService::seriesMembers(const QString& seriesId) const {
  return liveSeriesMembers(chapters_, seriesId);
}

void ChapterService::setChapterRecurrence(const ChapterPtr& chapter, const Recurrence& given) {
  // A shared chapter cannot be given a repeating rule, but a rule that does not repeat is let
  // through, so repetition can still be cleared.
  if (!canEdit(chapter->shareId) || (chapter->shareId && given.repeats())) return;
  const DateTime start = dateOnly(chapter->startDate);
  const Recurrence rule = withUntilNotBefore(given, start);
  chapter->recurrence = rule;
  tracker_.markDirty(*chapter);
  // Only members starting after today may be removed; one that starts today or earlier stays when
  // the rule changes.
  const CalendarDay today = CalendarDay::of(Clock::now().toLocal());
  // Days between first and last, not the number of days covered: 3 to 5 March gives 2, so a copy
  // starting on 10 March ends on 12 March.
  const int spanDays =
      CalendarDay::of(chapter->startDate).daysUntil(CalendarDay::of(chapter->endDate));
  reconcileSeries<Chapter>(
      *chapter, rule, start,
      {.members = [this](const QString& seriesId) { return seriesMembers(seriesId); },
       .dayOf = [](const Chapter& c) { return std::optional(c.startDate); },
       .removable = [&](const Chapter& c) { return CalendarDay::of(c.startDate) > today; },
       .remove = [this](const Chapter& c) { deleteChapter(c.id); },
       .copyOn = [&](DateTime date) { copyForSeries(*chapter, date, spanDays); }});
  tracker_.touch();
}

// The source must already have its seriesId, which is dereferenced here. The rule is not passed on
// to the copy, and the owner is the source's, not the current user.
ChapterService::ChapterPtr ChapterService::copyForSeries(const Chapter& source, DateTime start,
                                                         int spanDays) {
  // Adding calendar days instead of hours keeps the end at local midnight across a clock change.
  const DateTime end = CalendarDay::of(start).addDays(spanDays).toLocalMidnight();
  auto copy =
      std::make_shared<Chapter>(Chapter::Args{.id = MutationTracker::newId(),
                                              .name = source.name,
                                              .note = source.note,
                                              .startDate = start,
                                              .endDate = end,
                                              .goalIds = QStringList(source.goalIds),
                                              .impliedGoalIds = QStringList(source.impliedGoalIds),
                                              .pathIds = QStringList(source.pathIds),
                                              .modeId = source.modeId,
                                              .labelIds = QStringList(source.labelIds),
                                              .calendarId = source.calendarId,
                                              .seriesId = *source.seriesId,
                                              .sync = {.ownerId = source.ownerId}});
  chapters_.add(copy);
  tracker_.markDirty(*copy);
  return copy;
}

// Takes past members as well as future ones. Each goes through deleteChapter, so the share check
// applies one by one and filed tasks are released.
void ChapterService::deleteChapterSeries(const QString& seriesId) {
  for (const auto& member : seriesMembers(seriesId)) deleteChapter(member->id);
}

bool ChapterService::chapterInSeries(const Chapter& chapter) const {
  if (chapter.recurrence.repeats()) return true;
  if (!chapter.seriesId) return false;
  // A seriesId alone is not enough: the last live member left, with no repeating rule, no longer
  // counts as part of a series.
  const ChapterList members = seriesMembers(*chapter.seriesId);
  return std::any_of(members.begin(), members.end(),
                     [&](const ChapterPtr& c) { return c->id != chapter.id; });
}

}  // namespace lumenfold
