/*
 * Runs one set of filters over the events, tasks, goals and chapters of the app state and gathers
 * a hit for each record that passes. The filters are first turned into a Search, which holds the
 * cleaned query, the tags it matches, the day ranges and a single clock reading. One loop per kind
 * then puts its records through text, date, due, completion and tag checks, and the first failed
 * check drops the record. Hits come back grouped by kind; sorting them by date is left to whoever
 * uses shownBefore.
 */
#include "state/analytics/history_search.h"

#include <QSet>

#include "models/calendar.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"

namespace lumenfold {

namespace {

// Whole calendar days from the range's first day up to, not including, its
// end day. A local moment is on or after a date exactly when it is at or
// after that date's local midnight, so local moments compare as instants;
// UTC ones keep their own date.
class Days {
 public:
  explicit Days(const DateRange& range)
      : first_(CalendarDay::of(range.start)),
        end_(CalendarDay::of(range.end)),
        from_(first_.toLocalMidnight()),
        to_(end_.toLocalMidnight()) {}

  // The first day is inside and the end day outside: for 3 to 10 March, 9 March 23:59 passes and
  // 10 March 00:00 does not. A range that starts and ends on the same day holds nothing.
  bool holds(DateTime at) const { return !before(at, first_, from_) && before(at, end_, to_); }
  // A record without a date fails as soon as a range is set.
  bool holds(const std::optional<DateTime>& at) const { return at && holds(*at); }
  // Whether the days from `start` to `end` share a day with the range.
  bool overlaps(DateTime start, DateTime end) const {
    // Unlike the range's own end, `end` counts as a covered day. For 3 to 10 March, a span of 1 to
    // 3 March overlaps, while one starting on 10 March does not.
    return !before(end, first_, from_) && before(start, end_, to_);
  }

 private:
  static bool before(DateTime at, CalendarDay day, DateTime midnight) {
    return at.isUtc() ? CalendarDay::of(at) < day : at < midnight;
  }

  // The midnights are computed from these two days, so the days must stay declared ahead of them.
  CalendarDay first_;
  CalendarDay end_;
  DateTime from_;
  DateTime to_;
};

bool completionOk(Completion completion, bool finished) {
  switch (completion) {
    case Completion::any:
      return true;
    case Completion::complete:
      return finished;
    case Completion::incomplete:
      return !finished;
  }
  // Reached only by a value outside the enumerators, which then filters nothing.
  return true;
}

bool anyIn(const QStringList& ids, const OrderedIdSet& set) {
  for (const QString& id : ids)
    if (set.contains(id)) return true;
  return false;
}

bool anyIn(const QStringList& ids, const QSet<QString>& set) {
  for (const QString& id : ids)
    if (set.contains(id)) return true;
  return false;
}

// What one run compares every record with, prepared once.
class Search {
 public:
  // The body calls contains, which reads query_, so the query has to be set in the initialiser
  // list. A name of blanks trims to empty and leaves the text check open to every record.
  Search(AppState& state, const ReflectionFilters& filters)
      : f_(filters), query_(filters.name.trimmed().toLower()), now_(Clock::now()) {
    if (filters.dateRange) date_.emplace(*filters.dateRange);
    if (filters.dueRange) due_.emplace(*filters.dueRange);
    if (!query_.isEmpty()) {
      // A record's tag names match exactly when one of its ids names a live
      // tag whose name holds the query; the tags are few, the records many.
      for (const auto& tag : state.tagStore().live())
        if (contains(tag->name)) matchingTags_.insert(tag->id);
    }
  }

  bool wants(HitKind kind) const { return f_.kinds.isEmpty() || f_.kinds.contains(kind); }
  const std::optional<Days>& date() const { return date_; }
  const std::optional<Days>& due() const { return due_; }
  DateTime now() const { return now_; }

  // The record's own texts are tried first, then its tags by id. With the query "gym", an event
  // called "Run" still passes if one of its labels is a live tag named "Gym bag".
  template <typename Record>
  bool textOk(const Record& record, std::initializer_list<const QString*> texts) const {
    if (query_.isEmpty()) return true;
    for (const QString* text : texts)
      if (contains(*text)) return true;
    if (matchingTags_.isEmpty()) return false;
    return (record.modeId && matchingTags_.contains(*record.modeId)) ||
           anyIn(record.labelIds, matchingTags_) || anyIn(record.pathIds, matchingTags_);
  }

  bool finishedOk(bool finished) const { return completionOk(f_.completion, finished); }

  // Within one set a single shared id is enough, but every set that isn't empty must be met. With
  // modes {A} and labels {x, y}, a record of mode A with label y passes, and one of mode A without
  // labels fails.
  template <typename Record>
  bool tagsOk(const Record& record) const {
    if (!f_.modeIds.isEmpty() && !(record.modeId && f_.modeIds.contains(*record.modeId)))
      return false;
    if (!f_.labelIds.isEmpty() && !anyIn(record.labelIds, f_.labelIds)) return false;
    if (!f_.pathIds.isEmpty() && !anyIn(record.pathIds, f_.pathIds)) return false;
    return true;
  }

 private:
  bool contains(const QString& text) const {
    return !text.isEmpty() && text.contains(query_, Qt::CaseInsensitive);
  }

  // Held by reference, so the caller's filters must outlive the search.
  const ReflectionFilters& f_;
  const QString query_;
  const DateTime now_;
  std::optional<Days> date_;
  std::optional<Days> due_;
  QSet<QString> matchingTags_;
};

void searchEvents(AppState& state, const Search& s, std::vector<SearchHit>& hits) {
  // Calendars are few: the switched-off ones are gathered once.
  QSet<QString> off;
  for (const auto& calendar : state.calendarStore().live())
    if (!calendar->enabled) off.insert(calendar->id);
  for (const auto& event : state.events()) {
    // Only live calendars that are switched off hide their events; an event with no calendar id
    // stays in.
    if (event->calendarId && off.contains(*event->calendarId)) continue;
    if (!s.textOk(*event, {&event->name, &event->notes, &event->location})) continue;
    if (s.date() && !s.date()->holds(event->start)) continue;
    // Events are not matched against due dates, so setting a due range leaves all of them out.
    if (s.due()) continue;
    // An event still running at the search's clock reading counts as incomplete.
    if (!s.finishedOk(event->end() < s.now())) continue;
    if (!s.tagsOk(*event)) continue;
    hits.push_back({HitKind::event, event->id, event->name, event->start, event->modeId});
  }
}

void searchTasks(AppState& state, const Search& s, std::vector<SearchHit>& hits) {
  for (const auto& task : state.tasks()) {
    // Subtasks and tasks tied to a habit are never hits of their own.
    if (task->parentId || task->habitId) continue;
    if (!s.textOk(*task, {&task->name, &task->description, &task->location})) continue;
    if (s.date() && !s.date()->holds(task->assignedDate)) continue;
    if (s.due() && !s.due()->holds(task->dueDate)) continue;
    if (!s.finishedOk(task->isCompleted)) continue;
    if (!s.tagsOk(*task)) continue;
    // The planned day is preferred and the due date stands in for it; with neither, the hit is
    // undated and sorts last.
    hits.push_back({HitKind::task, task->id, task->name,
                    task->assignedDate ? task->assignedDate : task->dueDate, task->modeId});
  }
}

void searchGoals(AppState& state, const Search& s, std::vector<SearchHit>& hits) {
  for (const auto& goal : state.goals()) {
    if (!s.textOk(*goal, {&goal->name, &goal->description})) continue;
    if (s.date() && !s.date()->holds(goal->createdAt)) continue;
    if (s.due() && !s.due()->holds(goal->dueDate)) continue;
    if (!s.finishedOk(state.goalAccomplished(goal))) continue;
    if (!s.tagsOk(*goal)) continue;
    hits.push_back({HitKind::goal, goal->id, goal->name,
                    goal->dueDate ? *goal->dueDate : goal->createdAt, goal->modeId});
  }
}

void searchChapters(AppState& state, const Search& s, std::vector<SearchHit>& hits) {
  const CalendarDay today = CalendarDay::of(s.now());
  for (const auto& chapter : state.chaptersChronological()) {
    if (!s.textOk(*chapter, {&chapter->name, &chapter->note})) continue;
    if (s.date() && !s.date()->overlaps(chapter->startDate, chapter->endDate)) continue;
    if (s.due()) continue;
    // Compared by day, not by instant: a chapter whose last day is today is still incomplete.
    if (!s.finishedOk(CalendarDay::of(chapter->endDate) < today)) continue;
    if (!s.tagsOk(*chapter)) continue;
    hits.push_back(
        {HitKind::chapter, chapter->id, chapter->name, chapter->startDate, chapter->modeId});
  }
}

}  // namespace

// The names are indexed by the enumerator's value, so they must keep the order of HitKind.
QString toString(HitKind kind) {
  static const char* const names[] = {"event", "task", "goal", "chapter"};
  return QStringLiteral("HitKind.") + QLatin1String(names[int(kind)]);
}

std::vector<SearchHit> runSearch(AppState& state, const ReflectionFilters& filters) {
  const Search search(state, filters);
  std::vector<SearchHit> hits;
  if (search.wants(HitKind::event)) searchEvents(state, search, hits);
  if (search.wants(HitKind::task)) searchTasks(state, search, hits);
  if (search.wants(HitKind::goal)) searchGoals(state, search, hits);
  if (search.wants(HitKind::chapter)) searchChapters(state, search, hits);
  return hits;
}

// Two undated hits, or two with equal dates, answer false both ways round, which keeps this a
// strict ordering that std::sort can take.
bool shownBefore(const SearchHit& a, const SearchHit& b) {
  if (!a.date || !b.date) return a.date && !b.date;
  return *a.date > *b.date;
}

}  // namespace lumenfold
