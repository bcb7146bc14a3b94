/*
 * Tests the gateway between the sync cycle and the document store: it pushes in batches, pulls in
 * pages and watches for changes, and enters what each costs in the meter. The gateway works
 * through a scripted store that records batch sizes and can fail a chosen commit. The tests seed
 * and read through the direct store beneath it, so their own traffic reaches neither the meter nor
 * the batch record, though both stores lead to the same cloud.
 */
#include <gtest/gtest.h>

#include "sync_fixture.h"

namespace lumenfold::test {
namespace {

const QString kPath = QStringLiteral("users/u1/tasks");

struct GatewayTest : ::testing::Test {
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  InProcessCloud cloud;
  InProcessDocumentStore direct{cloud};
  ScriptedStore store{direct};
  CostMeter meter;
  CloudFirestoreGateway gateway{meter, store};

  // Documents written with their server time given, `count` at each second.
  void seed(qint64 second, int count, const QString& prefix) {
    std::vector<DocumentWrite> writes;
    for (int i = 0; i < count; ++i) {
      // Padding to four digits makes the ids sort in number order, which gives documents with the
      // same time a predictable last one, such as b0059 out of sixty.
      const QString id = prefix + QString::number(i).rightJustified(4, u'0');
      writes.push_back({kPath, id,
                        Json{{"id", id.toStdString()},
                             {"serverUpdatedAt", cloud_value::timestamp({second, 0})}}});
    }
    complete(direct.commit(writes));
  }
  std::vector<Json> payloads(int count) {
    std::vector<Json> out;
    for (int i = 0; i < count; ++i) out.push_back({{"id", "t" + std::to_string(i)}});
    return out;
  }
};

TEST_F(GatewayTest, PushCommitsRunsOf450AndCountsWritesOnceAtTheEnd) {
  complete(gateway.push(kPath, payloads(1000)));
  // The last batch holds the remainder: 1000 - 2 * 450 = 100.
  EXPECT_EQ(store.batches, (std::vector<int>{450, 450, 100}));
  EXPECT_EQ(meter.totalWrites(), 1000);
  EXPECT_EQ(cloud.documentCount(kPath), 1000);
  const auto doc = complete(direct.getDocument(kPath, QStringLiteral("t7")));
  ASSERT_TRUE(doc);
  EXPECT_TRUE(cloud_value::timestampOf(doc->data["serverUpdatedAt"])) << "the server stamps it";

  // A failed run leaves the earlier ones written and counts nothing.
  store.batches.clear();
  store.failCommitNumber = 2;
  // The first 450 documents land, the second commit throws and the last 100 are not written. The
  // meter is updated only when a push has finished, so it still shows the 1000 from before.
  EXPECT_THROW(complete(gateway.push(QStringLiteral("users/u1/events"), payloads(1000))),
               CloudError);
  EXPECT_EQ(cloud.documentCount(QStringLiteral("users/u1/events")), 450);
  EXPECT_EQ(meter.totalWrites(), 1000);

  store.batches.clear();
  complete(gateway.push(kPath, {}));
  EXPECT_TRUE(store.batches.empty()) << "nothing to write, no batch";
}

TEST_F(GatewayTest, DeletedRecordsExpireNinetyDaysAfterThePush) {
  complete(gateway.push(kPath, {{{"id", "gone"}, {"deleted", true}}, {{"id", "kept"}, {"deleted", false}}}));
  const auto gone = complete(direct.getDocument(kPath, QStringLiteral("gone")));
  const auto kept = complete(direct.getDocument(kPath, QStringLiteral("kept")));
  // From 10 March, 21 days to the end of the month, 30 in April, 31 in May and 8 in June make 90.
  EXPECT_EQ(cloud_value::timestampOf(gone->data["expireAt"]),
            CloudTimestamp::fromDateTime(DateTime::utc(2026, 6, 8, 12)));
  EXPECT_FALSE(kept->data.contains("expireAt"));
  // Neither server field reaches the cycle.
  const RemoteDoc remote = CloudFirestoreGateway::toRemoteDoc(*gone);
  EXPECT_FALSE(remote.data.contains("expireAt"));
  EXPECT_FALSE(remote.data.contains("serverUpdatedAt"));
  // The server time is taken out of the data but not lost: it becomes the cursor.
  EXPECT_GT(remote.cursor.seconds, 0);
}

TEST_F(GatewayTest, PullTakesTheDocumentsTiedWithTheLastOfThePage) {
  // A page of 500 ends after the 470 a's and 30 of the b's. Stopping there would leave the cursor
  // at second 200, and the next pull, which starts after that time, would miss the other 30 b's.
  seed(100, 470, QStringLiteral("a"));
  seed(200, 60, QStringLiteral("b"));
  seed(300, 10, QStringLiteral("c"));
  const std::vector<RemoteDoc> docs = complete(gateway.pull(kPath, std::nullopt));
  ASSERT_EQ(docs.size(), 530u) << "the 500th shares its time with 30 more";
  EXPECT_EQ(docs.back().cursor, (FsCursor{200, 0}));
  EXPECT_EQ(json::text(docs.back().data, "id"), QStringLiteral("b0059"));
  // The second page holds the 30 tied b's and the 10 c's. The c's are read and paid for but not
  // returned.
  EXPECT_EQ(meter.totalReads(), 500 + 40) << "the whole second page counts";

  const auto rest = complete(gateway.pull(kPath, docs.back().cursor));
  EXPECT_EQ(rest.size(), 10u) << "the cursor lies between two times";
}

TEST_F(GatewayTest, PullOfExactlyAPageStopsAtALaterTimestamp) {
  seed(100, 499, QStringLiteral("a"));
  seed(200, 1, QStringLiteral("b"));
  seed(300, 5, QStringLiteral("c"));
  // 499 + 1 fill the page exactly. The 5 c's read next have a later time, so none is taken, but
  // they still count: 500 + 5 = 505.
  EXPECT_EQ(complete(gateway.pull(kPath, std::nullopt)).size(), 500u);
  EXPECT_EQ(meter.totalReads(), 505);

  // A meter of its own, so the single read is not hidden in the 505 above.
  CostMeter fresh;
  CloudFirestoreGateway empty{fresh, store};
  EXPECT_TRUE(complete(empty.pull(QStringLiteral("users/u1/goals"), std::nullopt)).empty());
  EXPECT_EQ(fresh.totalReads(), 1) << "an empty collection costs one read";
}

TEST_F(GatewayTest, WatchDeliversConfirmedChangesAndCountsThem) {
  std::vector<std::vector<RemoteDoc>> delivered;
  // The returned watch holds the subscription. It has to be kept for as long as deliveries are
  // wanted, and resetting it ends them.
  auto watch = gateway.watch(kPath, FsCursor{0, 0},
                             [&](std::vector<RemoteDoc> docs) { delivered.push_back(std::move(docs)); },
                             [](const CloudError&) {});
  runQueued();
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(meter.totalReads(), 1) << "the first, empty snapshot costs one read";

  complete(gateway.push(kPath, payloads(2)));
  runQueued();
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].size(), 2u);
  // One read from the empty snapshot and two for the documents.
  EXPECT_EQ(meter.totalReads(), 3);

  // What a client could deliver on its own never reaches the engine:
  // unconfirmed writes and snapshots from a cache.
  const auto& handler = store.handlers.back().onSnapshot;
  DocumentSnapshot pending{QStringLiteral("p"), {{"id", "p"}}, true};
  handler(QuerySnapshot{{{DocumentChangeType::Added, pending}}, false});
  DocumentSnapshot cached{QStringLiteral("c"), {{"id", "c"}}, false};
  handler(QuerySnapshot{{{DocumentChangeType::Modified, cached}}, true});
  // Neither pending nor from a cache, so this change is dropped for being a removal.
  handler(QuerySnapshot{{{DocumentChangeType::Removed, cached}}, false});
  EXPECT_EQ(delivered.size(), 1u);

  watch.reset();
  complete(gateway.push(kPath, payloads(1)));
  runQueued();
  EXPECT_EQ(delivered.size(), 1u) << "a dropped watch hears nothing";
}

}  // namespace
}  // namespace lumenfold::test
