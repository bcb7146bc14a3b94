/*
 * Checks which tasks doNowSuggestions offers from an app state, and in what order. The tests fill
 * the app through the fixture's helpers, set task fields directly and compare the returned ids.
 * The clock stands at 10:00 on 5 March 2026 in Berlin unless a test moves it. Where the ids are
 * sorted first, only membership is checked, not order.
 */
#include "state/app_state/do_now_suggestions.h"

#include <gtest/gtest.h>

#include "app_state_fixture.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class DoNowTest : public ::testing::Test {
 protected:
  QStringList suggested(std::optional<int> freeMinutes = std::nullopt, int slotCount = 5,
                        const QSet<QString>& dismissed = {}) {
    QStringList ids;
    for (const auto& task : doNowSuggestions(app, freeMinutes, slotCount, dismissed))
      ids << task->id;
    return ids;
  }
  // Made in order, each a minute older than the next.
  std::shared_ptr<Task> today(const QString& id) {
    return make.task(id, {.assignedDate = DateTime::local(2026, 3, 5),
                          .createdAt = DateTime::local(2026, 3, 1, 0, made_++)});
  }
  std::shared_ptr<Chapter> chapter(const QString& id, DateTime start, DateTime end) {
    auto c = std::make_shared<Chapter>(
        Chapter::Args{.id = id, .name = id, .startDate = start, .endDate = end});
    app.chapterStore().add(c);
    return c;
  }

  // Members are built in this order: the zone must hold before the clock's local time is worked
  // out, and both before app is built.
  ScopedTimeZone zone_{"Europe/Berlin"};
  FakeClock clock_{DateTime::local(2026, 3, 5, 10, 0)};
  AppState app;
  ModelRecords make{app};
  int made_ = 0;
};

QStringList sorted(QStringList ids) {
  ids.sort();
  return ids;
}

TEST_F(DoNowTest, TakesTodayThenTheChapterThenTheBacklogEachOnce) {
  today("a");
  auto both = today("both");
  chapter("march", DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 9));
  both->chapterId = QStringLiteral("march");
  make.task("filed", {.chapterId = QStringLiteral("march")});
  make.task("loose");
  make.task("other day", {.assignedDate = DateTime::local(2026, 3, 6)});
  make.task("sub", {.parentId = QStringLiteral("loose")});

  // "both" qualifies as a task of today and of the chapter, but takes one place, the earlier. The
  // task assigned to 6 March and the subtask stay out.
  EXPECT_EQ(suggested(), (QStringList{"a", "both", "filed", "loose"}));
  EXPECT_EQ(suggested(std::nullopt, 2), (QStringList{"a", "both"}));
  EXPECT_TRUE(suggested(std::nullopt, 0).isEmpty());
}

TEST_F(DoNowTest, OffersOnlyWhatCanStartAndFitsTheFreeTime) {
  auto long_ = today("long");
  long_->estimatedMinutes = 45;
  today("done")->isCompleted = true;
  auto held = today("held");
  // 15:00 today is still ahead of the clock, so this event holds its task back; yesterday's event
  // below no longer does.
  make.event("later", DateTime::local(2026, 3, 5, 15, 0), {.taskIds = {"held"}});
  auto past = today("held yesterday");
  make.event("before", DateTime::local(2026, 3, 4, 15, 0), {.taskIds = {"held yesterday"}});
  auto prerequisite = make.task("first");
  // Assigned to tomorrow, the prerequisite stays out of the list itself while it still blocks
  // "waiting".
  prerequisite->assignedDate = DateTime::local(2026, 3, 6);
  today("waiting")->dependencyIds = {"first"};
  today("dismissed");

  // The 45-minute task doesn't fit into 30 minutes; a task without an estimate does.
  EXPECT_EQ(suggested(30, 5, {"dismissed"}), (QStringList{"held yesterday"}));
  EXPECT_EQ(sorted(suggested(std::nullopt, 5, {"dismissed"})),
            (QStringList{"held yesterday", "long"}));
  EXPECT_TRUE(suggested(0, 5, {"dismissed"}).isEmpty()) << "no free minutes, nothing fits";

  prerequisite->isCompleted = true;
  // The flag was set straight on the task, so the derived caches must be dropped by hand.
  app.invalidateDerivedCaches();
  EXPECT_TRUE(suggested(std::nullopt, 5, {"dismissed"}).contains("waiting"));
}

TEST_F(DoNowTest, BacklogTasksOfActiveChaptersWaitForTheirChapter) {
  chapter("ended", DateTime::local(2026, 2, 20), DateTime::local(2026, 3, 4));
  // The chapter holding today is the one that started first.
  chapter("march", DateTime::local(2026, 3, 1), DateTime::local(2026, 3, 9));
  // Its last day is today, so it is still active and holds its task back.
  chapter("ending", DateTime::local(2026, 3, 3), DateTime::local(2026, 3, 5));
  chapter("next", DateTime::local(2026, 3, 10), DateTime::local(2026, 3, 20));
  make.task("of ended", {.chapterId = QStringLiteral("ended")});
  make.task("of ending", {.chapterId = QStringLiteral("ending")});
  make.task("of next", {.chapterId = QStringLiteral("next")});
  // No chapter has this id, so the task counts as plain backlog.
  make.task("of gone", {.chapterId = QStringLiteral("gone")});

  EXPECT_EQ(sorted(suggested()), (QStringList{"of ended", "of gone"}));
}

TEST_F(DoNowTest, FollowsTheLogicalDay) {
  clock_.set(DateTime::local(2026, 3, 6, 2, 0));
  today("yesterday's");
  make.task("tomorrow's", {.assignedDate = DateTime::local(2026, 3, 6)});
  // With the day starting at 04:00, 02:00 on 6 March still belongs to 5 March.
  app.setDayStartMinutes(4 * 60);
  EXPECT_EQ(suggested(), QStringList{"yesterday's"});
}

}  // namespace
}  // namespace lumenfold::test
