/*
 * Checks how AppState keeps several profiles in one database file: switching, deleting, linking
 * local data to an account and signing out. The fixture points APPDATA at a temporary directory,
 * and its helpers fill that file and read it back through short-lived AppState objects. What a
 * test sees through them therefore comes from disk and not from the memory of the object under
 * test. A forwarding database that refuses to read one profile supplies the failure case.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../database_test_support.h"
#include "app_state_fixture.h"
#include "state/persistence_coordinator.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// The real file, except that reading one profile's records fails.
class FailingReads : public ForwardingDatabase {
 public:
  // Takes over the real database. failFor is the profile id whose records cannot be read.
  FailingReads(std::unique_ptr<AppDatabase> real, QString failFor)
      : ForwardingDatabase(std::move(real)), failFor_(std::move(failFor)) {}

  // This is no coroutine, so the exception leaves the call itself and not the returned task. Reads
  // for other owners go to the real database.
  QCoro::Task<LoadedRecords> loadAll(const QString& ownerId) override {
    if (ownerId == failFor_) throw DatabaseError(QStringLiteral("disk I/O error"));
    return ForwardingDatabase::loadAll(ownerId);
  }

 private:
  QString failFor_;
};

class AppStateProfilesTest : public ::testing::Test {
 protected:
  // "default" holds task "mine", a second profile holds "theirs"; answers
  // the second profile's id.
  QString twoProfilesOnFile() {
    // Lives only inside this helper, so the tests meet the two profiles purely as file content.
    AppState app;
    complete(app.load());
    ModelRecords make{app};
    app.touch({make.task("mine")});
    const QString other = app.createUser("Other")->id;
    // The switch comes before the second touch, because records are filed under the profile that
    // is current.
    complete(app.switchUser(other));
    app.touch({make.task("theirs")});
    // Ends on "default", so the next AppState to load starts there. There is no explicit flush:
    // the callers rely on the switches having written both tasks.
    complete(app.switchUser("default"));
    return other;
  }

  // What a fresh start finds for each profile.
  QStringList taskIdsOnFile(const QString& uid) {
    // A separate object, so that unsaved records of the caller's AppState cannot appear in the
    // answer.
    AppState app;
    complete(app.load());
    complete(app.switchUser(uid));
    QStringList ids;
    for (const auto& t : app.taskStore().live()) ids << t->id;
    // Sorted so that callers can compare with a fixed list whatever the store's order.
    ids.sort();
    return ids;
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
};

TEST_F(AppStateProfilesTest, FailedSwitchKeepsThePreviousProfileCurrentAndItsRecords) {
  const QString other = twoProfilesOnFile();
  AppState app;
  // Has to be set before load(), which opens the database. The captured id is read after the
  // co_await, so the lambda object must outlive the coroutine it starts.
  app.persistence().setOpener([other]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
    std::unique_ptr<AppDatabase> real = co_await AppDatabase::open();
    co_return std::make_unique<FailingReads>(std::move(real), other);
  });
  complete(app.load());
  ASSERT_TRUE(app.taskStore().byId("mine"));

  // The read error passes through switchUser and complete() to the caller instead of being
  // swallowed.
  EXPECT_THROW(complete(app.switchUser(other)), DatabaseError);

  // Three things must agree after the failure: the current id in memory, the cleared switching
  // flag and the stored current_user. A wrong current_user would start the next run in the
  // unreadable profile.
  EXPECT_EQ(app.users().uid, "default");
  EXPECT_FALSE(app.switchingUser());
  EXPECT_EQ(complete(app.getSetting("current_user")), "default");
  EXPECT_TRUE(app.taskStore().byId("mine"));
  EXPECT_FALSE(app.taskStore().byId("theirs"));

  // Saves after the failure file nothing under the wrong profile.
  app.touch({ModelRecords{app}.task("later")});
  complete(app.flush());
  complete(app.saveFull());
  EXPECT_EQ(taskIdsOnFile("default"), (QStringList{"later", "mine"}));
  EXPECT_EQ(taskIdsOnFile(other), QStringList{"theirs"});
}

TEST_F(AppStateProfilesTest, SwitchToTheCurrentOrAnUnknownIdDoesNothing) {
  AppState app;
  complete(app.load());
  int notified = 0;
  QObject::connect(&app, &AppState::changed, [&] { ++notified; });
  complete(app.switchUser("default"));
  // An id that is not in the profile list is ignored without an exception or a changed signal.
  complete(app.switchUser("nobody"));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(app.users().uid, "default");
}

TEST_F(AppStateProfilesTest, DeletingTheCurrentProfileLoadsTheNextOne) {
  const QString other = twoProfilesOnFile();
  AppState app;
  complete(app.load());
  AppState single;  // the only profile is never deleted
  // This AppState is never loaded, so deleteUser meets the one profile a new AppState begins with.
  complete(single.deleteUser(single.currentUser()));
  EXPECT_EQ(single.users().users.size(), 1u);

  // Deleting the current profile also switches: the remaining one becomes current, its records
  // replace the old ones in the stores and its id is saved.
  complete(app.deleteUser(app.currentUser()));
  EXPECT_EQ(app.users().uid, other);
  EXPECT_TRUE(app.taskStore().byId("theirs"));
  EXPECT_FALSE(app.taskStore().byId("mine"));
  EXPECT_EQ(complete(app.getSetting("current_user")), other);
}

TEST_F(AppStateProfilesTest, LinkingDefaultDataStampsUnsharedRecordsAndClearsUndo) {
  AppState app;
  complete(app.load());
  // Recording must be on before the subtask is added, otherwise there would be no entry for the
  // linking to clear.
  app.undo().enable();
  ModelRecords make{app};
  const auto mine = make.task("mine");
  // Has a share id and a foreign owner. Linking must keep that owner, yet still leave the record
  // marked dirty.
  const auto shared = make.task("shared", {.sync = {.ownerId = "friend", .shareId = "s1"}});
  app.addSubtask(mine, "Step");
  ASSERT_TRUE(app.undo().canUndo());

  complete(app.linkLocalDataToAccount("acct"));

  EXPECT_EQ(app.users().uid, "acct");
  EXPECT_EQ(mine->ownerId, "acct");
  EXPECT_EQ(shared->ownerId, "friend");
  EXPECT_TRUE(shared->dirty);
  EXPECT_FALSE(app.undo().canUndo());
  EXPECT_EQ(app.users().users.size(), 1u) << "the profile list is left as it was";
  EXPECT_EQ(complete(app.getSetting("current_user")), "acct");

  // Linking to the same account again must do no harm: after the restart the task is still found
  // under "acct".
  complete(app.linkLocalDataToAccount("acct"));
  AppState restarted;
  complete(restarted.load());
  EXPECT_EQ(restarted.users().uid, "acct");
  EXPECT_TRUE(restarted.taskStore().byId("mine"));
}

TEST_F(AppStateProfilesTest, SignOutLeavesOnlyTheDefaultProfileAndEmptyStores) {
  twoProfilesOnFile();
  AppState app;
  complete(app.load());
  // Changes a project from its default, active, so that the later check can tell whether sign-out
  // reset it.
  app.setProjectActive("p1", false);
  // Every account key goes with the rest; the cloud's address is how the
  // planner was set up, and stays.
  const QStringList keys{"shares:acct", "published:acct", "profile:acct", "calcred:cal-1"};
  const QStringList kept{"cloud_backend", "cloud_address"};
  for (const QString& key : keys + kept) complete(app.setSetting(key, "x"));
  complete(app.clearLocalDataForSignOut());
  for (const QString& key : keys) EXPECT_FALSE(complete(app.getSetting(key))) << key.toStdString();
  for (const QString& key : kept) EXPECT_EQ(complete(app.getSetting(key)), "x") << key.toStdString();
  EXPECT_TRUE(app.isProjectActive("p1"));
  ASSERT_EQ(app.users().users.size(), 1u);
  EXPECT_EQ(app.currentUser()->id, "default");
  EXPECT_EQ(app.currentUser()->name, "Me");
  EXPECT_FALSE(app.hasAnyRecords());

  // Saves after sign-out, to show that a full save does not bring "mine" back: only "fresh" may be
  // in the default profile.
  app.touch({ModelRecords{app}.task("fresh")});
  complete(app.saveFull());
  AppState restarted;
  complete(restarted.load());
  EXPECT_EQ(restarted.users().users.size(), 1u);
  EXPECT_EQ(taskIdsOnFile("default"), QStringList{"fresh"});
  EXPECT_EQ(complete(restarted.getSetting("current_user")), "default");
  // Repeats the key checks on the restarted AppState, since the first round could have been
  // answered from memory.
  for (const QString& key : keys) EXPECT_FALSE(complete(restarted.getSetting(key))) << key.toStdString();
  for (const QString& key : kept) EXPECT_EQ(complete(restarted.getSetting(key)), "x") << key.toStdString();
}

}  // namespace
}  // namespace lumenfold::test
