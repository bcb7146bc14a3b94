/*
 * Drives a cloud database that runs inside the test process, first directly through commits,
 * queries and listeners, then through the auth and document clients that use it. Writes go in as
 * batches, and the tests compare queries, single reads and listener snapshots with what those
 * batches left behind. Listener callbacks run from the Qt event loop, so a test must call
 * processEvents before it looks at what was heard.
 */
#include "platform/cloud/in_process_cloud.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

namespace lumenfold::test {
namespace {

const QString kPath = QStringLiteral("users/u1/tasks");

Json at(qint64 second) { return cloud_value::timestamp({second, 0}); }

// The merge flag stays at its default, so writing the same id again replaces the whole document.
// The field t is the one the queries sort and filter on.
DocumentWrite doc(const QString& id, qint64 second) {
  return {kPath, id, Json{{"n", id.toStdString()}, {"t", at(second)}}};
}

QStringList ids(const std::vector<DocumentSnapshot>& docs) {
  QStringList out;
  for (const auto& d : docs) out.append(d.id);
  return out;
}

// The code a client call fails with; empty when it succeeds.
QCoro::Task<QString> codeOf(QCoro::Task<std::vector<DocumentSnapshot>>&& taskArgument) {
  // The parameter is only a reference, and a coroutine frame does not extend the life of what it
  // refers to. Moving the task into a local keeps it alive while this coroutine is suspended.
  auto task = std::move(taskArgument);
  try {
    co_await task;
  } catch (const CloudError& e) {
    co_return e.code();
  }
  co_return QString();
}

TEST(InProcessCloudTest, QueriesOrderByAFieldThenByIdAndPageAfterADocument) {
  InProcessCloud cloud;
  // b is written before a with the same time, so the expected order a, b can only come from the
  // id.
  cloud.commit({doc("b", 2), doc("a", 2), doc("c", 1), doc("d", 3)});
  // At 0 s this document would sort first if a query reached beyond its own collection.
  cloud.commit({{QStringLiteral("users/u1/events"), QStringLiteral("x"), {{"t", at(0)}}}});

  DocumentQuery q{kPath, QStringLiteral("t")};
  EXPECT_EQ(ids(cloud.runQuery(q)), (QStringList{"c", "a", "b", "d"}));
  q.greaterThan = at(1);
  EXPECT_EQ(ids(cloud.runQuery(q)), (QStringList{"a", "b", "d"})) << "strictly greater";
  // The position is the pair of time and id: (2, b) and (3, d) come after (2, a), while a itself
  // is left out.
  q.startAfter = DocumentQuery::Position{at(2), QStringLiteral("a")};
  EXPECT_EQ(ids(cloud.runQuery(q)), (QStringList{"b", "d"})) << "ties go by id";
  // The limit counts from the position onwards, so b remains of b and d.
  q.limit = 1;
  EXPECT_EQ(ids(cloud.runQuery(q)), QStringList{"b"});
  // Two segments name a document; a collection path such as users/u1/tasks has an odd number.
  EXPECT_THROW(cloud.runQuery({QStringLiteral("users/u1"), QStringLiteral("t")}), CloudError)
      << "a document path is no collection";
  EXPECT_THROW(cloud.runQuery({kPath, QStringLiteral("t; DROP TABLE documents")}), CloudError);
}

TEST(InProcessCloudTest, EachWriteGetsALaterServerTimeAndASequence) {
  InProcessCloud cloud;
  cloud.setClock([] { return CloudTimestamp{1000, 0}; });
  // A placeholder that the commit replaces with its own time, so the reads below find a real
  // timestamp.
  const Json stamp = cloud_value::serverTimestamp();
  cloud.commit({{kPath, QStringLiteral("a"), {{"s", stamp}}}, {kPath, QStringLiteral("b"), {{"s", stamp}}}});
  const auto a = cloud_value::timestampOf(cloud.document(kPath, QStringLiteral("a"))->data["s"]);
  const auto b = cloud_value::timestampOf(cloud.document(kPath, QStringLiteral("b"))->data["s"]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, (CloudTimestamp{1000, 0}));
  EXPECT_LT(*a, *b) << "the clock stood still, the server time did not";
  // The sequence counts writes, not commits: one commit with two writes brings it to 2.
  EXPECT_EQ(cloud.sequence(), 2);

  // A merge set keeps the fields it does not name; a set replaces them all.
  cloud.commit({{kPath, QStringLiteral("a"), {{"x", 1}}, true}});
  EXPECT_EQ(cloud.document(kPath, QStringLiteral("a"))->data.size(), 2u);
  cloud.commit({{kPath, QStringLiteral("a"), {{"x", 2}}}});
  EXPECT_EQ(cloud.document(kPath, QStringLiteral("a"))->data, Json({{"x", 2}}));
  EXPECT_THROW(cloud.commit({{kPath, QString(), Json::object()}}), CloudError);
}

TEST(InProcessCloudTest, SetIfPresentChangesOnlyAFieldTheDocumentHolds) {
  InProcessCloud cloud;
  const QString id = QStringLiteral("s");
  cloud.commit({{kPath, id, Json{{"members", {{"ann", "owner"}, {"bob", "editor"}}}, {"flat", 1}}}});
  struct Case {
    QStringList path;
    Json expected;
  };
  const Json base{{"members", {{"ann", "owner"}, {"bob", "editor"}}}, {"flat", 1}};
  Json bobViewer = base;
  bobViewer["members"]["bob"] = "viewer";
  Json flatViewer = base;
  flatViewer["flat"] = "viewer";
  // The first two paths exist and change. The others must leave the document as it was: a missing
  // last key, a missing parent, and a parent that is the number 1 and so has no keys.
  for (const Case& c : std::vector<Case>{
           {{"members", "bob"}, bobViewer},
           {{"flat"}, flatViewer},
           {{"members", "cat"}, base},
           {{"missing", "bob"}, base},
           {{"flat", "deeper"}, base},
       }) {
    // Puts the document back, so that no case sees the change made by the one before.
    cloud.commit({{kPath, id, base}});
    // The write names no plain fields and merges; a plain set would replace the fields that the
    // cases expect to keep.
    DocumentWrite w{kPath, id, Json::object(), true};
    w.fields.push_back({c.path, FieldChange::Kind::SetIfPresent, Json("viewer")});
    cloud.commit({w});
    EXPECT_EQ(cloud.document(kPath, id)->data, c.expected) << c.path.join('.').toStdString();
  }
}

TEST(InProcessCloudTest, ListenersHearEachCommitOnALaterTurn) {
  InProcessCloud cloud;
  cloud.commit({doc("old", 1)});
  std::vector<QuerySnapshot> heard;
  DocumentQuery q{.collection = kPath, .orderBy = QStringLiteral("t"), .greaterThan = at(1)};
  // The callback writes to heard by reference. heard is declared first, so it outlives the
  // registration.
  auto registration = cloud.addListener(q, [&](const QuerySnapshot& s) { heard.push_back(s); });
  EXPECT_TRUE(heard.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heard[0].changes.empty()) << "nothing after the filter yet";

  // Two commits go in before the loop runs once, yet the count rises from 1 to 3: snapshots of
  // separate commits are not folded together.
  cloud.commit({doc("new", 5), doc("old", 1)});
  cloud.commit({doc("new", 6)});
  QCoreApplication::processEvents();
  ASSERT_EQ(heard.size(), 3u);
  ASSERT_EQ(heard[1].changes.size(), 1u) << "the write that stays at 1 s does not match";
  EXPECT_EQ(heard[1].changes[0].type, DocumentChangeType::Added);
  EXPECT_EQ(heard[2].changes[0].type, DocumentChangeType::Modified);
  EXPECT_FALSE(heard[2].fromCache);
  EXPECT_FALSE(heard[2].changes[0].document.hasPendingWrites);

  // Dropping the registration ends the listening. The write at 7 s would match the filter, but the
  // count stays at 3.
  registration.reset();
  cloud.commit({doc("new", 7)});
  QCoreApplication::processEvents();
  EXPECT_EQ(heard.size(), 3u);
}

TEST(InProcessCloudTest, ClientsActForTheirSignedInUser) {
  InProcessCloud cloud;
  InProcessAuthClient auth(cloud);
  // The store takes its user from the auth client, so the sign-in below changes the answers of
  // this same store.
  InProcessDocumentStore store(cloud, &auth);
  const DocumentQuery mine{kPath, QStringLiteral("t")};
  EXPECT_EQ(QCoro::waitFor(codeOf(store.query(mine))), QStringLiteral("unauthenticated"));
  const AuthSignIn in = QCoro::waitFor(auth.createUserWithEmail(QStringLiteral("a@example.com"), QStringLiteral("secret-1")));
  EXPECT_EQ(in.isNewUser, true);
  const DocumentQuery own{QStringLiteral("users/") + in.user.uid + QStringLiteral("/tasks"), QStringLiteral("t")};
  EXPECT_EQ(QCoro::waitFor(codeOf(store.query(own))), QString());
  // kPath lies under u1, while the new account has a uid of its own.
  EXPECT_EQ(QCoro::waitFor(codeOf(store.query(mine))), QStringLiteral("permission-denied"));
  EXPECT_EQ(QCoro::waitFor(codeOf(store.query({QStringLiteral("shares/s1/tasks"), QStringLiteral("t")}))), QString());

  QString heardError;
  auto watch = store.listen(mine, [](const QuerySnapshot&) {}, [&](const CloudError& e) { heardError = e.code(); });
  QCoreApplication::processEvents();
  EXPECT_EQ(heardError, QStringLiteral("permission-denied")) << "a refused listener hears why";
}

TEST(InProcessCloudTest, TheFileKeepsDocumentsAccountsAndTheServerClock) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("cloud.db"));
  QString uid;
  {
    // The inner block closes the first cloud before the same file is opened again.
    InProcessCloud cloud(path);
    cloud.setClock([] { return CloudTimestamp{5000, 0}; });
    cloud.commit({{kPath, QStringLiteral("a"), {{"s", cloud_value::serverTimestamp()}}}});
    uid = cloud.createAccount(QStringLiteral("a@example.com"), QStringLiteral("secret-1")).user.uid;
  }
  InProcessCloud reopened(path);
  // The clock is set far back, from 5000 to 10, yet the next server time must still be later than
  // the stored 5000.
  reopened.setClock([] { return CloudTimestamp{10, 0}; });
  EXPECT_EQ(reopened.sequence(), 1);
  EXPECT_EQ(reopened.signIn(QStringLiteral("a@example.com"), QStringLiteral("secret-1")).user.uid, uid);
  reopened.commit({{kPath, QStringLiteral("b"), {{"s", cloud_value::serverTimestamp()}}}});
  // An empty optional compares less than any value, so a missing timestamp fails here too.
  EXPECT_GT(cloud_value::timestampOf(reopened.document(kPath, QStringLiteral("b"))->data["s"]),
            (std::optional<CloudTimestamp>{CloudTimestamp{5000, 0}}))
      << "server time never runs backwards";
}

}  // namespace
}  // namespace lumenfold::test
