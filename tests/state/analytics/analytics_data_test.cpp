// Periods, time entries and their sums, in Berlin.
#include <gtest/gtest.h>

#include <functional>

#include "state/analytics/analytics_data.h"
#include "state/analytics/reflection_filters.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// Gives local wall-clock time, so the tests that call this set ScopedTimeZone first.
DateTime at(int y, int m, int d, int h = 0) { return DateTime::local(y, m, d, h); }

struct RangeCase {
  const char* name;
  ChartRange range;
  DateTime anchor;
  DateTime start;
  DateTime end;
  // Calendar days, not spans of 24 hours: the spring day of 23 hours still counts as 1.
  int days;
};

TEST(AnalyticsRanges, RangesRunFromLocalMidnightToLocalMidnight) {
  ScopedTimeZone zone("Europe/Berlin");
  const RangeCase cases[] = {
      {"spring-forward day of 23 hours", ChartRange::day, at(2026, 3, 29, 15), at(2026, 3, 29),
       at(2026, 3, 30), 1},
      {"fall-back day of 25 hours", ChartRange::day, at(2026, 10, 25, 23), at(2026, 10, 25),
       at(2026, 10, 26), 1},
      {"a Sunday's week starts the Monday before", ChartRange::week, at(2026, 3, 15, 20),
       at(2026, 3, 9), at(2026, 3, 16), 7},
      {"a Monday's week starts on itself", ChartRange::week, at(2026, 3, 9), at(2026, 3, 9),
       at(2026, 3, 16), 7},
      {"a week across the spring change", ChartRange::week, at(2026, 3, 29), at(2026, 3, 23),
       at(2026, 3, 30), 7},
      {"a week across New Year", ChartRange::week, at(2026, 1, 1, 9), at(2025, 12, 29),
       at(2026, 1, 5), 7},
      {"a week across a month's end", ChartRange::week, at(2026, 5, 2), at(2026, 4, 27),
       at(2026, 5, 4), 7},
      {"month of 31 January", ChartRange::month, at(2026, 1, 31, 23), at(2026, 1, 1),
       at(2026, 2, 1), 31},
      {"month of a December day", ChartRange::month, at(2026, 12, 15), at(2026, 12, 1),
       at(2027, 1, 1), 31},
      {"March holds the spring change", ChartRange::month, at(2026, 3, 2), at(2026, 3, 1),
       at(2026, 4, 1), 31},
      {"February of a leap year", ChartRange::month, at(2028, 2, 10), at(2028, 2, 1),
       at(2028, 3, 1), 29},
      {"a common year", ChartRange::year, at(2026, 7, 4), at(2026, 1, 1), at(2027, 1, 1), 365},
      {"a leap year", ChartRange::year, at(2028, 12, 31, 23), at(2028, 1, 1), at(2029, 1, 1),
       366},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const DateRange r = rangeFor(c.range, c.anchor);
    EXPECT_EQ(r.start.toIso8601(), c.start.toIso8601());
    // The end is the midnight after the last day, so neighbouring ranges meet without a gap. The
    // week of Sunday 15 March 2026 ends on 16 March at 00:00, where the next week starts.
    EXPECT_EQ(r.end.toIso8601(), c.end.toIso8601());
    EXPECT_EQ(daysInRange(r), c.days);
    // Capacity takes 1440 minutes for a day whatever its real length, so the days of 23 and 25
    // hours both give 1440, and the leap year gives 366 * 1440 = 527040.
    EXPECT_EQ(capacityMinutes(r), c.days * 1440);
  }
  EXPECT_EQ(toString(ChartRange::day), "ChartRange.day");
  EXPECT_EQ(toString(ChartRange::year), "ChartRange.year");
  EXPECT_EQ(toString(Completion::any), "Completion.any");
  EXPECT_EQ(toString(Completion::incomplete), "Completion.incomplete");
}

// A sum map as text, in its order: "id=minutes", "-" for the key none.
template <typename Key>
QStringList shown(const OrderedSums<Key>& sums) {
  QStringList out;
  for (const auto& [key, value] : sums.entries()) {
    QString id;
    // Label sums are keyed by plain text, while mode and path sums have an optional key. The
    // branch is chosen at compile time because value_or does not exist on a QString.
    if constexpr (std::is_same_v<Key, QString>) {
      id = key;
    } else {
      id = key.value_or(QStringLiteral("-"));
    }
    out << id + u'=' + QString::number(value);
  }
  return out;
}

// One day's records and what the sums must make of them. The lists are compared in order, so they
// also fix the order in which keys appear.
struct SumCase {
  const char* name;
  // Fills a fresh model; it runs later, in the loop, and not while the table is built.
  std::function<void(ModelRecords&, AppState&)> setup;
  int entries;
  // Each entry's minutes count once here, however many labels or paths it has.
  int scheduled;
  QStringList byMode;
  QStringList byPath;
  QStringList minutesByLabel;
  QStringList countByLabel;
};

// Leaves the duration at its default, which the cases below see as 60 minutes. An omitted mode or
// path list ends up under the key "-".
Event::Args labelled(QStringList labels, std::optional<QString> mode = {},
                     QStringList paths = {}) {
  Event::Args a;
  a.labelIds = std::move(labels);
  a.modeId = std::move(mode);
  a.pathIds = std::move(paths);
  return a;
}

// Meets all the conditions for a task to count: completed, planned for a day, and without parent,
// habit or linked event. The estimate stays at its default, which the cases see as 30 minutes.
Task::Args finished(DateTime day) {
  Task::Args a;
  a.isCompleted = true;
  a.assignedDate = day;
  a.modeId = QStringLiteral("M");
  a.labelIds = {QStringLiteral("L")};
  return a;
}

TEST(AnalyticsEntries, EntriesAndSumsOfOneDay) {
  ScopedTimeZone zone("Europe/Berlin");
  const DateTime nine = at(2026, 3, 10, 9);
  const DateTime day = at(2026, 3, 10);
  // Makes a setup that differs from the counted task by one change, so a case shows what that one
  // field does.
  const auto taskCase = [&](std::function<void(Task::Args&)> change) {
    // Captures by value because the returned lambda outlives this call, and with it the parameter
    // it uses.
    return [=](ModelRecords& make, AppState&) {
      Task::Args a = finished(day);
      change(a);
      make.task("t", a);
    };
  };
  const SumCase cases[] = {
      {"a plain event", [&](ModelRecords& m, AppState&) { m.event("e", nine, labelled({"L"}, "M")); },
       1, 60, {"M=60"}, {"-=60"}, {"L=60"}, {"L=1"}},
      {"a ghosted event adds nothing",
       [&](ModelRecords& m, AppState&) {
         Event::Args a = labelled({"L"}, "M");
         a.ghosted = true;
         m.event("e", nine, a);
       },
       0, 0, {}, {}, {}, {}},
      {"an event of a hidden calendar adds nothing",
       [&](ModelRecords& m, AppState& app) {
         // The calendar has to exist and be switched off for its events to drop out.
         app.calendarStore().add(std::make_shared<Calendar>(
             Calendar::Args{.id = QStringLiteral("cal"), .enabled = false}));
         Event::Args a = labelled({"L"}, "M");
         a.calendarId = QStringLiteral("cal");
         m.event("e", nine, a);
       },
       0, 0, {}, {}, {}, {}},
      {"an event labelled L with its task labelled L: minutes once, count 2",
       [&](ModelRecords& m, AppState&) {
         Task::Args t;
         t.labelIds = {QStringLiteral("L")};
         // The event has no mode of its own, and the task's mode does not stand in for it: the 60
         // minutes go to "-".
         t.modeId = QStringLiteral("taskMode");
         m.task("t", t);
         Event::Args a = labelled({"L"});
         // No task has the id "gone", so it adds no label. L comes once from the event and once
         // from the task, which gives a count of 2 but 60 minutes, not 120.
         a.taskIds = {QStringLiteral("t"), QStringLiteral("gone")};
         m.event("e", nine, a);
       },
       1, 60, {"-=60"}, {"-=60"}, {"L=60"}, {"L=2"}},
      {"an unlabelled event takes its one task's labels",
       [&](ModelRecords& m, AppState&) {
         Task::Args t;
         // Both labels get the full 60 minutes; the time is not split between them.
         t.labelIds = {QStringLiteral("L"), QStringLiteral("K")};
         m.task("t", t);
         Event::Args a = labelled({});
         a.taskIds = {QStringLiteral("t")};
         m.event("e", nine, a);
       },
       1, 60, {"-=60"}, {"-=60"}, {"L=60", "K=60"}, {"L=1", "K=1"}},
      {"labels of several tasks all count after the event's",
       [&](ModelRecords& m, AppState&) {
         Task::Args t;
         t.labelIds = {QStringLiteral("L")};
         m.task("t1", t);
         // A task without labels between two labelled ones adds nothing and does not stop the
         // walk.
         m.task("bare", Task::Args{});
         t.labelIds = {QStringLiteral("K"), QStringLiteral("N")};
         m.task("t2", t);
         // The event's K is met first, then L from t1, then K again and N from t2. Hence the order
         // K, L, N and a count of 2 for K.
         Event::Args a = labelled({"K"});
         a.taskIds = {QStringLiteral("t1"), QStringLiteral("bare"), QStringLiteral("t2")};
         m.event("e", nine, a);
       },
       1, 60, {"-=60"}, {"-=60"}, {"K=60", "L=60", "N=60"}, {"K=2", "L=1", "N=1"}},
      {"paths P and Q each get the full minutes",
       [&](ModelRecords& m, AppState&) {
         // P and Q get 60 minutes each, so with the second event the path sums add up to 180 while
         // the scheduled time is 120.
         m.event("pq", nine, labelled({}, {}, {"P", "Q"}));
         m.event("none", at(2026, 3, 10, 11), labelled({}, {}, {}));
       },
       2, 120, {"-=120"}, {"P=60", "Q=60", "-=60"}, {}, {}},
      {"a zero-length labelled event counts 1 and adds no hours",
       [&](ModelRecords& m, AppState&) {
         // The entry stays in the list with 0 minutes, so its keys still appear in the sums and
         // its label is still counted.
         m.event("zero", nine, labelled({"L"}))->durationMinutes = 0;
       },
       1, 0, {"-=0"}, {"-=0"}, {"L=0"}, {"L=1"}},
      {"an event starting 23:00 on the last day counts all 120 minutes",
       [&](ModelRecords& m, AppState&) {
         // Runs until 01:00 on the 11th; the minutes are not cut at the end of the range.
         m.event("late", at(2026, 3, 10, 23), labelled({}))->durationMinutes = 120;
         // Runs into the 10th but starts on the 9th, so it is left out: the start alone decides.
         m.event("before", at(2026, 3, 9, 23), labelled({}))->durationMinutes = 120;
       },
       1, 120, {"-=120"}, {"-=120"}, {}, {}},
      {"a finished top-level task adds its estimate", taskCase([](Task::Args&) {}), 1, 30,
       {"M=30"}, {"-=30"}, {"L=30"}, {"L=1"}},
      {"a finished task with a linked event adds nothing",
       taskCase([](Task::Args& a) { a.eventIds = {QStringLiteral("elsewhere")}; }), 0, 0, {}, {},
       {}, {}},
      {"a subtask adds nothing", taskCase([](Task::Args& a) { a.parentId = QStringLiteral("p"); }),
       0, 0, {}, {}, {}, {}},
      {"a habit's task adds nothing",
       taskCase([](Task::Args& a) { a.habitId = QStringLiteral("h"); }), 0, 0, {}, {}, {}, {}},
      {"an unplanned task adds nothing", taskCase([](Task::Args& a) { a.assignedDate.reset(); }),
       0, 0, {}, {}, {}, {}},
      {"an open task adds nothing", taskCase([](Task::Args& a) { a.isCompleted = false; }), 0, 0,
       {}, {}, {}, {}},
      {"a task planned the next day adds nothing",
       taskCase([&](Task::Args& a) { a.assignedDate = at(2026, 3, 11); }), 0, 0, {}, {}, {}, {}},
      {"an archived task counts like any other",
       taskCase([](Task::Args& a) { a.archived = true; }), 1, 30, {"M=30"}, {"-=30"}, {"L=30"},
       {"L=1"}},
      {"events first, then tasks, in first-met order",
       [&](ModelRecords& m, AppState&) {
         // Added before the event, yet its mode M comes after N, since entries list events ahead
         // of tasks.
         m.task("t", finished(day));
         // K is named twice on one event: its 60 minutes count once, its count is 2. L gets 60
         // from the event and 30 from the task, which makes 90.
         m.event("a", nine, labelled({"K", "L", "K"}, "N"));
       },
       2, 90, {"N=60", "M=30"}, {"-=90"}, {"K=60", "L=90"}, {"K=2", "L=2"}},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case, so that no record of one case reaches the sums of the next.
    AppState app;
    ModelRecords make{app};
    c.setup(make, app);
    const DateRange range = rangeFor(ChartRange::day, day);
    const std::vector<TimeEntry> entries = timeEntries(app, range);
    EXPECT_EQ(int(entries.size()), c.entries);
    EXPECT_EQ(scheduledMinutes(entries), c.scheduled);
    EXPECT_EQ(shown(minutesByMode(entries)), c.byMode);
    EXPECT_EQ(shown(minutesByPath(entries)), c.byPath);
    EXPECT_EQ(shown(minutesByLabel(entries)), c.minutesByLabel);
    EXPECT_EQ(shown(countByLabel(entries)), c.countByLabel);
  }
}

// Sums tell ids apart by where their text lies only as a shortcut: the
// same text in another copy is the same key, across enough keys to grow
// the index, with the keyless entry kept in its first-met place.
TEST(AnalyticsEntries, SumsMergeEqualIdsWhateverCopyHoldsThem) {
  constexpr int kKeys = 40;
  QStringList shared;
  for (int i = 0; i < kKeys; ++i) shared << QStringLiteral("tag-%1").arg(i);
  // Building from pointer and length makes a new buffer. Plain assignment would share the old one,
  // and the test would then compare equal addresses.
  const auto copyOf = [](const QString& id) { return QString(id.constData(), id.size()); };
  std::vector<TimeEntry> entries;
  for (int i = 0; i < kKeys; ++i) {
    // Puts the keyless entry in fourth place, ahead of tag-3, so tag-3 and the keys after it move
    // up by one.
    if (i == 3) entries.push_back({5, std::nullopt, {}, {}});
    // The label appears as the shared text and as a copy, which must merge into one key within a
    // single entry.
    entries.push_back({i, shared[i], {shared[i], copyOf(shared[i])}, {shared[i]}});
  }
  // Runs backwards, so an order taken from the latest meeting instead of the first would show.
  for (int i = kKeys - 1; i >= 0; --i)
    entries.push_back({100, copyOf(shared[i]), {copyOf(shared[i])}, {copyOf(shared[i])}});
  entries.push_back({7, std::nullopt, {}, {}});

  const TagMinutes byMode = minutesByMode(entries);
  const TagMinutes byPath = minutesByPath(entries);
  const LabelSums byLabel = minutesByLabel(entries);
  const LabelSums counts = countByLabel(entries);
  // 40 tags and the keyless entry make 41 keys; a copy taken for a new key would raise this.
  ASSERT_EQ(byMode.size(), std::size_t(kKeys + 1));
  EXPECT_EQ(byMode.entries()[3].first, std::nullopt);
  // 5 from the entry before tag-3 and 7 from the last one.
  EXPECT_EQ(byMode.value(std::nullopt), 12);
  EXPECT_EQ(byPath.value(std::nullopt), 12);
  for (int i = 0; i < kKeys; ++i) {
    SCOPED_TRACE(i);
    // Skips index 3, the keyless entry: tag-2 is at 2 and tag-3 at 4.
    EXPECT_EQ(byMode.entries()[i < 3 ? i : i + 1].first, shared[i]);
    EXPECT_EQ(byMode.value(copyOf(shared[i])), i + 100);
    EXPECT_EQ(byPath.value(shared[i]), i + 100);
    // Two copies of one label on an entry add its minutes once and count twice.
    EXPECT_EQ(byLabel.value(copyOf(shared[i])), i + 100);
    // Two from the first pass, where the entry names the label twice, and one from the second.
    EXPECT_EQ(counts.value(shared[i]), 3);
  }
}

TEST(AnalyticsEntries, CapacityIsExceededOnlyPastTheFullDay) {
  ScopedTimeZone zone("Europe/Berlin");
  const DateRange range = rangeFor(ChartRange::day, at(2026, 3, 10));
  // 1000 + 440 is exactly the 1440 minutes of the day: full, but not over.
  std::vector<TimeEntry> entries{{1000}, {440}};
  EXPECT_FALSE(overCapacity(range, entries));
  EXPECT_EQ(unscheduledMinutes(range, entries), 0);
  std::vector<DonutSlice> slices;
  // With 0 minutes left no slice is added, so the chart gets no empty part.
  appendUnscheduled(slices, unscheduledMinutes(range, entries), 0xFF888888);
  EXPECT_TRUE(slices.empty());
  entries.push_back({1});
  EXPECT_TRUE(overCapacity(range, entries));
  // At 1441 minutes the rest stays 0 and does not become -1.
  EXPECT_EQ(unscheduledMinutes(range, entries), 0);
  // 1440 - 300 leaves 1140 minutes, now enough for a slice.
  appendUnscheduled(slices, unscheduledMinutes(range, {{300}}), 0xFF888888);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_EQ(slices[0].label, "Unscheduled");
  EXPECT_EQ(slices[0].minutes, 1140);
  // The slice stands for no tag, so it has no id.
  EXPECT_FALSE(slices[0].id);
}

TEST(AnalyticsEntries, SlicesAndBarsNameLiveTagsAndFallBackForGoneOnes) {
  ScopedTimeZone zone("Europe/Berlin");
  AppState app;
  ModelRecords make{app};
  // The one tag given a colour; "plain" has none set and is drawn in the fallback colour.
  make.tag("work", TagKind::Mode)->colorValue = 0xFF112233;
  make.tag("plain", TagKind::Mode);
  make.tag("deep", TagKind::Label);
  // Holds a live tag, an id with no tag behind it and no id at all. The two entries without a mode
  // add up to 0 + 45 = 45.
  const std::vector<TimeEntry> entries{
      {30, QStringLiteral("plain"), {"deep"}, {"gone"}},
      {90, QStringLiteral("gone"), {"gone"}, {}},
      {30, QStringLiteral("work"), {}, {}},
      {0, std::nullopt, {"zero"}, {}},
      {45, std::nullopt, {}, {}},
  };
  const Argb fallback = 0xFF777777;
  QStringList slices;
  for (const DonutSlice& s : donutSlices(app, minutesByMode(entries), "No mode", fallback))
    slices << QStringLiteral("%1 %2 %3 %4")
                  .arg(s.id.value_or("-"), s.label, QString::number(s.color, 16))
                  .arg(s.minutes);
  // Largest first; the tie of 30 keeps the order the keys were met in.
  EXPECT_EQ(slices, (QStringList{"gone No mode ff777777 90", "- No mode ff777777 45",
                                 "plain plain ff777777 30", "work work ff112233 30"}));
  const std::vector<DonutSlice> paths =
      donutSlices(app, minutesByPath(entries), "No project", fallback);
  // "gone" gets the 30 minutes of the first entry and the empty key the other 90 + 30 + 0 + 45 =
  // 165, so the empty key comes first.
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].label, "No project");
  EXPECT_FALSE(paths[0].id);
  // An id whose tag is missing keeps its own slice; it borrows the label but is not merged with
  // the keyless one.
  EXPECT_EQ(paths[1].id, QStringLiteral("gone"));
  EXPECT_EQ(paths[1].label, "No project");

  // With false the values are minutes turned into hours: 90 / 60 = 1.5 for "gone" and 30 / 60 =
  // 0.5 for "deep". "zero" has 0 minutes and gets no bar.
  const std::vector<Bar> hours = labelBars(app, minutesByLabel(entries), false, 0xFF0000FF);
  ASSERT_EQ(hours.size(), 2u);
  EXPECT_EQ(hours[0].label, "Label");
  EXPECT_DOUBLE_EQ(hours[0].value, 1.5);
  EXPECT_EQ(hours[1].label, "deep");
  EXPECT_DOUBLE_EQ(hours[1].value, 0.5);
  // With true the values are plain counts, so "zero" now has a bar. All three labels count 1, and
  // "zero", met last, stays last.
  const std::vector<Bar> counts = labelBars(app, countByLabel(entries), true, 0xFF0000FF);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[2].id, QStringLiteral("zero"));
  EXPECT_DOUBLE_EQ(counts[2].value, 1);
}

TEST(ReflectionFiltersValue, CloneOwnsItsSetsAndEmptinessCoversEveryField) {
  ReflectionFilters filters;
  EXPECT_TRUE(filters.isEmpty());
  // Spaces alone are no name to search for, so the filter still counts as empty.
  filters.name = QStringLiteral("  ");
  EXPECT_TRUE(filters.isEmpty());
  filters.modeIds.insert(QStringLiteral("b"));
  filters.modeIds.insert(QStringLiteral("a"));
  // Inserting an id again changes neither the size nor its place: b stays before a.
  filters.modeIds.insert(QStringLiteral("b"));
  EXPECT_EQ(filters.modeIds.ids(), (QStringList{"b", "a"}));
  ReflectionFilters copy = filters.clone();
  // Changes to the copy must not reach the source, which still has two modes and no kinds below.
  copy.modeIds.insert(QStringLiteral("c"));
  copy.kinds.append(HitKind::goal);
  EXPECT_EQ(filters.modeIds.size(), 2);
  EXPECT_TRUE(filters.kinds.isEmpty());
  EXPECT_FALSE(filters.isEmpty());

  // Sets one field on a fresh filter, so a field that isEmpty() forgot could not hide behind
  // another.
  const auto one = [](std::function<void(ReflectionFilters&)> set) {
    ReflectionFilters f;
    set(f);
    return f.isEmpty();
  };
  EXPECT_FALSE(one([](auto& f) { f.name = QStringLiteral(" x "); }));
  // A range that is present counts as a filter even with default bounds; presence decides, not
  // content.
  EXPECT_FALSE(one([](auto& f) { f.dateRange = DateRange{}; }));
  EXPECT_FALSE(one([](auto& f) { f.dueRange = DateRange{}; }));
  EXPECT_FALSE(one([](auto& f) { f.completion = Completion::complete; }));
  EXPECT_FALSE(one([](auto& f) { f.kinds.append(HitKind::event); }));
  EXPECT_FALSE(one([](auto& f) { f.labelIds.insert(QStringLiteral("l")); }));
  EXPECT_FALSE(one([](auto& f) { f.pathIds.insert(QStringLiteral("p")); }));
}

}  // namespace
}  // namespace lumenfold::test
