/*
 * Checks published template links at two levels. The first tests drive the service over a fake
 * gateway that records calls, fails on demand and can hold an answer back, which makes limits,
 * overlapping operations, caching and stale lists observable. The later ones put the real gateway
 * over the in-process cloud and check that the template documents and the registry of their ids
 * change together. In both, the service works from a uid supplier and keeps its list in the
 * settings table as a cache.
 */
#include "state/sync/published_templates_service.h"

#include <gtest/gtest.h>

#include "state/sync/sync_fixture.h"

namespace lumenfold::test {
namespace {

// A well-formed id that the id check lets through, though no list in these tests contains it.
const QString kId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

// A gateway that keeps what it is asked, can fail with a code and can hold
// each call until the test lets it go.
class FakeGateway : public PublishedTemplateGateway {
 public:
  // The call and its record are noted before step() can wait or throw, so a held or failed call
  // still shows up in the lists.
  QCoro::Task<> publish(PublishedTemplate t) override {
    calls << QStringLiteral("publish");
    published.push_back(t);
    co_await step();
  }
  QCoro::Task<> republish(PublishedTemplate t) override {
    calls << QStringLiteral("republish");
    published.push_back(t);
    co_await step();
  }
  QCoro::Task<> unpublish(QString, QString id) override {
    calls << QStringLiteral("unpublish ") + id;
    co_await step();
  }
  QCoro::Task<std::vector<PublishedTemplate>> listMine(QString) override {
    calls << QStringLiteral("list");
    // The server's list as it stands when asked.
    std::vector<PublishedTemplate> answer(list);
    co_await step();
    co_return answer;
  }
  // Succeeds with nothing found; the fetch test looks at which ids get this far and at what a
  // failure turns into.
  QCoro::Task<std::optional<PublishedTemplate>> fetchPublic(QString id) override {
    calls << QStringLiteral("fetch ") + id;
    co_await step();
    co_return std::nullopt;
  }

  // While set, each call ends in a CloudError with this code; it stays in force until a test
  // changes it.
  std::optional<QString> failWith;
  // A call waits on the completion it found here. Resetting the member lets later calls through
  // while an earlier one stays parked, to be released through the test's own copy.
  std::shared_ptr<SyncCompletion> hold;
  std::vector<PublishedTemplate> list;
  std::vector<PublishedTemplate> published;
  QStringList calls;

 private:
  QCoro::Task<> step() {
    // The wait comes before the failure check, so a held call fails or succeeds by what failWith
    // says at its release.
    if (hold) co_await waitFor(hold);
    if (failWith) throw CloudError(*failWith);
  }
};

// Undated unless a time is given, which matters because the service lists dated links ahead of
// undated ones.
PublishedTemplate link(const QString& id, std::optional<DateTime> at = std::nullopt) {
  PublishedTemplate t;
  t.id = id;
  t.name = QStringLiteral("Link ") + id;
  t.sourceId = QStringLiteral("src-") + id;
  t.updatedAt = at;
  return t;
}

// One device signed in to a verified account, its service over a fake
// gateway.
class PublishedServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { uid = device.signIn(*cloud, QStringLiteral("ada@example.com")); }

  // Starts the service and lets its first list finish, unless hold is set, in which case it
  // returns with that request still waiting.
  std::unique_ptr<PublishedTemplatesService> started() {
    AuthService* auth = &device.auth;
    auto service = std::make_unique<PublishedTemplatesService>(
        device.app, gateway,
        [this, auth]() -> std::optional<QString> {
          // Read at each call, so a test can take the account away without signing out.
          if (!verified) return std::nullopt;
          return auth->accountReady() ? auth->uid() : std::nullopt;
        },
        [] { return std::optional<QString>(QStringLiteral("Ada")); });
    service->start();
    drain();
    return service;
  }
  // The cached list as stored under the account's uid, or none if nothing was written.
  std::optional<QString> cache() { return complete(device.app.getSetting(QStringLiteral("published:") + uid)); }

  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>(QString());
  SyncDevice device{cloud, timers};
  FakeGateway gateway;
  QString uid;
  bool verified = true;
};

TEST_F(PublishedServiceTest, TheLinkLimitRefusesAPublishButNotAnUpdate) {
  // Ten links are exactly the limit, so the next publish must be refused.
  for (int i = 0; i < 10; ++i) gateway.list.push_back(link(QString::number(i)));
  auto service = started();
  ASSERT_EQ(service->mine().size(), 10u);
  EXPECT_TRUE(service->quotaReached());
  gateway.calls.clear();
  EXPECT_FALSE(complete(service->publish("task", "T", "{}", "s")));
  EXPECT_EQ(service->error(), QString::fromUtf8(PublishedTemplatesService::kLimitText));
  // The refusal is decided on the device; the server is not asked.
  EXPECT_TRUE(gateway.calls.isEmpty());
  EXPECT_EQ(service->mine().size(), 10u);

  // An update replaces a link that already exists, so the full quota does not stand in its way. It
  // also clears the earlier error.
  EXPECT_TRUE(complete(service->republish(QStringLiteral("3"), QStringLiteral("Renamed"), "{}")));
  EXPECT_FALSE(service->error());
  // The other nine links are undated, so the one that just got a date moves to the front.
  EXPECT_EQ(service->mine().front().id, QStringLiteral("3")) << "the update dates it newest";
  EXPECT_EQ(service->mine().front().name, QStringLiteral("Renamed"));
  EXPECT_EQ(gateway.published.back().payload, QStringLiteral("{}"));
}

TEST_F(PublishedServiceTest, PayloadsAreMeasuredInUtf8BytesUpToTheLimit) {
  auto service = started();
  struct Case {
    const char* what;
    QString payload;
    bool refused;
  };
  // The limit is 900000 bytes of UTF-8. U+20AC takes three bytes, so 300000 of them make exactly
  // 900000 and pass, while 300001 make 900003 and are refused although they are only a third as
  // many characters.
  const std::vector<Case> cases = {
      {"900000 ASCII bytes", QString(900000, QChar('a')), false},
      {"one byte more", QString(900001, QChar('a')), true},
      {"300000 three-byte characters", QString(300000, QChar(0x20AC)), false},
      {"300001 of them: far fewer characters, more bytes", QString(300001, QChar(0x20AC)), true},
  };
  for (const Case& c : cases) {
    const std::size_t before = gateway.published.size();
    const auto made = complete(service->publish("task", "T", c.payload, "s"));
    EXPECT_EQ(!made, c.refused) << c.what;
    // A refused payload must not reach the gateway, so the number of records sent stays the same.
    EXPECT_EQ(gateway.published.size(), before + (c.refused ? 0 : 1)) << c.what;
    // Checked in both directions: the accepted third case follows a refused one, so it also shows
    // that the old message does not linger.
    EXPECT_EQ(service->error() == QString::fromUtf8(PublishedTemplatesService::kTooLargeText), c.refused)
        << c.what;
    if (made) {
      EXPECT_FALSE(made->payload) << "the list keeps no payloads";
      EXPECT_EQ(service->mine().front().id, made->id);
      EXPECT_TRUE(isPublishedId(made->id));
      EXPECT_EQ(made->authorName, QStringLiteral("Ada"));
      // The accepted cases share the source "s", and the lookup answers with the newest of them,
      // which is at the front.
      EXPECT_EQ(service->publishIdFor(QStringLiteral("s")), service->mine().front().id);
    }
  }
  // An update is held to the same size.
  const QString id = service->mine().front().id;
  EXPECT_FALSE(complete(service->republish(id, "T", QString(900001, QChar('a')))));
  EXPECT_EQ(service->error(), QString::fromUtf8(PublishedTemplatesService::kTooLargeText));
}

TEST_F(PublishedServiceTest, WithoutAUsableAccountNothingHappensAndNothingIsSaid) {
  // Set before the service starts, so that even the first list request is covered by the check for
  // no calls below.
  verified = false;
  auto service = started();
  EXPECT_FALSE(complete(service->publish("task", "T", "{}", "s")));
  EXPECT_FALSE(complete(service->unpublish(kId)));
  EXPECT_FALSE(service->error());
  EXPECT_TRUE(gateway.calls.isEmpty()) << gateway.calls.join(',').toStdString();
}

TEST_F(PublishedServiceTest, OneOperationAtATimeAndTheOthersReturnAtOnce) {
  auto service = started();
  // Set after the start, so that the publish is what gets held and not the first list.
  gateway.hold = std::make_shared<SyncCompletion>();
  QCoro::Task<std::optional<PublishedTemplate>> first = service->publish("project", "P", "{}", "canvas");
  EXPECT_TRUE(service->busy());
  // Were these queued behind the first publish, complete() could not return here, since the hold
  // is still closed. They come back empty and leave no error.
  EXPECT_FALSE(complete(service->publish("project", "Q", "{}", "other")));
  EXPECT_FALSE(complete(service->unpublish(kId)));
  EXPECT_FALSE(service->error());
  gateway.hold->complete();
  const auto made = complete(std::move(first));
  ASSERT_TRUE(made);
  EXPECT_FALSE(service->busy());
  EXPECT_EQ(gateway.published.size(), 1u);
  EXPECT_EQ(service->publishIdFor(QStringLiteral("canvas")), made->id);
  // By the time the publish returns, the cache already holds the new link, so a restart would show
  // it.
  const Json cached = Json::parse(cache()->toStdString());
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0]["id"], made->id.toStdString());
}

TEST_F(PublishedServiceTest, CloudFailuresSayWhatFailedAndKeepTheList) {
  // The date is there to catch a failed update that changes the link anyway: a new name would come
  // with a new updatedAt.
  gateway.list.push_back(link(QStringLiteral("kept"), DateTime::utc(2026, 3, 1)));
  auto service = started();
  struct Case {
    const char* code;
    const char* verb;
    QString text;
  };
  const QString refused = QStringLiteral(
      " — you may have hit the 10-link limit, or your profile display name may have changed. Refresh "
      "and try again.");
  // Only permission-denied gets the long explanation; the other codes here blame the connection.
  // The verb is the operation that was tried.
  const std::vector<Case> cases = {
      {"permission-denied", "publish", QStringLiteral("The server refused the publish") + refused},
      {"unavailable", "publish", QStringLiteral("Couldn't publish — check your connection.")},
      {"permission-denied", "update", QStringLiteral("The server refused the update") + refused},
      {"deadline-exceeded", "update", QStringLiteral("Couldn't update — check your connection.")},
      {"unavailable", "unpublish", QStringLiteral("Couldn't unpublish — check your connection.")},
  };
  for (const Case& c : cases) {
    gateway.failWith = QString::fromLatin1(c.code);
    const std::string verb = c.verb;
    if (verb == "publish") {
      EXPECT_FALSE(complete(service->publish("task", "T", "{}", "s")));
    } else if (verb == "update") {
      EXPECT_FALSE(complete(service->republish(QStringLiteral("kept"), "New name", "{}")));
    } else {
      EXPECT_FALSE(complete(service->unpublish(QStringLiteral("kept"))));
    }
    EXPECT_EQ(service->error(), c.text) << c.code << ' ' << c.verb;
    // Each failure has to release the service. If it stayed busy, the next case would return at
    // once and leave the previous message in place.
    EXPECT_FALSE(service->busy());
    ASSERT_EQ(service->mine().size(), 1u) << c.verb;
    EXPECT_EQ(service->mine().front().updatedAt, DateTime::utc(2026, 3, 1)) << c.verb;
  }
}

TEST_F(PublishedServiceTest, AnUnreadableCacheWaitsForTheServerList) {
  // The second entry has a number for its id. The good entry beside it is dropped as well, so a
  // damaged cache cannot pass for a complete list.
  complete(device.app.setSetting(QStringLiteral("published:") + uid,
                                 QStringLiteral(R"([{"id":"good","name":"A"},{"id":7}])")));
  gateway.list = {link(QStringLiteral("server"))};
  // Holding the server's answer makes the time before it arrives visible; otherwise the drain in
  // started() would already have replaced the list.
  gateway.hold = std::make_shared<SyncCompletion>();
  auto service = started();
  EXPECT_TRUE(service->mine().empty()) << "one bad entry spoils the whole cache";
  gateway.hold->complete();
  drain();
  ASSERT_EQ(service->mine().size(), 1u);
  EXPECT_EQ(service->mine().front().id, QStringLiteral("server"));

  // A readable cache shows at once, before the server answers.
  complete(device.app.setSetting(QStringLiteral("published:") + uid,
                                 QStringLiteral(R"([{"id":"cached","name":"A"}])")));
  // The earlier completion has already fired, so a fresh one is needed to hold the second
  // service's request.
  gateway.hold = std::make_shared<SyncCompletion>();
  auto second = started();
  ASSERT_EQ(second->mine().size(), 1u);
  EXPECT_EQ(second->mine().front().id, QStringLiteral("cached"));
  gateway.hold->complete();
  drain();
  ASSERT_EQ(second->mine().size(), 1u);
  EXPECT_EQ(second->mine().front().id, QStringLiteral("server"));
}

TEST_F(PublishedServiceTest, AListArrivingAfterTheLocalUserChangedIsDropped) {
  gateway.list = {link(QStringLiteral("ada's"))};
  auto service = started();
  ASSERT_EQ(service->mine().size(), 1u);
  gateway.hold = std::make_shared<SyncCompletion>();
  // The fake copies its list at the call, so the answer now waiting carries ada's link whatever
  // happens next.
  QCoro::Task<> refreshing = service->refresh();
  complete(device.app.switchUser(QStringLiteral("default")));
  EXPECT_TRUE(service->mine().empty()) << "the switch resets the list";
  gateway.hold->complete();
  // The refresh must still end normally; its answer is thrown away because it belongs to the user
  // who asked for it.
  complete(std::move(refreshing));
  EXPECT_TRUE(service->mine().empty());
}

TEST_F(PublishedServiceTest, AListAskedForBeforeAWriteEndedIsAskedForAgain) {
  gateway.list = {link(QStringLiteral("old"))};
  auto service = started();
  // Kept apart from the gateway so that only this refresh waits: once the member is reset, the
  // publish and unpublish below run straight through.
  const auto released = std::make_shared<SyncCompletion>();
  gateway.hold = released;
  QCoro::Task<> refreshing = service->refresh();
  gateway.hold.reset();
  const auto made = complete(service->publish("task", "T", "{}", "s"));
  ASSERT_TRUE(made);
  // The fake does not change its list on a write, so the test brings it up to date by hand, here
  // and after the unpublish.
  gateway.list.insert(gateway.list.begin(), *made);
  complete(service->unpublish(QStringLiteral("old")));
  std::erase_if(gateway.list, [](const PublishedTemplate& t) { return t.id == QStringLiteral("old"); });
  // Cleared so that the refresh's first request does not count; the check below then expects
  // exactly one repeat.
  gateway.calls.clear();
  released->complete();
  complete(std::move(refreshing));
  EXPECT_EQ(gateway.calls, QStringList{QStringLiteral("list")});
  ASSERT_EQ(service->mine().size(), 1u) << "the stale list neither drops the new link nor brings back the old";
  EXPECT_EQ(service->publishIdFor(QStringLiteral("s")), made->id);
}

TEST_F(PublishedServiceTest, FetchReadsOnlyPublishedIdsAndTurnsFailuresIntoNone) {
  verified = false;  // the receiving side needs no account of its own
  auto service = started();
  // Path separators, a climb to the parent, an oversized id, a valid id with a trailing newline
  // and an empty one must each be turned away before the gateway is asked.
  for (const QString& crafted : {QStringLiteral("a/b"), QStringLiteral("../x"), QString(10240, QChar('a')),
                                 kId + QStringLiteral("\n"), QString()}) {
    EXPECT_FALSE(complete(service->fetchPublic(crafted)));
  }
  EXPECT_TRUE(gateway.calls.isEmpty()) << gateway.calls.join(',').toStdString();
  // This id is valid, so the call does go out, and the gateway's exception has to come back as an
  // empty result.
  gateway.failWith = QStringLiteral("permission-denied");
  EXPECT_FALSE(complete(service->fetchPublic(kId)));
  EXPECT_EQ(gateway.calls, QStringList{QStringLiteral("fetch ") + kId});
}

// The gateway over the in-process cloud: the documents and the registry.
class PublishedGatewayTest : public PublishedServiceTest {
 protected:
  Json registry() {
    const auto doc = cloud->document(CloudPublishedTemplateGateway::registryCollection(uid),
                                     QStringLiteral("published"));
    return doc ? doc->data : Json();
  }
  PublishedTemplate record(const QString& id) {
    PublishedTemplate t = link(id);
    t.ownerUid = uid;
    t.kind = QStringLiteral("task");
    t.payload = QStringLiteral("{\"a\":1}");
    return t;
  }
  CostMeter meter;
  // Works through the scripted store, so a test can step in just before a commit.
  CloudPublishedTemplateGateway cloudGateway{meter, device.scripted};
};

TEST_F(PublishedGatewayTest, PublishAndUnpublishKeepTheRegistryInStep) {
  const QString a = QStringLiteral("11111111-1111-4111-8111-111111111111");
  const QString b = QStringLiteral("22222222-2222-4222-8222-222222222222");
  complete(cloudGateway.publish(record(a)));
  complete(cloudGateway.publish(record(b)));
  // Ids are appended in the order of publishing, and lastAddedId names the one added by the latest
  // write.
  EXPECT_EQ(registry(), (Json{{"ids", {a.toStdString(), b.toStdString()}}, {"lastAddedId", b.toStdString()}}));
  const auto doc = cloud->document(QStringLiteral("published_templates"), a);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->data["payload"], "{\"a\":1}");
  EXPECT_TRUE(cloud_value::timestampOf(doc->data["createdAt"]));
  // Each publish reads the registry once and writes two documents, the template and the registry:
  // two publishes make 2 reads and 4 writes.
  EXPECT_EQ(meter.runReads(), 2);
  EXPECT_EQ(meter.runWrites(), 4);

  const auto mine = complete(cloudGateway.listMine(uid));
  ASSERT_EQ(mine.size(), 2u);
  // Listing leaves the payload out; fetching a single template brings it back.
  EXPECT_FALSE(mine[0].payload);
  EXPECT_TRUE(mine[0].updatedAt);
  const auto fetched = complete(cloudGateway.fetchPublic(a));
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->payload, QStringLiteral("{\"a\":1}"));

  // An id the registry does not hold: the document goes all the same.
  const QString stray = QStringLiteral("33333333-3333-4333-8333-333333333333");
  cloud->commit({DocumentWrite{QStringLiteral("published_templates"), stray, Json{{"ownerUid", uid.toStdString()}}}});
  complete(cloudGateway.unpublish(uid, stray));
  EXPECT_FALSE(cloud->document(QStringLiteral("published_templates"), stray));
  // The stray id was not in the list, so the ids stay as they were. The removal is still recorded,
  // and lastAddedId does not survive it.
  EXPECT_EQ(registry(), (Json{{"ids", {a.toStdString(), b.toStdString()}}, {"lastRemovedId", stray.toStdString()}}));
  complete(cloudGateway.unpublish(uid, a));
  EXPECT_EQ(registry(), (Json{{"ids", {b.toStdString()}}, {"lastRemovedId", a.toStdString()}}));
  EXPECT_EQ(meter.runDeletes(), 2);
}

TEST_F(PublishedGatewayTest, APublishRacingAnotherWriteOfTheRegistryLosesNoId) {
  const QString mineId = QStringLiteral("44444444-4444-4444-8444-444444444444");
  const QString theirs = QStringLiteral("55555555-5555-4555-8555-555555555555");
  int commits = 0;
  // Another device publishes between this one's read and its commit.
  device.scripted.beforeCommit = [&](const std::vector<DocumentWrite>&) {
    if (++commits != 1) return;
    cloud->commit({DocumentWrite{CloudPublishedTemplateGateway::registryCollection(uid),
                                 QStringLiteral("published"),
                                 Json{{"ids", {theirs.toStdString()}}, {"lastAddedId", theirs.toStdString()}}}});
  };
  complete(cloudGateway.publish(record(mineId)));
  EXPECT_EQ(commits, 2);
  // The second attempt starts from a fresh read of the registry, so the other device's id comes
  // first and this one is appended to it.
  EXPECT_EQ(registry()["ids"], (Json{theirs.toStdString(), mineId.toStdString()}));
}

TEST_F(PublishedGatewayTest, ADocumentWithoutATimestampListsUndatedAndLast) {
  auto service = std::make_unique<PublishedTemplatesService>(
      device.app, cloudGateway, [this] { return std::optional<QString>(uid); },
      [] { return std::optional<QString>(); });
  const QString dated = QStringLiteral("66666666-6666-4666-8666-666666666666");
  complete(cloudGateway.publish(record(dated)));
  // The text "soon" is no timestamp, so this link lists without a date. The second document has
  // another owner and must not be listed.
  cloud->commit({DocumentWrite{QStringLiteral("published_templates"), QStringLiteral("undated"),
                               Json{{"ownerUid", uid.toStdString()}, {"name", "U"}, {"updatedAt", "soon"}}},
                 DocumentWrite{QStringLiteral("published_templates"), QStringLiteral("elses"),
                               Json{{"ownerUid", "someone"}, {"name", "E"}}}});
  service->start();
  drain();
  complete(service->refresh());
  ASSERT_EQ(service->mine().size(), 2u);
  EXPECT_EQ(service->mine()[0].id, dated);
  EXPECT_EQ(service->mine()[1].id, QStringLiteral("undated"));
  EXPECT_FALSE(service->mine()[1].updatedAt);
}

}  // namespace
}  // namespace lumenfold::test
