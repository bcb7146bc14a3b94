/*
 * Checks what AppState::load does beyond reading rows: it prunes old tombstones, heals goal links,
 * drops orphan path tags, clears the selection and notifies listeners, and it still finishes when
 * the database can't be opened. The tests that read stored data first fill a planner file under a
 * temporary APPDATA directory, from SQL scripts or through an earlier model, and then load it with
 * a fresh AppState.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../database_test_support.h"
#include "app_state_fixture.h"
#include "state/persistence_coordinator.h"
#include "state/services/project/project_service.h"
#include "state/services/task/task_service.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class AppStateLoadTest : public ::testing::Test {
 protected:
  QString dbPath() const { return dir_.filePath(QStringLiteral("planner/planner.db")); }

  // Must stay ahead of appData_, whose initializer takes the path from it; members are destroyed
  // in reverse, so the directory is removed last.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  ScopedTimeZone zone_{"UTC"};
};

TEST_F(AppStateLoadTest, PrunesOldCleanAcknowledgedTombstonesAndNotifiesOnce) {
  buildDatabase(QStringLiteral("db_v44.sql"), dbPath());
  // Works on the file that the first script left at the same path, so the order of the two
  // matters.
  buildDatabase(QStringLiteral("tombstones_at_load.sql"), dbPath());
  // Set before the load because tombstone age is measured against it: from 1 June, 91 days back is
  // 2 March and 89 days back is 4 March, with the cut-off in between.
  FakeClock clock(DateTime::utc(2026, 6, 1));
  AppState app;
  app.selection().toggle(SelectionKind::Task, "t1");
  QStringList log;
  QObject::connect(&app, &AppState::changed, [&] { log << "model"; });
  QObject::connect(&app.weatherBus(), &ChangeBus::changed, [&] { log << "weather"; });

  complete(app.load());

  const TagStore& tags = app.tagStore();
  EXPECT_FALSE(tags.anyById("old-acked")) << "91 days old";
  EXPECT_TRUE(tags.anyById("recent-acked")) << "89 days old";
  // Age alone is not enough: a tombstone with unsaved changes or without an acknowledgement is
  // kept, however old.
  EXPECT_TRUE(tags.anyById("old-dirty"));
  EXPECT_TRUE(tags.anyById("old-never-acked"));
  EXPECT_TRUE(tags.byId("live"));
  EXPECT_FALSE(app.goalStore().anyById("old-goal"));
  // Pruning changes the model in memory, so it has to leave a save pending for the flush below to
  // write.
  EXPECT_TRUE(app.tracker().savePending());
  EXPECT_TRUE(app.taskStore().byId("t1")) << "the fixture's own rows came through";
  EXPECT_TRUE(app.taskService().mergeDurationOnDrop());
  EXPECT_FALSE(app.selection().isNotEmpty());
  // Comparing the whole list checks the order and also that neither signal came twice.
  EXPECT_EQ(log, (QStringList{"weather", "model"}));
  EXPECT_FALSE(app.undo().isEnabled()) << "the caller enables undo";

  // The pruned rows leave the file with the next save.
  complete(app.flush());
  AppState again;
  complete(again.load());
  EXPECT_FALSE(again.tagStore().anyById("old-acked"));
  EXPECT_TRUE(again.tagStore().anyById("recent-acked"));
}

TEST_F(AppStateLoadTest, LoadReadsProjectStatesHealsLinksAndDropsOrphanPathTags) {
  {
    // The block ends this model before the second one reads the file it saved.
    AppState app;
    complete(app.load());
    ModelRecords make{app};
    auto target = make.goal("target", {.name = "Launch", .accomplished = true});
    make.goal("link", {.name = "stale", .linkTargetId = QStringLiteral("target")});
    app.goalStore().softDelete(*target);
    make.tag("orphan", TagKind::Path);
    make.tag("kept", TagKind::Path, QStringLiteral("link"));
    make.task("t", {.pathIds = {"orphan", "kept"}});
    complete(app.setSetting(QStringLiteral("inactive_projects"), QStringLiteral("[\"p1\"]")));
    complete(app.saveFull());
  }
  AppState app;
  complete(app.load());
  const auto link = app.goalStore().byId("link");
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->linkTargetId);
  // The link takes over the deleted target's name before it is cut, so "stale" becomes "Launch"
  // and the goal stands on its own.
  EXPECT_EQ(link->name, "Launch");
  EXPECT_FALSE(app.tagStore().byId("orphan"));
  EXPECT_TRUE(app.tagStore().byId("kept"));
  // Dropping the tag also takes its id out of the tasks that carried it.
  EXPECT_EQ(app.taskStore().byId("t")->pathIds, QStringList{"kept"});
  EXPECT_FALSE(app.projects().isProjectActive("p1"));
  EXPECT_TRUE(app.projects().isProjectActive("p2"));
}

TEST_F(AppStateLoadTest, FailedOpenStillPrunesAndNotifies) {
  AppState app;
  app.persistence().setOpener([]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
    throw DatabaseError(QStringLiteral("disk on fire"));
    // Never reached, but a co_return is what makes the lambda a coroutine: the exception is then
    // kept in the task and raised when it is awaited, not thrown out of the call itself.
    co_return std::unique_ptr<RecordDatabase>();
  });
  int notified = 0;
  QObject::connect(&app, &AppState::changed, [&] { ++notified; });
  complete(app.load());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(app.users().users.size(), 1u);
  EXPECT_EQ(app.taskStore().live().size(), 0u);
  EXPECT_FALSE(app.persistence().hasDatabase());
}

}  // namespace
}  // namespace lumenfold::test
