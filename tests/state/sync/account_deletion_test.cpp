/*
 * Runs account deletion against an in-process cloud and checks what is left at each point where it
 * can stop. Every test starts from a verified account whose uid owns the local data. The deletion
 * first awaits a proof, then goes through the session's cleanup hooks, and removes the account
 * only when none of them reports a failure. The tests make one stage fail at a time and read the
 * cloud to see how far the attempt got. The local side is covered by a clean-up that needs the old
 * uid, and by the saving of a ghosted event to the account.
 */
#include "state/sync/account_deletion.h"

#include <gtest/gtest.h>

#include "state/sync/profile_service.h"
#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

// A verified account linked to the local data, over an in-process cloud.
struct AccountDeletionTest : ::testing::Test {
  // The order matters. Signing up creates the uid, confirming changes the server's side only until
  // the refresh loads it, and linking gives the local data that uid. Settling last lets the sync
  // this causes finish, so no test begins with a cycle still under way.
  AccountDeletionTest() {
    complete(app.load());
    complete(session.auth().signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), {}));
    uid = *session.auth().uid();
    cloud->confirmEmail(uid);
    complete(session.auth().refreshEmailVerified());
    complete(app.linkLocalDataToAccount(uid));
    settle(session.sync());
  }

  std::optional<QString> setting(const QString& key) { return complete(app.getSetting(key)); }
  QString failureOf(QCoro::Task<> task) {
    try {
      complete(std::move(task));
    } catch (const std::exception& e) {
      return errorMessage(e);
    }
    return QStringLiteral("<none>");
  }

  // Members are built in this order and destroyed in reverse. The clock comes before the timers
  // made from it, APPDATA points into the temporary directory before the app exists, and the
  // session goes away before the app and cloud it was built from.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>();
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  AppState app;
  CloudSession session{CloudClients::inProcess(cloud), app, timers.factory()};
  QString uid;
};

TEST_F(AccountDeletionTest, NothingRunsWithoutAnAccountOrBeforeTheProofAndCloudWorkIsHeldThroughout) {
  int proofs = 0;
  // Starts out filled, so the later check for an empty optional can pass only if the proof ran and
  // overwrote it.
  std::optional<QString> usableDuringProof = QStringLiteral("<unset>");
  const auto failingProof = [&]() -> QCoro::Task<> {
    ++proofs;
    usableDuringProof = session.usableUid()();
    throw CloudError(QStringLiteral("wrong-password"));
    // Never reached, but it makes the lambda a coroutine. Without it the throw would happen at the
    // call itself and not when the task is awaited.
    co_return;
  };
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(failingProof, session)), QStringLiteral("wrong-password"));
  EXPECT_EQ(proofs, 1);
  // No sync, ticker, retry or save may start while the proof runs.
  EXPECT_FALSE(usableDuringProof);
  EXPECT_TRUE(cloud->account(uid)) << "a failed proof deletes nothing";
  EXPECT_FALSE(session.cloudWorkHeld()) << "the hold ends with the attempt";
  EXPECT_EQ(session.usableUid()(), uid);

  // With nobody signed in the deletion fails before it asks for the proof, so the count stays at
  // one.
  complete(session.auth().signOut());
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(failingProof, session)),
            QStringLiteral("No signed-in account to delete."));
  EXPECT_EQ(proofs, 1);
}

TEST_F(AccountDeletionTest, CredentialsPublishedLinksOrOwnedSharesLeftBehindKeepTheAccount) {
  const auto proof = []() -> QCoro::Task<> { co_return; };
  const QString links = QStringLiteral("published_templates");
  // Two links with different owners, so that the last check can tell deleting by owner from
  // emptying the collection.
  for (const auto& [id, owner] : {std::pair{"mine", uid}, std::pair{"theirs", QStringLiteral("someone-else")}}) {
    cloud->commit({DocumentWrite{links, QString::fromLatin1(id),
                                 Json{{"ownerUid", owner.toStdString()}, {"name", "Recipes"}, {"kind", "task"}}}});
  }
  // A reference to the session's own hooks: a hook replaced here is the one the next attempt
  // calls.
  AccountCleanupHooks& hooks = session.cleanupHooks();
  hooks.purgeCredentials = []() -> QCoro::Task<> {
    throw CloudError(QStringLiteral("internal"), QStringLiteral("The server answered 500"));
    co_return;
  };
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(proof, session)),
            QStringLiteral("The server still holds your calendar connections (The server answered "
                           "500); your account was not deleted."));
  EXPECT_TRUE(cloud->account(uid));
  EXPECT_TRUE(cloud->document(links, QStringLiteral("mine"))) << "nothing goes before the purge";

  hooks.purgeCredentials = []() -> QCoro::Task<> { co_return; };
  // Kept aside and put back later, because the remaining attempts have to delete the link for
  // real.
  const auto realLinks = hooks.deletePublishedTemplates;
  ASSERT_TRUE(realLinks);
  hooks.deletePublishedTemplates = []() -> QCoro::Task<QStringList> { co_return QStringList{QStringLiteral("Recipes")}; };
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(proof, session)),
            QStringLiteral("These published templates could not be deleted: Recipes. Your account "
                           "was not deleted."));
  EXPECT_TRUE(cloud->account(uid));

  hooks.deletePublishedTemplates = realLinks;
  int shareRuns = 0;
  hooks.deleteOrLeaveShares = [&]() -> QCoro::Task<QStringList> {
    // A non-empty list names what could not be deleted. The first run returns "Garden" and stops
    // the attempt; the second returns nothing and lets the deletion go on.
    co_return ++shareRuns == 1 ? QStringList{QStringLiteral("Garden")} : QStringList{};
  };
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(proof, session)),
            QStringLiteral("These shares you own could not be deleted: Garden. Your account was not "
                           "deleted."));
  EXPECT_TRUE(cloud->account(uid));
  EXPECT_TRUE(session.auth().uid());
  EXPECT_FALSE(cloud->document(links, QStringLiteral("mine"))) << "the account's link went first";

  // The link is already gone by now and the attempt still succeeds, so a deletion that stopped
  // halfway can be repeated.
  EXPECT_EQ(failureOf(deleteAccountAndCloudData(proof, session)), QStringLiteral("<none>"));
  EXPECT_FALSE(cloud->account(uid));
  EXPECT_FALSE(session.auth().uid());
  EXPECT_TRUE(cloud->document(links, QStringLiteral("theirs"))) << "another owner's link stays";
}

TEST_F(AccountDeletionTest, KeepingThePlansDropsSharedRecordsAndTheAccountsSettings) {
  const auto mine = app.addTask(QStringLiteral("Mine"));
  const auto shared = app.addTask(QStringLiteral("Theirs"));
  // The shareId is what sets the two tasks apart: the one that has it is dropped after the
  // deletion, the other stays.
  shared->shareId = QStringLiteral("s1");
  app.touch({shared});
  complete(session.profile().setDisplayName(QStringLiteral("Ada")));
  // Three of these keys must go and theme_mode must stay. The profile key is not written here
  // because setting the display name has already stored it.
  for (const QString& key : {QStringLiteral("shares:") + uid, QStringLiteral("published:") + uid,
                             QStringLiteral("calcred:cal-1"), QStringLiteral("theme_mode")}) {
    complete(app.setSetting(key, QStringLiteral("x")));
  }
  ASSERT_TRUE(setting(QStringLiteral("profile:") + uid));

  complete(deleteAccountAndCloudData([]() -> QCoro::Task<> { co_return; }, session));
  // The uid is handed over from the fixture, since the session no longer has one once the account
  // is deleted.
  complete(keepLocalDataAfterDeletion(session, app, uid));
  EXPECT_TRUE(app.taskById(mine->id));
  EXPECT_FALSE(app.taskById(shared->id));
  for (const QString& key : {QStringLiteral("shares:") + uid, QStringLiteral("published:") + uid,
                             QStringLiteral("profile:") + uid, QStringLiteral("calcred:cal-1")}) {
    EXPECT_FALSE(setting(key)) << key.toStdString();
  }
  EXPECT_EQ(setting(QStringLiteral("theme_mode")), QStringLiteral("x"));
}

TEST_F(AccountDeletionTest, GhostingASharedEventHereIsSavedToTheAccount) {
  const auto event = app.addEvent(30, QStringLiteral("Standup"), DateTime::utc(2026, 3, 10, 9));
  event->shareId = QStringLiteral("s1");
  app.touch({event});
  app.toggleEventGhost(event->id);
  // Toggling the ghost returns without waiting for the save it starts, so the cloud document is
  // read only after the profile has settled.
  complete(session.profile().settled());
  EXPECT_EQ(session.profile().ghostOn(), QStringList{event->id});
  const auto prefs = cloud->document(QStringLiteral("users/") + uid + QStringLiteral("/private"),
                                     QStringLiteral("prefs"));
  ASSERT_TRUE(prefs);
  // A missing field reads as an empty array and shows up as a plain mismatch, not as an exception.
  EXPECT_EQ(prefs->data.value("ghostOn", Json::array()), Json::array({event->id.toStdString()}));
}

}  // namespace
}  // namespace lumenfold::test
