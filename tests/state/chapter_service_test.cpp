/*
 * Checks the chapter service: adding and editing chapters, their goals and tasks, lookups by day,
 * purging a share, and repeating series. The tests call the service and then read the chapter and
 * task stores directly, while the recorded touches show what was reported and in how many steps.
 * Share rights and hidden calendars come from sets in the fixture that a test can alter between
 * calls. The series tests build on a master chapter whose rule creates the other members; applying
 * a rule again reconciles the existing members with it.
 */
#include "state/services/chapter_service.h"

#include <gtest/gtest.h>

#include "models/chapter.h"
#include "recurrence_fixture.h"
#include "support/test_support.h"

using namespace lumenfold;
using lumenfold::test::day;
using lumenfold::test::RecurrenceFixture;

namespace {

// Today is Wednesday 2026-03-11 in Berlin.
struct ChapterServiceTest : ::testing::Test, RecurrenceFixture {
  // Members are built in the order they are declared, so the clock exists before the service and
  // outlives it. This date is the line between past and future members in the reshaping test.
  FakeClock clock{DateTime::local(2026, 3, 11, 9)};
  // The stores come from the base class and therefore exist already. The callbacks capture the
  // test object and look at its user id, shares and hidden calendars when they are called, so a
  // test may change those after the service has been built. A chapter or task without a calendar
  // counts as visible.
  ChapterService chapterService{
      tracker,
      chapters,
      tasks,
      [this] { return uid; },
      [this](const std::optional<QString>& s) { return canEdit(s); },
      [this](const std::optional<QString>& c) { return !c || !hiddenCalendars.contains(*c); }};

  std::shared_ptr<Chapter> chapter(const QString& name, DateTime start, DateTime end) {
    return chapterService.addChapter(name, start, end);
  }
  static QStringList names(const ChapterService::ChapterList& list) {
    QStringList out;
    for (const auto& c : list) out.append(c->name);
    return out;
  }
  // "start..end" day keys of the live members of a series, by start.
  QStringList spans(const QString& seriesId) const {
    // Sorts a list of pointers, so the order of the store is neither relied on nor changed.
    std::vector<std::shared_ptr<Chapter>> members;
    for (const auto& c : chapters.live()) {
      if (c->seriesId == seriesId) members.push_back(c);
    }
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return a->startDate < b->startDate; });
    QStringList out;
    // Day keys carry no leading zeros, which is why the expected strings read "2026-3-9" and not
    // "2026-03-09".
    for (const auto& c : members) out.append(dayKey(c->startDate) + ".." + dayKey(c->endDate));
    return out;
  }
};

// The two dates may come in either order and with times of day: 10 May 18:30 and 3 May 07:00 are
// stored as 3 to 10 May at midnight. Name and note keep their outer spaces.
TEST_F(ChapterServiceTest, AddOrdersTheSpanAndCutsTimes) {
  auto c = chapterService.addChapter("Trip ", DateTime::local(2026, 5, 10, 18, 30),
                                     DateTime::local(2026, 5, 3, 7), " note", {"L"},
                                     QStringLiteral("M"));
  EXPECT_EQ(c->name, "Trip ");
  EXPECT_EQ(c->note, " note");
  EXPECT_EQ(c->startDate, day(2026, 5, 3));
  EXPECT_EQ(c->endDate, day(2026, 5, 10));
  EXPECT_EQ(c->labelIds, QStringList({"L"}));
  EXPECT_EQ(c->modeId, "M");
  EXPECT_EQ(c->ownerId, uid);
  EXPECT_EQ(chapters.byId(c->id), c);
  EXPECT_EQ(touchedIds(), QStringList({c->id}));

  clearTouches();
  // Reversed and with a time, yet these dates reduce to the span already stored, so nothing is
  // reported. The comparison has to come after the dates are put in order and cut.
  chapterService.setChapterDates(c, DateTime::local(2026, 5, 10, 12), day(2026, 5, 3));
  EXPECT_TRUE(touches.empty());
  chapterService.setChapterDates(c, day(2026, 5, 12), day(2026, 5, 4));
  EXPECT_EQ(c->startDate, day(2026, 5, 4));
  EXPECT_EQ(c->endDate, day(2026, 5, 12));
  // Both ends moved, but in one call and therefore in one report.
  EXPECT_EQ(touches.size(), 1u);
}

TEST_F(ChapterServiceTest, EditsRespectShareRights) {
  auto c = chapter("Trip", day(2026, 5, 3), day(2026, 5, 10));
  chapterService.assignChapterToShare(c, QStringLiteral("s1"));
  EXPECT_EQ(c->shareId, "s1");
  // The chapter joins the share while it can still be edited, and only then is the right
  // withdrawn. Each edit below must then be dropped silently, without changing the chapter or
  // reporting anything.
  viewOnlyShares.insert("s1");
  clearTouches();
  chapterService.renameChapter(c, "Other");
  chapterService.setChapterNote(c, "x");
  chapterService.setChapterDates(c, day(2026, 6, 1), day(2026, 6, 2));
  chapterService.addGoalToChapter(c, "G");
  chapterService.deleteChapter(c->id);
  EXPECT_EQ(c->name, "Trip");
  EXPECT_TRUE(c->note.isEmpty());
  EXPECT_TRUE(c->goalIds.isEmpty());
  EXPECT_TRUE(chapters.byId(c->id));
  EXPECT_TRUE(touches.empty());
}

TEST_F(ChapterServiceTest, ImpliedAndExplicitGoals) {
  auto c = chapter("Trip", day(2026, 5, 3), day(2026, 5, 10));
  // The flag marks a goal as implied. Such a goal appears in both lists, so goalIds alone is
  // enough to know which goals a chapter has.
  chapterService.addGoalToChapter(c, "G", true);
  chapterService.addGoalToChapter(c, "H");
  EXPECT_EQ(c->goalIds, QStringList({"G", "H"}));
  EXPECT_EQ(c->impliedGoalIds, QStringList({"G"}));

  clearTouches();
  chapterService.addGoalToChapter(c, "H", true);  // explicit stays explicit
  EXPECT_TRUE(touches.empty());
  // Adding a goal again without the flag only takes it off the implied list; its place in goalIds
  // stays and it is not entered twice.
  chapterService.addGoalToChapter(c, "G");  // implied becomes explicit
  EXPECT_EQ(c->goalIds, QStringList({"G", "H"}));
  EXPECT_TRUE(c->impliedGoalIds.isEmpty());
  EXPECT_EQ(touches.size(), 1u);

  chapterService.addGoalToChapter(c, "I", true);
  // Removing an implied goal must clear both lists, or the implied one would keep an id the
  // chapter no longer has.
  chapterService.removeGoalFromChapter(c, "I");
  EXPECT_EQ(c->goalIds, QStringList({"G", "H"}));
  EXPECT_TRUE(c->impliedGoalIds.isEmpty());
}

// Filing is a change to the task, so the task's share decides. The chapter belongs to no share,
// yet task b is refused because its own share is view-only.
TEST_F(ChapterServiceTest, DeletingFreesTheTasksAndFilingAsksTheTasksShare) {
  auto c = chapter("Trip", day(2026, 5, 3), day(2026, 5, 10));
  auto a = task("a");
  auto b = task("b");
  b->shareId = "s1";
  viewOnlyShares.insert("s1");
  chapterService.setTaskChapter(a, c);
  chapterService.setTaskChapter(b, c);
  EXPECT_EQ(a->chapterId, c->id);
  EXPECT_FALSE(b->chapterId);

  clearTouches();
  chapterService.deleteChapter(c->id);
  EXPECT_FALSE(chapters.byId(c->id));
  EXPECT_FALSE(a->chapterId);
  // The chapter and the task it frees are reported together, chapter first, so that both belong to
  // one step.
  EXPECT_EQ(touches.size(), 1u);
  EXPECT_EQ(touchedIds(), QStringList({c->id, "a"}));
}

TEST_F(ChapterServiceTest, DayQueriesUseSpanOrderAndSkipHiddenCalendars) {
  auto may = chapter("May", day(2026, 5, 1), day(2026, 5, 10));
  auto inner = chapter("Inner", day(2026, 5, 3), day(2026, 5, 5));
  auto twinB = chapter("b", day(2026, 6, 1), day(2026, 6, 2));
  auto twinA = chapter("a", day(2026, 6, 1), day(2026, 6, 2));
  auto twinUpper = chapter("Z", day(2026, 6, 1), day(2026, 6, 2));
  auto hidden = chapter("Hidden", day(2026, 4, 1), day(2026, 5, 30));
  // This chapter starts before the others and covers most of their days, so it would come first in
  // the answers below if the calendar filter were left out.
  hidden->calendarId = "off";
  hiddenCalendars.insert("off");

  // May and Inner both cover the 4th; the one that starts earlier is returned.
  EXPECT_EQ(chapterService.chapterContaining(day(2026, 5, 4)), may);
  // The last day counts up to its final minute. Three chapters share this span, so the name
  // decides, and plain character order puts the capital "Z" before "a" and "b".
  EXPECT_EQ(chapterService.chapterContaining(DateTime::local(2026, 6, 2, 23, 59)), twinUpper);
  // Hidden is the only chapter on this day, so the answer is null.
  EXPECT_FALSE(chapterService.chapterContaining(day(2026, 4, 15)));
  EXPECT_EQ(names(chapterService.chaptersOn(day(2026, 5, 4))), QStringList({"May", "Inner"}));
  EXPECT_EQ(names(chapterService.chaptersChronological()),
            QStringList({"May", "Inner", "Z", "a", "b"}));

  // A chapter ending on the span's first day counts; the order of the two days does not.
  const auto forward =
      names(chapterService.chaptersIntersecting(day(2026, 5, 10), day(2026, 6, 1)));
  EXPECT_EQ(forward, QStringList({"May", "Z", "a", "b"}));
  EXPECT_EQ(
      names(chapterService.chaptersIntersecting(DateTime::local(2026, 6, 1, 8), day(2026, 5, 10))),
      forward);
  // Hidden runs until 30 May and would overlap this gap; the visible chapters end on the 10th or
  // start on 1 June.
  EXPECT_TRUE(chapterService.chaptersIntersecting(day(2026, 5, 11), day(2026, 5, 31)).empty());
  (void)inner;
  (void)twinA;
  (void)twinB;
}

TEST_F(ChapterServiceTest, TasksForChapterSortsOpenFirstAndLeavesOutHiddenAndArchived) {
  auto c = chapter("Trip", day(2026, 5, 3), day(2026, 5, 10));
  // Files each task under the chapter whatever else the caller sets, so the rows below differ only
  // in what the test is about.
  const auto filed = [&](const QString& id, TaskInit init = {}) {
    init.chapterId = c->id;
    return task(id, std::move(init));
  };
  filed("b");
  filed("a", {.isCompleted = true});
  filed("B");
  filed("c", {.archived = true});
  filed("d", {.calendarId = QStringLiteral("off")});
  filed("e", {.parentId = QStringLiteral("b")});
  hiddenCalendars.insert("off");
  QStringList ids;
  for (const auto& t : chapterService.tasksForChapter(*c)) ids.append(t->id);
  // Open tasks come first, with "B" before "b", and the completed "a" follows them despite its
  // name. Left out are the archived c, d in a hidden calendar, and e, which is a subtask of b.
  EXPECT_EQ(ids, QStringList({"B", "b", "a"}));
}

TEST_F(ChapterServiceTest, PurgeShareRemovesLiveAndDeletedChapters) {
  auto live = chapter("Live", day(2026, 5, 3), day(2026, 5, 4));
  auto gone = chapter("Gone", day(2026, 5, 3), day(2026, 5, 4));
  auto own = chapter("Own", day(2026, 5, 3), day(2026, 5, 4));
  live->shareId = "s1";
  gone->shareId = "s1";
  // A deleted chapter can no longer be found with byId but may still be in the store, so the
  // checks after the purge use anyById.
  chapterService.deleteChapter(gone->id);
  clearTouches();
  chapterService.purgeShare("s1");
  EXPECT_FALSE(chapters.anyById(live->id));
  EXPECT_FALSE(chapters.anyById(gone->id));
  EXPECT_TRUE(chapters.byId(own->id));
  ASSERT_EQ(touches.size(), 1u);
  // The purged chapters are gone from the store, so the report names no records; it still tells
  // listeners that something changed. A second purge finds nothing and sends no report.
  EXPECT_TRUE(touches[0].empty());
  clearTouches();
  chapterService.purgeShare("s1");
  EXPECT_TRUE(touches.empty());
}

TEST_F(ChapterServiceTest, WeeklySeriesCoversTwoYearsWithTheMastersLength) {
  // Monday the 16th to Wednesday the 18th.
  auto master = chapter("Sprint", day(2026, 3, 16), day(2026, 3, 18));
  master->goalIds = {"G"};
  master->pathIds = {"p"};
  master->labelIds = {"L"};
  clearTouches();
  chapterService.setChapterRecurrence(master, Recurrence(RecurrenceFreq::weekly));
  ASSERT_TRUE(master->seriesId);
  const QStringList all = spans(*master->seriesId);
  // The master plus 104 weekly copies. The last starts 728 days after 16 March 2026, on 13 March
  // 2028; one more week would pass the two-year mark.
  ASSERT_EQ(all.size(), 105);
  EXPECT_EQ(all[1], "2026-3-23..2026-3-25");
  EXPECT_EQ(all.last(), "2028-3-13..2028-3-15");
  // All the copies arrive in a single report, not one for each chapter.
  EXPECT_EQ(touches.size(), 1u);
  // Copies take over the master's goals and labels but not its rule. If they repeated too, every
  // member could start a series of its own.
  for (const auto& c : chapters.live()) {
    if (c == master) continue;
    EXPECT_EQ(c->goalIds, QStringList({"G"}));
    EXPECT_EQ(c->labelIds, QStringList({"L"}));
    EXPECT_FALSE(c->recurrence.repeats());
  }

  // The same rule again adds nothing.
  chapterService.setChapterRecurrence(master, Recurrence(RecurrenceFreq::weekly));
  EXPECT_EQ(spans(*master->seriesId), all);
  EXPECT_TRUE(chapterService.chapterInSeries(*master));
}

TEST_F(ChapterServiceTest, ReshapingKeepsThePastAndRestoresDeletedMembers) {
  // Weekly from Monday 2 March until 30 March; today is the 11th.
  auto master = chapter("Week", day(2026, 3, 2), day(2026, 3, 3));
  // The last date is inclusive: weekly steps from 2 March give the 9th, 16th, 23rd and 30th, and
  // the 30th is kept.
  const Recurrence weekly(RecurrenceFreq::weekly, {}, day(2026, 3, 30));
  chapterService.setChapterRecurrence(master, weekly);
  // Copied out, because the master loses its series id when the repetition ends and the test still
  // needs it to find the members left behind.
  const QString seriesId = *master->seriesId;
  EXPECT_EQ(spans(seriesId),
            QStringList({"2026-3-2..2026-3-3", "2026-3-9..2026-3-10", "2026-3-16..2026-3-17",
                         "2026-3-23..2026-3-24", "2026-3-30..2026-3-31"}));
  const QString deletedId = chapterService.chapterContaining(day(2026, 3, 23))->id;
  chapterService.deleteChapter(deletedId);
  // Applying an unchanged rule fills the gap left by the deleted member. The new chapter has its
  // own id, so the deleted one is replaced and not revived.
  chapterService.setChapterRecurrence(master, weekly);
  EXPECT_EQ(spans(seriesId).size(), 5);
  EXPECT_NE(chapterService.chapterContaining(day(2026, 3, 23))->id, deletedId);

  // Monthly until May: the 9th stays (past), later weeks go, 2 April and May come.
  chapterService.setChapterRecurrence(master,
                                      Recurrence(RecurrenceFreq::monthly, {}, day(2026, 5, 2)));
  EXPECT_EQ(spans(seriesId), QStringList({"2026-3-2..2026-3-3", "2026-3-9..2026-3-10",
                                          "2026-4-2..2026-4-3", "2026-5-2..2026-5-3"}));

  // An empty rule ends the series: future copies go and the master leaves it. The member of 9
  // March lies in the past and stays, still carrying the old series id.
  chapterService.setChapterRecurrence(master, Recurrence());
  EXPECT_FALSE(master->seriesId);
  EXPECT_EQ(spans(seriesId), QStringList({"2026-3-9..2026-3-10"}));
  EXPECT_FALSE(chapterService.chapterInSeries(*master));
}

TEST_F(ChapterServiceTest, SharedChapterNeverRepeatsAndSeriesDeleteGoesThroughEachMember) {
  auto shared = chapter("Shared", day(2026, 3, 16), day(2026, 3, 16));
  shared->shareId = "s1";
  chapterService.setChapterRecurrence(shared, Recurrence(RecurrenceFreq::daily));
  EXPECT_FALSE(shared->seriesId);
  EXPECT_FALSE(shared->recurrence.repeats());
  // Only repetition is refused for a shared chapter. A rule that does not repeat is stored,
  // together with its end date.
  chapterService.setChapterRecurrence(shared,
                                      Recurrence(RecurrenceFreq::none, {}, day(2026, 4, 1)));
  EXPECT_EQ(shared->recurrence.until(), day(2026, 4, 1));

  auto master = chapter("Daily", day(2026, 3, 16), day(2026, 3, 16));
  chapterService.setChapterRecurrence(master,
                                      Recurrence(RecurrenceFreq::daily, {}, day(2026, 3, 18)));
  // Files a task under a member, so that deleting the series can be seen to free tasks just as
  // deleting a single chapter does.
  auto filedTask = task("t", {.chapterId = master->id});
  chapterService.deleteChapterSeries(*master->seriesId);
  EXPECT_TRUE(spans(*master->seriesId).isEmpty());
  EXPECT_FALSE(filedTask->chapterId);
}

}  // namespace
