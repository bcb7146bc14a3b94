/*
 * Exercises the document routes of a running server: commits, gets, and queries sent singly or
 * together. Each test gets a fresh server and database from the ServerTest fixture, with ann's
 * account already on it; small helpers build the bodies and post them with her token by default,
 * and the test checks the status or error code. Several tests then open a database connection of
 * their own and look at the stored rows, so that a refusal is shown to have left nothing behind.
 * Two go below the harness's HTTP client: one drives Documents from two threads, the other writes
 * two requests to a single socket.
 */
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <functional>
#include <thread>

#include "documents.h"
#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// The helpers only shorten the requests and assert nothing themselves, so each test has to check
// the reply it gets back.
class ServerDocumentsTest : public ServerTest {
 protected:

  // One write to ann's tasks in the form the commit route takes. Without `merge` the data replaces
  // the whole document; with it, only the fields named in the data change.
  SJson set(const std::string& id, SJson data, bool merge = false) {
    return {{"collection", tasks}, {"id", id}, {"data", std::move(data)}, {"merge", merge}};
  }
  // An empty `as` falls back to ann's token, here and in query(). A signed-out request therefore
  // cannot be made through these two and has to go through h.post directly.
  ServerHarness::Reply commit(SJson writes, const QByteArray& as = {}) {
    return h.post("/v1/documents/commit", {{"writes", std::move(writes)}}, as.isEmpty() ? token : as);
  }
  ServerHarness::Reply query(SJson q, const QByteArray& as = {}) {
    return h.post("/v1/documents/query", q, as.isEmpty() ? token : as);
  }
  // Keeps the order of the answer, which the paging tests compare. The reply must hold documents:
  // looking up a missing key in a const json value is undefined.
  std::vector<std::string> ids(const ServerHarness::Reply& r) {
    std::vector<std::string> out;
    for (const SJson& d : r.body["documents"]) out.push_back(d["id"]);
    return out;
  }
  // The marker that the server replaces with the time of the commit. A test cannot know that time
  // beforehand and reads it back from the stored document.
  static SJson stamp() { return {{"$serverTimestamp", true}}; }
};

TEST_F(ServerDocumentsTest, OrderedPagesTieOnTheServerTimeAndBreakTiesById) {
  // One batch shares one server time; a later batch comes after it.
  SJson first = SJson::array();
  // Written out of id order on purpose, so that a, b, c in the answer can only come from the
  // tie-break by id and not from the order of insertion.
  for (const char* id : {"c", "a", "b"}) first.push_back(set(id, {{"serverUpdatedAt", stamp()}}));
  ASSERT_EQ(commit(first).status, 200);
  // The id "0" sorts before "a", so finding it last shows that the time counts before the id. Its
  // expiry, 4102444800 seconds, is the start of the year 2100 in UTC and is checked in the table
  // at the end.
  ASSERT_EQ(commit({set("0", {{"serverUpdatedAt", stamp()}, {"deleted", true},
                              {"expireAt", {{"$timestamp", {{"seconds", 4102444800}, {"nanoseconds", 0}}}}}})})
                .status,
            200);
  const auto all = query({{"collection", tasks}, {"orderBy", "serverUpdatedAt"}});
  EXPECT_EQ(ids(all), (std::vector<std::string>{"a", "b", "c", "0"}));
  // Documents 0 to 2 share the first batch's time and document 3 carries the second's. t1 also
  // serves as the cursor value in the pages below.
  const SJson t1 = all.body["documents"][0]["data"]["serverUpdatedAt"];
  const SJson t2 = all.body["documents"][3]["data"]["serverUpdatedAt"];
  ASSERT_TRUE(t1.contains("$timestamp")) << t1.dump();
  EXPECT_EQ(all.body["documents"][2]["data"]["serverUpdatedAt"], t1);
  EXPECT_NE(t1, t2);

  // A page of two, then on after its last document within the same time.
  EXPECT_EQ(ids(query({{"collection", tasks}, {"orderBy", "serverUpdatedAt"}, {"limit", 2}})),
            (std::vector<std::string>{"a", "b"}));
  // The cursor is a pair of value and id. After (t1, "b") the rest is "c", at the same time, and
  // then "0"; a cursor of the time alone could not tell "c" from "a" and "b", which were already
  // read.
  EXPECT_EQ(ids(query({{"collection", tasks},
                       {"orderBy", "serverUpdatedAt"},
                       {"startAfter", {{"value", t1}, {"id", "b"}}}})),
            (std::vector<std::string>{"c", "0"}));
  // This bound is strict and looks at the value alone, so it drops all three documents at t1,
  // unlike the cursor above.
  EXPECT_EQ(ids(query({{"collection", tasks}, {"orderBy", "serverUpdatedAt"}, {"greaterThan", t1}})),
            (std::vector<std::string>{"0"}));
  // Newest first, a page at a time, ties broken by id the other way.
  const SJson newest{{"collection", tasks}, {"orderBy", "serverUpdatedAt"}, {"direction", "desc"}};
  // The exact reverse of the ascending answer, ids included. A cursor works in both directions
  // only if the tie-break turns round together with the time.
  EXPECT_EQ(ids(query(newest)), (std::vector<std::string>{"0", "c", "b", "a"}));
  SJson page = newest;
  page["limit"] = 2;
  EXPECT_EQ(ids(query(page)), (std::vector<std::string>{"0", "c"}));
  // In descending order, what follows (t1, "c") is "b" and "a". The limit of 2 from the page
  // before still applies.
  page["startAfter"] = {{"value", t1}, {"id", "c"}};
  EXPECT_EQ(ids(query(page)), (std::vector<std::string>{"b", "a"}));
  // Naming the ascending direction gives the same answer as leaving it out.
  EXPECT_EQ(ids(query({{"collection", tasks}, {"orderBy", "serverUpdatedAt"}, {"direction", "asc"}})),
            (std::vector<std::string>{"a", "b", "c", "0"}));

  // Merge keeps the other fields; a delete hides the document.
  ASSERT_EQ(commit({set("a", {{"name", "Plan"}, {"n", 1}}), set("a", {{"n", 2}}, true)}).status, 200);
  const auto got = h.post("/v1/documents/get", {{"collection", tasks}, {"id", "a"}}, token);
  EXPECT_EQ(got.body["document"]["data"], (SJson{{"name", "Plan"}, {"n", 2}}));
  ASSERT_EQ(commit({{{"collection", tasks}, {"id", "a"}, {"delete", true}}}).status, 200);
  EXPECT_TRUE(h.post("/v1/documents/get", {{"collection", tasks}, {"id", "a"}}, token)
                  .body["document"]
                  .is_null());

  // Reads the column itself: expireAt was sent inside the data, yet it must also arrive in
  // expire_at as a real time.
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT extract(year FROM expire_at)::int FROM docs_users WHERE id = '0'")
                .integer(0, 0),
            2100);
}

TEST_F(ServerDocumentsTest, BadRequestsAreRefusedAndChangeNothing) {
  // Limits lowered on the running server, so that four writes and a text of 300 characters are
  // already too much and the requests stay small.
  h.config().maxBatchWrites = 3;
  h.config().maxDocumentBytes = 200;
  struct Case {
    const char* what;
    SJson body;
    std::string code;
  };
  // Each body is a complete commit request, sent as it stands. The code tells the refusals apart:
  // a collection of an unknown kind is not found, while the other bodies are invalid arguments.
  const std::vector<Case> cases = {
      {"unknown collection", {{"writes", {{{"collection", "planets/x/tasks"}, {"id", "a"}, {"data", SJson::object()}}}}}, "not-found"},
      {"document path", {{"writes", {{{"collection", tasks + "/a"}, {"id", "a"}, {"data", SJson::object()}}}}}, "invalid-argument"},
      {"data not a map", {{"writes", {{{"collection", tasks}, {"id", "a"}, {"data", 3}}}}}, "invalid-argument"},
      {"oversize", {{"writes", {set("a", {{"text", std::string(300, 'x')}})}}}, "invalid-argument"},
      {"batch too long", {{"writes", {set("a", {}), set("b", {}), set("c", {}), set("d", {})}}}, "invalid-argument"},
      {"no writes", {{"write", SJson::array()}}, "invalid-argument"},
      // A valid first write does not land when a later one is refused.
      {"mixed", {{"writes", {set("a", {}), {{"collection", tasks}, {"id", ".."}, {"data", SJson::object()}}}}}, "invalid-argument"},
  };
  for (const Case& c : cases) {
    const auto r = h.post("/v1/documents/commit", c.body, token);
    EXPECT_EQ(r.code(), c.code) << c.what << ": " << r.body.dump();
  }
  // JSON that breaks off in the middle needs postRaw, since post() takes a parsed value and can
  // only send well-formed text.
  EXPECT_EQ(h.postRaw("/v1/documents/commit", "{\"writes\": [", token).code(), "invalid-argument");
  // In turn: a quote in the field name, a direction with nothing to order by, a direction in the
  // wrong case, and one that is not a string.
  for (const SJson& q : {SJson{{"collection", tasks}, {"orderBy", "a'b"}},
                         SJson{{"collection", tasks}, {"direction", "desc"}},
                         SJson{{"collection", tasks}, {"orderBy", "n"}, {"direction", "DESC"}},
                         SJson{{"collection", tasks}, {"orderBy", "n"}, {"direction", true}}}) {
    EXPECT_EQ(h.post("/v1/documents/query", q, token).code(), "invalid-argument") << q.dump();
  }
  // Counted once after all the refusals, so a row left by any of the commits above would show
  // here.
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users").integer(0, 0), 0);
}

TEST_F(ServerDocumentsTest, NoPathReachesAnotherUsersDocuments) {
  const SJson bea = h.signUp("bea@example.org");
  const QByteArray beaToken = QByteArray::fromStdString(bea["idToken"].get<std::string>());
  const std::string beaUid = bea["user"]["uid"];
  // A document that really exists in bea's collection, so that the refusals below are not just
  // answers about an empty place.
  ASSERT_EQ(commit({{{"collection", "users/" + beaUid + "/tasks"}, {"id", "secret"}, {"data", {{"n", 1}}}}},
                   beaToken)
                .status,
            200);

  const std::string annUid = ann["user"]["uid"];
  // Bea's collection named directly, through "..", and through percent-encoded slashes in both
  // cases, then two collections that are not ann's own. An encoded slash must not be decoded into
  // a separator after the owner has been checked.
  const std::vector<std::string> collections = {
      "users/" + beaUid + "/tasks",
      "users/" + annUid + "/../" + beaUid + "/tasks",
      "users/" + annUid + "%2F..%2F" + beaUid + "/tasks",
      "users/" + annUid + "%2f" + beaUid + "/tasks",
      "users",
      "shares/s1/tasks",
  };
  // Either code will do, as a path may be refused for its form or for its owner. What matters is
  // that both reading and writing are refused.
  for (const std::string& c : collections) {
    const auto read = query({{"collection", c}});
    EXPECT_TRUE(read.code() == "permission-denied" || read.code() == "invalid-argument")
        << c << ": " << read.body.dump();
    const auto write = commit({{{"collection", c}, {"id", "x"}, {"data", SJson::object()}}});
    EXPECT_TRUE(write.code() == "permission-denied" || write.code() == "invalid-argument")
        << c << ": " << write.body.dump();
  }
  // Announcements are read by everyone signed in and written by no client.
  EXPECT_EQ(query({{"collection", "broadcasts"}}).status, 200);
  EXPECT_EQ(commit({{{"collection", "broadcasts"}, {"id", "x"}, {"data", SJson::object()}}}).code(),
            "permission-denied");
  // The id is the last part of a document's path, so a slash or ".." in it could lead out of the
  // collection just as one in the collection's name could.
  for (const std::string& id : {std::string(".."), std::string("../x"), std::string("a/b")}) {
    EXPECT_EQ(h.post("/v1/documents/get", {{"collection", tasks}, {"id", id}}, token).code(),
              "invalid-argument")
        << id;
  }
  // Their own profile document, and no one else's.
  EXPECT_EQ(commit({{{"collection", "users"}, {"id", annUid}, {"data", {{"displayName", "Ann"}}}}}).status,
            200);
  // The same kind of write as the one just accepted, with only the uid changed: access to a
  // profile hangs on the id, since the collection is "users" for both accounts.
  EXPECT_EQ(commit({{{"collection", "users"}, {"id", beaUid}, {"data", SJson::object()}}}).code(),
            "permission-denied");
  EXPECT_EQ(h.post("/v1/documents/get", {{"collection", "users"}, {"id", beaUid}}, token).code(),
            "permission-denied");
  // One foreign write refuses its whole batch.
  EXPECT_EQ(commit({{{"collection", tasks}, {"id", "mine"}, {"data", {{"n", 1}}}},
                    {{"collection", "users/" + beaUid + "/tasks"}, {"id", "x"}, {"data", SJson::object()}}})
                .code(),
            "permission-denied");
  // Signed out, nothing at all.
  EXPECT_EQ(h.post("/v1/documents/query", {{"collection", tasks}}).code(), "unauthenticated");

  server::PgConnection db(h.conninfo());
  // Bea's document still holds exactly what she wrote. The space after the colon is how PostgreSQL
  // prints jsonb.
  EXPECT_EQ(db.exec("SELECT data::text FROM docs_users WHERE id = 'secret'").text(0, 0),
            QStringLiteral("{\"n\": 1}"));
  // The two rows are bea's "secret" and ann's own profile. The document "mine" from the mixed
  // batch would have made a third.
  EXPECT_EQ(db.exec("SELECT count(*) FROM docs_users").integer(0, 0), 2);
}

TEST_F(ServerDocumentsTest, EveryMarkerTakesTheCommitTimeWhereverItSits) {
  // Builds both the write and the expected result: called with the marker it gives what is sent,
  // called with a time it gives what must be stored. The markers sit at the top, in nested maps,
  // directly in a list and in a map within a list.
  const auto shapeAt = [](const SJson& t) {
    return SJson{{"at", t},
                 {"inner", {{"at", t}, {"deeper", {{"at", t}}}}},
                 {"list", {t, {{"at", t}}, "text"}},
                 // More than the marker's one key: a plain map.
                 {"lookalike", {{"$serverTimestamp", true}, {"x", 1}}}};
  };
  // A whole document, and a merge, which the server writes otherwise.
  ASSERT_EQ(commit({set("whole", shapeAt(stamp()))}).status, 200);
  ASSERT_EQ(commit({set("merged", shapeAt(stamp()), true)}).status, 200);
  server::PgConnection db(h.conninfo());
  for (const char* id : {"whole", "merged"}) {
    // committed_at is read as whole microseconds, so the expected time is computed in integers,
    // without the rounding of a floating-point number.
    const server::PgResult r =
        db.exec("SELECT data::text, (extract(epoch FROM committed_at) * 1000000)::bigint"
                " FROM docs_users WHERE id = $1",
                {server::param(QByteArray(id))});
    ASSERT_EQ(r.rows(), 1) << id;
    const qint64 micros = r.integer(0, 1);
    // For example, 1700000000123456 microseconds become 1700000000 seconds and 123456000
    // nanoseconds. `%` and `*` bind equally and run left to right, so the remainder is taken
    // before it is multiplied.
    const SJson time{{"$timestamp", {{"seconds", micros / 1'000'000}, {"nanoseconds", micros % 1'000'000 * 1000}}}};
    // Compared as parsed values, because jsonb keeps neither the order of keys nor the spacing of
    // the text it was given.
    EXPECT_EQ(SJson::parse(r.bytes(0, 0).toStdString()), shapeAt(time)) << id;
  }
}

// Follows one account through a password change and its deletion. After each step the token from
// before must fail, and the row count shows whether a write got through.
TEST_F(ServerDocumentsTest, ACommitNeedsATokenItsAccountStillHonours) {
  const SJson write = set("t", {{"n", 1}});
  server::PgConnection db(h.conninfo());
  const auto stored = [&db] { return db.exec("SELECT count(*) FROM docs_users").integer(0, 0); };
  // Well signed, but a session token is no ID token.
  EXPECT_EQ(commit({write}, QByteArray::fromStdString(ann["sessionToken"].get<std::string>())).code(),
            "unauthenticated");
  // The answer carries a new ID token. `token` still holds the one from sign-up, which the change
  // has to make useless although it has not been altered.
  const auto changed = h.post("/v1/accounts/changePassword", {{"password", "secret-2"}}, token);
  ASSERT_EQ(changed.status, 200) << changed.body.dump();
  const QByteArray fresh = QByteArray::fromStdString(changed.body["idToken"].get<std::string>());
  // The token from before the change, also with a malformed commit: the token is what is wrong.
  EXPECT_EQ(commit({write}).code(), "unauthenticated");
  EXPECT_EQ(commit({{{"collection", tasks}, {"id", ".."}, {"data", SJson::object()}}}).code(), "unauthenticated");
  EXPECT_EQ(stored(), 0);
  EXPECT_EQ(commit({write}, fresh).status, 200);
  EXPECT_EQ(stored(), 1);
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), fresh).status, 200);
  // The token was good two requests ago, and only the account behind it is gone. The count then
  // falls from 1 to 0, so the account's documents went with it.
  EXPECT_EQ(commit({write}, fresh).code(), "unauthenticated");
  EXPECT_EQ(stored(), 0);
}

// A sync cycle's pulls travel as one request; each query answers as it
// would alone, and only the caller's token fails them all.
TEST_F(ServerDocumentsTest, QueriesSentTogetherAnswerEachOnItsOwn) {
  ASSERT_EQ(commit({set("t", {{"serverUpdatedAt", stamp()}})}).status, 200);
  const SJson bea = h.signUp("bea@example.org");
  const std::string beaTasks = "users/" + bea["user"]["uid"].get<std::string>() + "/tasks";
  // Cal's address stays unverified, which the last argument asks for; ann and bea are verified by
  // default.
  const SJson cal = h.signUp("cal@example.org", QStringLiteral("secret-1"), false);
  const QByteArray calToken = QByteArray::fromStdString(cal["idToken"].get<std::string>());
  const std::string calTasks = "users/" + cal["user"]["uid"].get<std::string>() + "/tasks";
  // Passes `as` on unchanged, so here an empty token does mean signed out, unlike in commit() and
  // query().
  const auto together = [&](SJson queries, const QByteArray& as) {
    return h.post("/v1/documents/queries", {{"queries", std::move(queries)}}, as);
  };
  // One good query, then another user's collection, a bad path, a bad field name and a value that
  // is no query at all. The good one comes with four that fail, and must still be answered.
  const std::vector<SJson> queries{{{"collection", tasks}, {"orderBy", "serverUpdatedAt"}, {"limit", 500}},
                                   {{"collection", beaTasks}},
                                   {{"collection", ".."}},
                                   {{"collection", tasks}, {"orderBy", "a'b"}},
                                   SJson("not a query")};
  const auto answered = together(queries, token);
  ASSERT_EQ(answered.status, 200) << answered.body.dump();
  ASSERT_EQ(answered.body["results"].size(), queries.size());
  // The single-query route is the yardstick, so no codes are spelled out here. A refused query has
  // no documents on either side, and null then equals null.
  for (std::size_t i = 0; i < queries.size(); ++i) {
    const auto alone = h.post("/v1/documents/query", queries[i], token);
    const SJson& result = answered.body["results"][i];
    EXPECT_EQ(result.contains("error") ? result["error"].value("code", "") : "", alone.code()) << i;
    EXPECT_EQ(result.value("documents", SJson()), alone.body.value("documents", SJson())) << i;
  }
  // Without this the loop would also pass if both routes answered the first query with nothing.
  EXPECT_EQ(answered.body["results"][0]["documents"].size(), 1u);
  // An unverified address reads nothing, as alone.
  const auto unverified = together({{{"collection", calTasks}}}, calToken);
  EXPECT_EQ(unverified.body["results"][0]["error"].value("code", ""),
            h.post("/v1/documents/query", {{"collection", calTasks}}, calToken).code());

  // An empty list, something that is no list, and 65 queries. The test of bounded answers below
  // sends 64 and is answered, so 65 is the first count refused.
  for (const SJson& bad : {SJson::array(), SJson("tasks"), SJson(std::vector<SJson>(65, {{"collection", tasks}}))}) {
    EXPECT_EQ(together(bad, token).code(), "invalid-argument") << bad.dump().substr(0, 40);
  }
  EXPECT_EQ(together({{{"collection", tasks}}}, {}).code(), "unauthenticated");
  const auto changed = h.post("/v1/accounts/changePassword", {{"password", "secret-2"}}, token);
  ASSERT_EQ(changed.status, 200) << changed.body.dump();
  EXPECT_EQ(together({{{"collection", tasks}}}, token).code(), "unauthenticated") << "a revoked token";
}

// However a document grows, merge after merge, what it holds stays within
// the limit that one write is held to.
TEST_F(ServerDocumentsTest, MergesNeverGrowADocumentPastTheLimit) {
  // The limit is 65536 bytes and a chunk 20480. Three chunks make 61440 and fit with their field
  // names; a fourth would make 81920 and must be refused.
  h.config().maxDocumentBytes = 64 << 10;
  const std::string chunk(20 << 10, 'x');
  struct Case {
    const char* what;
    // Makes the write for step i. All steps of a case go to the same document, each bringing one
    // more chunk.
    std::function<SJson(int)> write;
  };
  const std::vector<Case> cases = {
      {"fields added by plain merges", [&](int i) { return set("plain", {{"f" + std::to_string(i), chunk}}, true); }},
      {"fields set by field changes",
       [&](int i) {
         SJson w = set("fields", SJson::object(), true);
         // Here the data is empty and the growth comes from the field change alone, so a check of
         // the data sent would not notice it.
         w["fields"] = {{{"path", {"f" + std::to_string(i)}}, {"op", "set"}, {"value", chunk}}};
         return w;
       }},
      {"a list grown by arrayUnion",
       [&](int i) {
         SJson w = set("list", SJson::object(), true);
         // The number at the end makes each element different. arrayUnion adds only what the list
         // lacks, so equal chunks would leave it at one element.
         w["fields"] = {{{"path", {"l"}}, {"op", "arrayUnion"}, {"value", {chunk + std::to_string(i)}}}};
         return w;
       }},
  };
  for (const Case& c : cases) {
    int refused = 0;
    std::string id;
    for (int i = 0; i < 8; ++i) {
      const SJson w = c.write(i);
      id = w["id"];
      const auto r = commit({w});
      if (r.status != 200) {
        EXPECT_EQ(r.code(), "invalid-argument") << c.what;
        ++refused;
      }
    }
    // Of eight steps the first three are accepted and the other five refused. A check of each
    // write by itself would accept all eight, as one chunk is well below the limit.
    EXPECT_EQ(refused, 5) << c.what;
    const auto held = h.post("/v1/documents/get", {{"collection", tasks}, {"id", id}}, token);
    // Measured with the server's own size function, on what was really stored.
    EXPECT_LE(server::Documents::documentSize(held.body["document"]["data"]), 64 << 10) << c.what;
  }
}

// One answer of the query routes holds a bounded number of documents,
// however many queries ask: a longer result is read in pages, and a sync
// cycle's pages answer together.
TEST_F(ServerDocumentsTest, AnAnswerHoldsABoundedNumberOfDocuments) {
  // Six batches of 450 give 2700 documents with the ids 0 to 2699. That is more than half of the
  // 5000 checked below, so two whole reads cannot fit in one answer.
  for (int batch = 0; batch < 6; ++batch) {
    SJson writes = SJson::array();
    for (int i = 0; i < 450; ++i) writes.push_back(set(std::to_string(batch * 450 + i), {{"n", i}}));
    ASSERT_EQ(commit(writes).status, 200);
  }
  const SJson whole = {{"collection", tasks}};
  const SJson page = {{"collection", tasks}, {"limit", 500}};
  struct Case {
    const char* what;
    std::vector<SJson> queries;
    std::vector<std::size_t> answered;  // per query; 0 for refused
  };
  const std::vector<Case> cases = {
      {"the whole collection, over and over", std::vector<SJson>(64, whole),
       [] {
         // The first query takes 2700 of the 5000, and 2300 are left. The second would need 2700
         // again, so it and the 62 after it are refused whole rather than cut short.
         std::vector<std::size_t> a(64, 0);
         a[0] = 2700;
         return a;
       }()},
      {"nine pages of a sync cycle", std::vector<SJson>(9, page), std::vector<std::size_t>(9, 500)},
      {"pages past one answer's worth", std::vector<SJson>(11, page),
       {500, 500, 500, 500, 500, 500, 500, 500, 500, 500, 0}},
  };
  // The request itself succeeds even when some queries in it are refused. Eleven pages of 500 show
  // the edge: ten make exactly 5000 and are answered, the eleventh is not.
  for (const Case& c : cases) {
    const auto r = h.post("/v1/documents/queries", {{"queries", c.queries}}, token);
    ASSERT_EQ(r.status, 200) << c.what;
    std::size_t total = 0;
    for (std::size_t i = 0; i < c.queries.size(); ++i) {
      const SJson& result = r.body["results"][i];
      total += result.value("documents", SJson::array()).size();
      EXPECT_EQ(result.value("documents", SJson::array()).size(), c.answered[i]) << c.what << " " << i;
      if (c.answered[i] == 0) {
        EXPECT_EQ(result["error"].value("code", ""), "resource-exhausted") << c.what << " " << i;
      }
    }
    EXPECT_LE(total, 5000u) << c.what;
  }
}

// Two writers of one collection, each on a connection of its own, one by
// the single statement and one step by step: in the order of their
// sequence numbers, the commit times only grow.
TEST_F(ServerDocumentsTest, ConcurrentWritersOfOneCollectionTakeTurns) {
  const QString uid = QString::fromStdString(ann["user"]["uid"].get<std::string>());
  server::PgConnection db(h.conninfo());
  // The single statement takes the account's token epoch along with the uid, so it is read from
  // the table before the writers start.
  const qint64 epoch =
      db.exec("SELECT token_epoch FROM accounts WHERE uid = $1", {server::param(uid)}).integer(0, 0);
  const server::CollectionPath collection = server::CollectionPath::parse(QString::fromStdString(tasks));
  constexpr int kEach = 100;
  // Connection and Documents are made inside the thread, and each writer has its own. `db` stays
  // with the main thread, which uses it only before the start and after both joins.
  const auto writer = [&](bool stepwise) {
    server::PgConnection own(h.conninfo());
    server::Documents documents(own, h.config());
    for (int i = 0; i < kEach; ++i) {
      server::Write w;
      w.collection = collection;
      // Ids run from s-0 to s-99 and from m-0 to m-99. The writers never touch the same document,
      // so they meet only in the collection and 200 rows must remain.
      w.id = QStringLiteral("%1-%2").arg(stepwise ? "m" : "s").arg(i);
      w.data = {{"at", stamp()}};
      // A merge never takes the single statement.
      w.merge = stepwise;
      if (stepwise) {
        documents.commit(uid, {w});
      } else {
        // A failed ASSERT returns from this lambda only. The other writer goes on, and the row
        // count below then falls short.
        ASSERT_TRUE(documents.commitUsersDocuments(uid, epoch, {w}));
      }
    }
  };
  std::thread single(writer, false);
  std::thread stepwise(writer, true);
  single.join();
  stepwise.join();
  const server::PgResult r = db.exec(
      "SELECT (data->'at'->'$timestamp'->>'seconds')::bigint, (data->'at'->'$timestamp'->>'nanoseconds')::bigint"
      " FROM docs_users WHERE parent = $1 ORDER BY seq",
      {server::param(collection.text)});
  ASSERT_EQ(r.rows(), 2 * kEach);
  for (int i = 1; i < r.rows(); ++i) {
    // Pairs compare seconds first, so (10, 999999000) comes before (11, 0). The comparison is
    // strict: two commits with the same time fail as well.
    EXPECT_LT(std::make_pair(r.integer(i - 1, 0), r.integer(i - 1, 1)), std::make_pair(r.integer(i, 0), r.integer(i, 1)))
        << "row " << i;
  }
}

// Sent together down one connection, a big commit and then a small one over
// the same document run in that order: one caller's requests take turns.
TEST_F(ServerDocumentsTest, OneCallersCommitsRunInTheOrderTheyCame) {
  // Large enough to keep the server busy while the small commit waits behind it. It writes t0 too,
  // with a text and n 1.
  SJson big = SJson::array();
  for (int i = 0; i < 450; ++i) big.push_back(set("t" + std::to_string(i), {{"text", std::string(300, 'x')}, {"n", 1}}));
  // Written by hand because h.post waits for each answer, and the second request has to be on its
  // way before the first is answered.
  const auto request = [this](const SJson& writes) {
    const QByteArray body = QByteArray::fromStdString(SJson{{"writes", writes}}.dump());
    return "POST /v1/documents/commit HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
           "Authorization: Bearer " + token + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
  };
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, h.port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  // Both requests go into the socket's buffer at once; the event loop inside waitFor sends them.
  socket.write(request(big) + request(SJson::array({set("t0", {{"n", 2}})})));
  QByteArray answers;
  // The bytes may arrive in any pieces, so they are collected over many calls and the status lines
  // counted in the whole. If either commit is refused, the count never reaches two and the wait
  // runs out.
  ASSERT_TRUE(waitFor([&] {
    answers += socket.readAll();
    return answers.count("HTTP/1.1 200") == 2;
  }, 20'000)) << answers.toStdString();
  const auto got = h.post("/v1/documents/get", {{"collection", tasks}, {"id", "t0"}}, token);
  // The small commit replaces the document, so only n 2 remains. In the other order t0 would hold
  // the big batch's text and n 1.
  EXPECT_EQ(got.body["document"]["data"], (SJson{{"n", 2}}));
}

}  // namespace
}  // namespace lumenfold::test
