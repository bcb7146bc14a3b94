// The history search over a small model, in Berlin at noon on 10 March 2026.
#include <gtest/gtest.h>

#include <functional>

#include "state/analytics/history_search.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

DateTime at(int y, int m, int d, int h = 0, int min = 0) { return DateTime::local(y, m, d, h, min); }

// The end is the midnight after the last day, so days(2026, 3, 5, 5) runs from 5 March 00:00 to 6
// March 00:00. Adding the day to a CalendarDay rolls over months: 31 March gives 1 April.
DateRange days(int y, int m, int first, int last) {
  return {at(y, m, first), CalendarDay(y, m, last).addDays(1).toLocalMidnight()};
}

OrderedIdSet ids(std::initializer_list<const char*> list) {
  OrderedIdSet set;
  for (const char* id : list) set.insert(QString::fromLatin1(id));
  return set;
}

QStringList shown(const std::vector<SearchHit>& hits) {
  QStringList out;
  // Cuts the 8 characters of "HitKind." from the kind's name, which leaves "task:t" for a task t.
  // The order is kept as runSearch gave it.
  for (const SearchHit& hit : hits) out << toString(hit.kind).mid(8) + u':' + hit.id;
  return out;
}

struct SearchCase {
  const char* name;
  std::function<void(ModelRecords&, AppState&)> setup;
  std::function<void(ReflectionFilters&)> filters;
  // In the order of the search, not of the display: events, tasks, goals, then chapters.
  QStringList hits;
};

// Both dates name whole days, and the end day still belongs to the chapter, as the overlap and
// completion cases show.
std::shared_ptr<Chapter> chapter(ModelRecords& m, const char* id, DateTime start, DateTime end) {
  auto c = m.chapter(QString::fromLatin1(id));
  c->startDate = start;
  c->endDate = end;
  return c;
}

TEST(HistorySearch, FindsWhatTheFiltersLetThrough) {
  ScopedTimeZone zone("Europe/Berlin");
  // Fixes "now" at noon for the completion cases. It is built after the zone is set because at()
  // gives local time.
  FakeClock clock(at(2026, 3, 10, 12));
  const auto none = [](ReflectionFilters&) {};
  const SearchCase cases[] = {
      {"no filters: all but subtasks, habit tasks, switched-off calendars",
       [](ModelRecords& m, AppState& app) {
         app.calendarStore().add(std::make_shared<Calendar>(
             Calendar::Args{.id = QStringLiteral("off"), .enabled = false}));
         m.event("e", at(2026, 3, 2, 9));
         m.event("hidden", at(2026, 3, 2, 9), {.calendarId = QStringLiteral("off")});
         m.task("t");
         m.task("sub", {.parentId = QStringLiteral("t")});
         m.task("habit", {.habitId = QStringLiteral("h")});
         m.goal("g");
         m.chapter("c");
         // Chapters follow their calendar's switch just as events do.
         m.chapter("hiddenChapter")->calendarId = QStringLiteral("off");
       },
       none, {"event:e", "task:t", "goal:g", "chapter:c"}},
      {"\" Gym \" in a name, a description in capitals and a label's name",
       [](ModelRecords& m, AppState&) {
         m.event("e", at(2026, 3, 2, 9))->name = QStringLiteral("Morning gym");
         // Holds no "gym" in its notes and so must stay out of the hits.
         m.event("yoga", at(2026, 3, 2, 9))->notes = QStringLiteral("stretch");
         m.task("t")->description = QStringLiteral("Pack the GYM bag");
         m.tag("L")->name = QStringLiteral("Gym");
         // The goal itself does not hold the word; it is found through the name of its label.
         m.goal("g", {.labelIds = {QStringLiteral("L")}});
         // Spaces are trimmed at the ends of the search text, but one inside a stored note still
         // breaks the match.
         m.chapter("c")->note = QStringLiteral("gy m");
       },
       [](ReflectionFilters& f) { f.name = QStringLiteral(" Gym "); },
       {"event:e", "task:t", "goal:g"}},
      {"a deleted tag no longer matches",
       [](ModelRecords& m, AppState& app) {
         auto gym = m.tag("L");
         gym->name = QStringLiteral("Gym");
         // A live mode whose name matches, to show that the event is still found while the goal
         // with the deleted label is not.
         m.tag("M", TagKind::Mode)->name = QStringLiteral("Gym mode");
         m.goal("g", {.labelIds = {QStringLiteral("L")}});
         m.event("e", at(2026, 3, 2, 9), {.modeId = QStringLiteral("M")});
         app.tagStore().softDelete(*gym);
       },
       [](ReflectionFilters& f) { f.name = QStringLiteral("gym"); }, {"event:e"}},
      {"a due range drops events, chapters and undated tasks and goals",
       [](ModelRecords& m, AppState&) {
         m.event("e", at(2026, 3, 2, 9));
         m.chapter("c");
         m.task("due", {.dueDate = at(2026, 3, 20)});
         m.task("undated");
         m.task("dueLater", {.dueDate = at(2026, 4, 20)});
         // 31 March is inside, since the range ends at 1 April 00:00.
         m.goal("goalDue", {.dueDate = at(2026, 3, 31)});
         m.goal("goalUndated");
       },
       [](ReflectionFilters& f) { f.dueRange = days(2026, 3, 1, 31); },
       {"task:due", "goal:goalDue"}},
      {"5 March: 23:30 that day is in, 6 March 00:00 is out; chapters by overlap",
       [](ModelRecords& m, AppState&) {
         m.event("late", at(2026, 3, 5, 23, 30));
         m.event("next", at(2026, 3, 6));
         m.event("before", at(2026, 3, 4, 23, 59));
         // Ends on the 5th and is still a hit, because the last day counts as part of the chapter.
         chapter(m, "oneToFive", at(2026, 3, 1), at(2026, 3, 5));
         chapter(m, "fiveToNine", at(2026, 3, 5), at(2026, 3, 9));
         chapter(m, "fromSix", at(2026, 3, 6), at(2026, 3, 9));
         m.task("startDay", {.assignedDate = at(2026, 3, 5)});
         m.task("endDay", {.assignedDate = at(2026, 3, 6)});
         // The date range looks at the assigned day; a due date on 5 March does not bring the task
         // in.
         m.task("unassigned", {.dueDate = at(2026, 3, 5)});
       },
       [](ReflectionFilters& f) { f.dateRange = days(2026, 3, 5, 5); },
       {"event:late", "task:startDay", "chapter:oneToFive", "chapter:fiveToNine"}},
      {"complete: running events and chapters ending today are not finished",
       [](ModelRecords& m, AppState&) {
         // Starts at 11:30 with the default 60 minutes, so it ends at 12:30, after the clock's
         // noon.
         m.event("running", at(2026, 3, 10, 11, 30));
         m.event("over", at(2026, 3, 10, 9));
         // Ends at 12:00, exactly now, and is not yet counted as complete.
         m.event("endsNow", at(2026, 3, 10, 11));
         m.task("done", {.isCompleted = true});
         m.task("open");
         // Its last day is today and runs until midnight, so at noon the chapter is unfinished.
         chapter(m, "endsToday", at(2026, 3, 1), at(2026, 3, 10));
         chapter(m, "endedYesterday", at(2026, 3, 1), at(2026, 3, 9));
       },
       [](ReflectionFilters& f) { f.completion = Completion::complete; },
       {"event:over", "task:done", "chapter:endedYesterday"}},
      {"incomplete is the other side",
       [](ModelRecords& m, AppState&) {
         m.event("running", at(2026, 3, 10, 11, 30));
         m.event("over", at(2026, 3, 10, 9));
         m.task("done", {.isCompleted = true});
         chapter(m, "endsToday", at(2026, 3, 1), at(2026, 3, 10));
       },
       [](ReflectionFilters& f) { f.completion = Completion::incomplete; },
       {"event:running", "chapter:endsToday"}},
      {"a mode filter drops records without a mode",
       [](ModelRecords& m, AppState&) {
         m.event("moded", at(2026, 3, 2, 9), {.modeId = QStringLiteral("M")});
         m.event("other", at(2026, 3, 2, 9), {.modeId = QStringLiteral("N")});
         m.task("plain");
         m.task("taskMode", {.modeId = QStringLiteral("M")});
       },
       [](ReflectionFilters& f) { f.modeIds = ids({"M"}); }, {"event:moded", "task:taskMode"}},
      {"labels A or B: one is enough; projects likewise",
       [](ModelRecords& m, AppState&) {
         m.task("onlyB", {.pathIds = {QStringLiteral("P")}, .labelIds = {QStringLiteral("B")}});
         // Has the right project but the wrong label, while "noPath" has a right label and no
         // project. Inside one filter any match will do; across filters all must match.
         m.task("c", {.pathIds = {QStringLiteral("P")}, .labelIds = {QStringLiteral("C")}});
         m.task("noPath", {.labelIds = {QStringLiteral("A")}});
       },
       [](ReflectionFilters& f) {
         f.labelIds = ids({"A", "B"});
         f.pathIds = ids({"Q", "P"});
       },
       {"task:onlyB"}},
      {"kinds {task} leaves only tasks",
       [](ModelRecords& m, AppState&) {
         m.event("e", at(2026, 3, 2, 9));
         m.task("t");
         m.goal("g");
         m.chapter("c");
       },
       [](ReflectionFilters& f) { f.kinds = {HitKind::task}; }, {"task:t"}},
      {"a deleted calendar keeps its events, a switched-off one hides them",
       [](ModelRecords& m, AppState& app) {
         auto gone = std::make_shared<Calendar>(Calendar::Args{.id = QStringLiteral("gone")});
         app.calendarStore().add(gone);
         auto off = std::make_shared<Calendar>(Calendar::Args{.id = QStringLiteral("off")});
         app.calendarStore().add(off);
         m.event("ofGone", at(2026, 3, 2, 9), {.calendarId = QStringLiteral("gone")});
         m.event("ofOff", at(2026, 3, 2, 9), {.calendarId = QStringLiteral("off")});
         // Deleted after the events were added. The calendar "off" stays but is switched off, and
         // that alone hides its event.
         app.calendarStore().softDelete(*gone);
         off->enabled = false;
       },
       none, {"event:ofGone"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    AppState app;
    ModelRecords make{app};
    c.setup(make, app);
    ReflectionFilters filters;
    c.filters(filters);
    EXPECT_EQ(shown(runSearch(app, filters)), c.hits);
  }
}

TEST(HistorySearch, HitsCarryTheirDateAndShowNewestFirst) {
  ScopedTimeZone zone("Europe/Berlin");
  AppState app;
  ModelRecords make{app};
  make.task("dueOnly", {.dueDate = at(2026, 5, 3), .modeId = QStringLiteral("M")});
  make.task("undated");
  make.task("assigned", {.assignedDate = at(2026, 5, 7), .dueDate = at(2026, 5, 1)});
  make.goal("goal", {.dueDate = at(2026, 6, 1)});
  std::vector<SearchHit> hits = runSearch(app, {});
  ASSERT_EQ(hits.size(), 4u);
  // Without an assigned day the due date is used. "assigned" has both, and its assigned 7 May goes
  // before the due 1 May.
  EXPECT_EQ(hits[0].date, at(2026, 5, 3));
  EXPECT_EQ(hits[0].modeId, QStringLiteral("M"));
  // The goal was added last and stays last although its date is the newest: runSearch does not
  // sort by date, shownBefore does.
  EXPECT_EQ(hits[3].date, at(2026, 6, 1));
  // 3 May, none, 7 May show as 7 May, 3 May, none, asked either way round.
  EXPECT_TRUE(shownBefore(hits[2], hits[0]));
  EXPECT_FALSE(shownBefore(hits[0], hits[2]));
  EXPECT_TRUE(shownBefore(hits[0], hits[1]));
  EXPECT_FALSE(shownBefore(hits[1], hits[0]));
  EXPECT_TRUE(shownBefore(hits[2], hits[1]));
  // A hit must not come before itself, or the function could not serve as a sort order.
  EXPECT_FALSE(shownBefore(hits[1], hits[1]));
  EXPECT_EQ(toString(HitKind::chapter), "HitKind.chapter");
}

}  // namespace
}  // namespace lumenfold::test
