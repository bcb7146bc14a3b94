/*
 * Runs the profile service against an in-process cloud, so that each test can compare its
 * accessors with the documents and settings it leaves behind. Tests seed the cloud or the settings
 * table first, then start the service, whose first load merges the two and may save back at once.
 * Loads and saves are coroutines, so a test settles the service before it trusts the documents.
 * Traffic is counted by a meter in the gateway, and failures are injected through the device's
 * scripted store underneath it.
 */
#include "state/sync/profile_service.h"

#include <gtest/gtest.h>

#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// One device signed in to a verified account of an in-process cloud, with
// its profile service over a store the test can fail.
class ProfileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    uid = device.signIn(*cloud, QStringLiteral("ada@example.com"));
    // A second verified account on the same cloud gives the friend tests a real address to look up
    // and a uid to add.
    other = otherDevice.signIn(*cloud, QStringLiteral("bea@example.com"));
  }

  // Builds the service without starting it, so a test can still seed data. The suppliers hold a
  // raw pointer into the fixture and the callbacks hold this, so a service must not outlive its
  // test.
  std::unique_ptr<ProfileService> makeService(std::optional<QString> authName = std::nullopt) {
    AuthService* auth = &device.auth;
    auto service = std::make_unique<ProfileService>(
        device.app, gateway, [authName] { return authName; },
        [auth]() -> std::optional<QString> {
          const auto user = auth->currentUser();
          return user ? user->email : std::nullopt;
        },
        [auth]() -> std::optional<QString> {
          // Being signed in is not enough: the uid is withheld until the account is ready, and
          // without a uid the service leaves the cloud alone.
          return auth->accountReady() ? auth->uid() : std::nullopt;
        });
    // Both callbacks are set before start(), since the first load can already report values taken
    // from the cloud.
    service->onCloudAccountability = [this](bool on, std::optional<DateTime> at) {
      adopted.emplace_back(on, at);
    };
    service->onCloudGhostOverrides = [this](const QStringList& on, const QStringList& off) {
      ghosts.emplace_back(on, off);
    };
    return service;
  }
  // Starts the service and lets its load and the saves it asks for finish.
  std::unique_ptr<ProfileService> loaded(std::optional<QString> authName = std::nullopt) {
    auto service = makeService(std::move(authName));
    service->start();
    settle(*service);
    return service;
  }
  // The first drain lets queued work begin, settled() then waits for it, and the last drain
  // delivers whatever its completion queued.
  void settle(ProfileService& service) {
    drain();
    complete(service.settled());
    drain();
  }
  // Commits straight to the cloud, past the gateway, so seeding neither counts on the meter nor
  // meets an injected failure.
  void put(const QString& collection, const QString& id, const Json& data) {
    cloud->commit({DocumentWrite{collection, id, data, false}});
  }
  // A missing document becomes a null Json, so a test can ask about a field without checking for
  // the document first.
  Json privateDoc() {
    const auto doc = cloud->document(QStringLiteral("users/%1/private").arg(uid), QStringLiteral("prefs"));
    return doc ? doc->data : Json();
  }
  Json publicDoc() {
    const auto doc = cloud->document(QStringLiteral("users"), uid);
    return doc ? doc->data : Json();
  }

  // Declaration order matters from here down: the timers need the clock, the devices need the
  // cloud and the timers, and the gateway needs the meter and the device.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>(QString());
  SyncDevice device{cloud, timers};
  SyncDevice otherDevice{cloud, timers};
  CostMeter meter;
  CloudProfileGateway gateway{meter, device.scripted, device.auth.client()};
  QString uid;
  QString other;
  std::vector<std::pair<bool, std::optional<DateTime>>> adopted;
  std::vector<std::pair<QStringList, QStringList>> ghosts;
};

TEST_F(ProfileServiceTest, PrivateDocumentsReadWithTheirDefaults) {
  struct Case {
    const char* name;
    Json doc;
    QString policy;
    bool emailInvites;
    bool accountability;
    QStringList ghostOn;
  };
  // A field counts only when its type and spelling are exact; otherwise its default stands. So
  // "FRIENDS" reads as everyone and the text "true" leaves accountability off. In a list the bad
  // items alone are dropped: e1, 7, e2 gives e1 and e2.
  const std::vector<Case> cases = {
      {"empty", Json::object(), "everyone", true, false, {}},
      {"capital FRIENDS", {{"invitePolicy", "FRIENDS"}}, "everyone", true, false, {}},
      {"friends", {{"invitePolicy", "friends"}}, "friends", true, false, {}},
      {"invites null", {{"emailInvites", nullptr}}, "everyone", true, false, {}},
      {"invites \"no\"", {{"emailInvites", "no"}}, "everyone", true, false, {}},
      {"invites off", {{"emailInvites", false}}, "everyone", false, false, {}},
      {"accountability as text", {{"accountability", "true"}}, "everyone", true, false, {}},
      {"accountability on",
       {{"accountability", true}, {"accountabilityAt", "2026-03-01T08:00:00Z"}},
       "everyone", true, true, {}},
      {"ghosts", {{"ghostOn", {"e1", 7, "e2"}}, {"ghostOff", "nope"}}, "everyone", true, false,
       {"e1", "e2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(QStringLiteral("users/%1/private").arg(uid), QStringLiteral("prefs"), c.doc);
    // Each case from a device that has not mirrored the profile yet.
    complete(device.app.setSetting(QStringLiteral("profile:") + uid, QString()));
    adopted.clear();
    const auto service = loaded();
    EXPECT_EQ(service->invitePolicy(), c.policy);
    EXPECT_EQ(service->emailInvites(), c.emailInvites);
    EXPECT_EQ(service->accountability(), c.accountability);
    EXPECT_EQ(service->ghostOn(), c.ghostOn);
    EXPECT_TRUE(service->ghostOff().isEmpty());
    EXPECT_EQ(adopted.size(), c.accountability ? 1u : 0u);
    if (c.accountability) {
      // The document stores 08:00 UTC, while the callback hands over local time, hence the
      // conversion before comparing.
      EXPECT_EQ(adopted[0].second, DateTime::utc(2026, 3, 1, 8).toLocal());
    }
  }
}

TEST_F(ProfileServiceTest, AnOldPublicDocumentMovesToThePrivateOneAndLosesItsAddress) {
  put(QStringLiteral("users"), uid,
      {{"displayName", " Ada "}, {"email", "ada@example.com"}, {"friendUids", {other.toStdString()}},
       {"invitePolicy", "friends"}});
  const auto service = loaded();
  EXPECT_EQ(service->displayName(), QStringLiteral("Ada"));
  EXPECT_EQ(service->friendUids(), QStringList{other});
  const Json priv = privateDoc();
  EXPECT_EQ(priv["friendUids"], Json::array({other.toStdString()}));
  EXPECT_EQ(priv["invitePolicy"], "friends");
  // Nobody else can read the address from the profile any more.
  EXPECT_TRUE(publicDoc()["email"].is_null());
  // The mirror holds what was loaded.
  const auto mirror = complete(device.app.getSetting(QStringLiteral("profile:") + uid));
  ASSERT_TRUE(mirror);
  EXPECT_EQ(Json::parse(mirror->toStdString())["invitePolicy"], "friends");
}

TEST_F(ProfileServiceTest, FriendsByAddressGoThroughTheAccountsServer) {
  const auto service = loaded();
  struct Case {
    QString address;
    bool added;
    std::optional<QString> error;
  };
  const std::vector<Case> cases = {
      {"   ", false, std::nullopt},
      {" ADA@Example.com ", false, "That's your own email address."},
      {"nobody@example.com", false, "No account uses that email address."},
      {" Bea@example.com", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    EXPECT_EQ(complete(service->addFriendByEmail(c.address)), c.added);
    if (c.error) {
      EXPECT_EQ(service->error(), c.error);
    }
  }
  settle(*service);
  EXPECT_EQ(service->friendUids(), QStringList{other});
  EXPECT_EQ(privateDoc()["friendUids"], Json::array({other.toStdString()}));
  // A friend already there, or oneself, writes nothing.
  const qint64 writes = meter.runWrites();
  complete(service->addFriend(other));
  complete(service->addFriend(uid));
  EXPECT_EQ(meter.runWrites(), writes);
}

TEST_F(ProfileServiceTest, LabelsFallBackToAShortUidAndAreCached) {
  const auto service = loaded();
  // No account has this uid, so the label is its first six characters. The second call must leave
  // the read count alone, which shows that a failed lookup is cached too.
  EXPECT_EQ(complete(service->labelFor(QStringLiteral("abcdefghij"))), QStringLiteral("abcdef"));
  const qint64 reads = meter.runReads();
  EXPECT_EQ(complete(service->labelFor(QStringLiteral("abcdefghij"))), QStringLiteral("abcdef"));
  EXPECT_EQ(meter.runReads(), reads);
  complete(service->setDisplayName(QStringLiteral("  Ada Lovelace ")));
  // The account's own label has to follow the new name, trimmed, without waiting for another load.
  EXPECT_EQ(complete(service->labelFor(uid)), QStringLiteral("Ada Lovelace"));
}

TEST_F(ProfileServiceTest, ASaveAskedForDuringAnotherIsWrittenAfterIt) {
  const auto service = loaded();
  // Neither waits: the second arrives while the first is being written.
  auto first = service->setDisplayName(QStringLiteral("Ada"));
  auto second = service->setInvitePolicy(QStringLiteral("friends"));
  auto third = service->setDisplayName(QStringLiteral("Ada L."));
  EXPECT_TRUE(service->saving());
  complete(std::move(first));
  complete(std::move(second));
  complete(std::move(third));
  settle(*service);
  EXPECT_EQ(publicDoc()["displayName"], "Ada L.");
  EXPECT_EQ(privateDoc()["invitePolicy"], "friends");
  EXPECT_FALSE(service->saving());
}

TEST_F(ProfileServiceTest, TheFirstLoadCarriesTheNameAndLocalAccountabilityBoth) {
  // The cloud holds no profile yet, so the first load has to send up both the sign-in name and
  // this local setting; neither save may overwrite the other.
  complete(device.app.setSetting(QStringLiteral("accountability_enabled"), QStringLiteral("1")));
  complete(device.app.setSetting(QStringLiteral("accountability_enabled_at"),
                                 QStringLiteral("2026-03-09T07:30:00Z")));
  const auto service = loaded(QStringLiteral(" Ada "));
  EXPECT_EQ(publicDoc()["displayName"], "Ada");
  EXPECT_EQ(privateDoc()["accountability"], true);
  EXPECT_EQ(DateTime::parseIso8601(
                QString::fromStdString(privateDoc()["accountabilityAt"].get<std::string>())),
            DateTime::utc(2026, 3, 9, 7, 30));
  // The value came from this device, so there is nothing to adopt and the callback stays silent.
  EXPECT_TRUE(adopted.empty());
}

TEST_F(ProfileServiceTest, AFailedSaveIsNotRevertedByTheNextLoad) {
  auto service = loaded();
  // With commits failing, the service reports the error but keeps the choice locally, while the
  // cloud document stays without it.
  device.scripted.failCommits = QStringLiteral("unavailable");
  complete(service->setInvitePolicy(QStringLiteral("friends")));
  EXPECT_EQ(service->error(), QString::fromUtf8(ProfileService::kSaveError));
  EXPECT_EQ(service->invitePolicy(), QStringLiteral("friends"));
  EXPECT_FALSE(privateDoc().contains("invitePolicy"));

  // A later start of the program, back online.
  device.scripted.failCommits.reset();
  // Destroyed before the next one is built; a plain assignment would run both at once. The choice
  // can then come back only from what was stored on the device.
  service.reset();
  service = loaded();
  EXPECT_EQ(service->invitePolicy(), QStringLiteral("friends"));
  EXPECT_EQ(privateDoc()["invitePolicy"], "friends");
  EXPECT_FALSE(service->error());
}

TEST_F(ProfileServiceTest, AnUnverifiedAccountReadsAndWritesNothing) {
  const QString fresh = [&] {
    complete(device.auth.signOut());
    complete(device.auth.signUp(QStringLiteral("cy@example.com"), QStringLiteral("secret-1"), {}));
    // The new account has a uid as soon as it signs up, yet it is not ready, so the service's own
    // supplier still returns none.
    return *device.auth.uid();
  }();
  complete(device.app.adoptFirebaseUser(fresh));
  const auto service = loaded(QStringLiteral("Cy"));
  complete(service->setDisplayName(QStringLiteral("Cy")));
  complete(service->setGhostOverrides({QStringLiteral("e1")}, {}));
  EXPECT_EQ(meter.runReads(), 0);
  EXPECT_EQ(meter.runWrites(), 0);
  // The lists are kept here all the same.
  EXPECT_EQ(service->ghostOn(), QStringList{QStringLiteral("e1")});
}

}  // namespace
}  // namespace lumenfold::test
