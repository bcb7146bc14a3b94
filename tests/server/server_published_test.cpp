/*
 * Checks who may write, read and list published links, and what the server itself fills in or
 * limits. Each test sends commits, gets or queries as Ann, Bob or Cam and looks at the status or
 * error code. Where a refusal must leave no trace, the collection's rows are read straight from
 * the database before and after and compared as text. Ann's sign-in and token come from the base
 * fixture, so its set-up has to run first.
 */
#include <gtest/gtest.h>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Both ids have the shape of a version 4 UUID, which matters because an id of another shape is
// refused.
const std::string kA = "11111111-1111-4111-8111-111111111111";
const std::string kB = "22222222-2222-4222-8222-222222222222";

// Ann publishes; bob, signed in to his own account, tries everything else.
class ServerPublishedTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // A skip in the base set-up only returns from that function, so it has to be asked for here
    // before Ann's account is used.
    if (IsSkipped()) return;
    annUid = ann["user"]["uid"];
    const SJson bob = h.signUp("bob@example.org");
    bobUid = bob["user"]["uid"];
    bobToken = QByteArray::fromStdString(bob["idToken"].get<std::string>());
    // Cam's address is left unverified, so her reads show that a link needs a signed-in reader but
    // not a verified one.
    const SJson cam = h.signUp("cam@example.org", QStringLiteral("secret-1"), false);
    camToken = QByteArray::fromStdString(cam["idToken"].get<std::string>());
  }
  // The server puts the commit's time in place of this marker, so two stamps in one commit come
  // out equal.
  static SJson stamp() { return {{"$serverTimestamp", true}}; }
  // A complete link that is accepted when the owner is the caller. Tests for refusals change or
  // drop one field of it, so that field is the reason for the answer.
  SJson document(const std::string& owner, const std::string& payload = "{}") {
    return {{"ownerUid", owner}, {"authorName", "Ann"}, {"kind", "project"}, {"name", "Garden"},
            {"sourceId", "canvas-1"}, {"payload", payload}, {"createdAt", stamp()}, {"updatedAt", stamp()}};
  }
  // With merge the fields not named keep their stored values; without it the data replaces the
  // whole document.
  static SJson put(const std::string& id, SJson data, bool merge = false) {
    return {{"collection", "published_templates"}, {"id", id}, {"data", std::move(data)}, {"merge", merge}};
  }
  ServerHarness::Reply commit(SJson writes, const QByteArray& as) {
    return h.post("/v1/documents/commit", {{"writes", std::move(writes)}}, as);
  }
  ServerHarness::Reply get(const std::string& id, const QByteArray& as) {
    return h.post("/v1/documents/get", {{"collection", "published_templates"}, {"id", id}}, as);
  }
  // Every stored row of the collection, as text, to show nothing moved.
  QByteArray stored() {
    server::PgConnection db(h.conninfo());
    // Removed rows are included, so a tombstone coming or going shows too. The ordering makes two
    // readings comparable, and coalesce turns the NULL of an empty table into an empty text.
    const auto r = db.exec(
        "SELECT coalesce(string_agg(id || data::text || removed::text, '|' ORDER BY id), '')"
        " FROM docs_published_templates");
    return r.bytes(0, 0);
  }

  std::string annUid;
  std::string bobUid;
  QByteArray bobToken;
  QByteArray camToken;
};

TEST_F(ServerPublishedTest, AnyoneSignedInReadsALinkButOnlyItsOwnerWritesIt) {
  ASSERT_EQ(commit({put(kA, document(annUid))}, token).status, 200);
  for (const QByteArray& reader : {token, bobToken, camToken}) {
    const auto r = get(kA, reader);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["document"]["data"]["name"], "Garden");
  }
  // A missing token gives 401, unlike the 403 that a known account gets for a write it may not
  // make.
  EXPECT_EQ(get(kA, QByteArray()).status, 401) << "not signed in";

  const QByteArray before = stored();
  struct Case {
    const char* what;
    SJson writes;
    QByteArray as;
  };
  // This changes the kind by replacing the whole document, while a case below does it by a merge;
  // both ways have to be refused.
  SJson retyped = document(annUid);
  retyped["kind"] = "task";
  SJson noPayload = document(annUid);
  noPayload.erase("payload");
  const std::vector<Case> cases = {
      {"bob overwrites", {put(kA, document(bobUid))}, bobToken},
      {"bob merges a new payload", {put(kA, {{"payload", "evil"}}, true)}, bobToken},
      {"bob deletes", {{{"collection", "published_templates"}, {"id", kA}, {"delete", true}}}, bobToken},
      {"bob takes it over", {put(kA, {{"ownerUid", bobUid}}, true)}, bobToken},
      {"bob takes it over if present",
       {[&] {
         SJson w = put(kA, SJson::object(), true);
         // The new owner travels in the field operations while the data stays empty, so a check of
         // the data alone would miss it.
         w["fields"] = SJson::array({{{"path", SJson::array({"ownerUid"})}, {"op", "setIfPresent"}, {"value", bobUid}}});
         return w;
       }()},
       bobToken},
      {"bob publishes in ann's name", {put(kB, document(annUid))}, bobToken},
      {"ann gives it away", {put(kA, {{"ownerUid", bobUid}}, true)}, token},
      {"ann changes its kind", {put(kA, {{"kind", "task"}}, true)}, token},
      {"ann changes its source", {put(kA, {{"sourceId", "other"}}, true)}, token},
      {"ann sets it anew", {put(kA, retyped)}, token},
      {"a payload that is no text", {put(kB, [&] { SJson d = document(annUid); d["payload"] = SJson::object(); return d; }())}, token},
      {"no payload", {put(kB, noPayload)}, token},
      {"an unknown kind", {put(kB, [&] { SJson d = document(annUid); d["kind"] = "event"; return d; }())}, token},
      {"an id of another shape", {put("not-a-uuid", document(annUid))}, token},
      // A good write does not land beside a refused one.
      {"mixed batch", {put(kB, document(annUid)), put(kA, {{"payload", "x"}}, true)}, bobToken},
  };
  for (const Case& c : cases) {
    const auto r = commit(c.writes, c.as);
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.body.dump();
    EXPECT_EQ(r.code(), "permission-denied") << c.what;
  }
  // One comparison after the loop covers every case: had any of the refused commits left a row or
  // changed one, the texts would differ.
  EXPECT_EQ(stored(), before);

  // The owner's update of name and payload goes through.
  ASSERT_EQ(commit({put(kA, {{"name", "Garden 2"}, {"payload", "{\"v\":2}"}, {"updatedAt", stamp()}}, true)}, token)
                .status,
            200);
  // Bob reads the new payload, so the update is visible to others and not just to its owner.
  EXPECT_EQ(get(kA, bobToken).body["document"]["data"]["payload"], "{\"v\":2}");
}

TEST_F(ServerPublishedTest, TheServerSaysWhoPublishedALinkAndWhen) {
  // The name is changed through the profile document, and the links are expected to take their
  // author from there.
  const auto rename = [&](const char* name) {
    return commit({{{"collection", "users"}, {"id", annUid}, {"data", {{"displayName", name}}}, {"merge", true}}},
                  token);
  };
  ASSERT_EQ(rename("Ann").status, 200);
  // A link that claims another author and an old date.
  SJson claimed = document(annUid);
  claimed["authorName"] = "The Mayor";
  // Zero seconds is the start of 1970, far from any commit time, so a date taken over from the
  // client could not pass for the server's.
  claimed["createdAt"] = {{"$timestamp", {{"seconds", 0}, {"nanoseconds", 0}}}};
  ASSERT_EQ(commit({put(kA, claimed)}, token).status, 200);
  const SJson made = get(kA, bobToken).body["document"]["data"];
  EXPECT_EQ(made["authorName"], "Ann");
  ASSERT_TRUE(made["createdAt"].contains("$timestamp")) << made.dump();
  // The client sent 1970 for one field and the server's stamp for the other; they can only be
  // equal if the claimed date was replaced.
  EXPECT_EQ(made["createdAt"], made["updatedAt"]) << "the commit's own time";

  // After a rename, new links and updates carry the new name; the date stays.
  ASSERT_EQ(rename("Ann Lee").status, 200);
  // The same claim goes to a second id, so the author's name is shown to be looked up at each
  // publish.
  ASSERT_EQ(commit({put(kB, claimed)}, token).status, 200);
  EXPECT_EQ(get(kB, bobToken).body["document"]["data"]["authorName"], "Ann Lee");
  ASSERT_EQ(commit({put(kA, {{"name", "Garden 2"}, {"authorName", "The Mayor"}, {"updatedAt", stamp()}}, true)}, token)
                .status,
            200);
  const SJson updated = get(kA, bobToken).body["document"]["data"];
  EXPECT_EQ(updated["authorName"], "Ann Lee");
  // The update moves the author's name but leaves the first publication's date alone.
  EXPECT_EQ(updated["createdAt"], made["createdAt"]);
}

TEST_F(ServerPublishedTest, ATakenDownLinkStaysDownForEveryone) {
  ASSERT_EQ(commit({put(kA, document(annUid))}, token).status, 200);
  ASSERT_EQ(commit({{{"collection", "published_templates"}, {"id", kA}, {"delete", true}}}, token).status, 200);
  // Builds a merge with empty data and a single field operation, the other way besides plain data
  // to bring a field into a document.
  const auto field = [](const char* op, const char* key, SJson value) {
    SJson w = put(kA, SJson::object(), true);
    w["fields"] = SJson::array({{{"path", SJson::array({key})}, {"op", op}, {"value", std::move(value)}}});
    return w;
  };
  struct Case {
    const char* what;
    SJson write;
    QByteArray as;
  };
  const std::vector<Case> cases = {
      {"bob publishes at the id", put(kA, document(bobUid)), bobToken},
      {"bob merges a document in", put(kA, document(bobUid), true), bobToken},
      {"bob sets its owner field", field("set", "ownerUid", bobUid), bobToken},
      {"bob sets its owner if present", field("setIfPresent", "ownerUid", bobUid), bobToken},
      {"ann publishes at the id again", put(kA, document(annUid)), token},
  };
  // The tombstone, and later only the marker, holds the id.
  for (const bool purged : {false, true}) {
    // The second round deletes the tombstone row itself, so the refusals can no longer rest on
    // anything in this table.
    if (purged) server::PgConnection(h.conninfo()).exec("DELETE FROM docs_published_templates WHERE removed");
    // Taken anew in each round, because the purge changes the stored text before the cases run.
    const QByteArray before = stored();
    for (const Case& c : cases) {
      const auto r = commit({c.write}, c.as);
      EXPECT_EQ(r.code(), "permission-denied") << c.what << (purged ? " (purged)" : "") << r.body.dump();
      // Compared inside the loop, so a failure names the case that moved something.
      EXPECT_EQ(stored(), before) << c.what;
    }
    // Reading a link that was taken down is no error: the answer carries a null document.
    EXPECT_TRUE(get(kA, bobToken).body["document"].is_null());
  }
  // Another id is Bob's to publish.
  EXPECT_EQ(commit({put(kB, document(bobUid))}, bobToken).status, 200);
}

TEST_F(ServerPublishedTest, OnlyTheOwnersOwnLinksCanBeListed) {
  ASSERT_EQ(commit({put(kA, document(annUid))}, token).status, 200);
  const auto mine = h.post("/v1/documents/query",
                           {{"collection", "published_templates"}, {"where", {{{"field", "ownerUid"}, {"op", "=="}, {"value", annUid}}}}},
                           token);
  ASSERT_EQ(mine.status, 200) << mine.body.dump();
  ASSERT_EQ(mine.body["documents"].size(), 1u);
  // Bob is refused with no filter, with a filter on Ann's uid and with one on the name. Reading a
  // link by its id is open to him, but finding links by a query is not.
  for (const SJson& q : {SJson{{"collection", "published_templates"}},
                         SJson{{"collection", "published_templates"}, {"where", {{{"field", "ownerUid"}, {"op", "=="}, {"value", annUid}}}}},
                         SJson{{"collection", "published_templates"}, {"where", {{{"field", "name"}, {"op", "=="}, {"value", "Garden"}}}}}}) {
    const auto r = h.post("/v1/documents/query", q, bobToken);
    EXPECT_EQ(r.status, 403) << q.dump() << r.body.dump();
  }
  // The filter is a map where a list belongs, has no operator and compares with a map. Sent with
  // Ann's own token it gives 400, so the form is at fault and not her rights.
  const auto badWhere = h.post(
      "/v1/documents/query",
      {{"collection", "published_templates"}, {"where", {{"field", "ownerUid"}, {"value", {{"$ne", 1}}}}}}, token);
  EXPECT_EQ(badWhere.status, 400);
}

TEST_F(ServerPublishedTest, ElevenLinksAreRefusedAndAStaleRegistryWriteIsAborted) {
  SJson ten = SJson::array();
  for (int i = 0; i < 10; ++i) {
    char id[37];
    // Eight digits and the fixed rest make 36 characters, and the 37th holds the terminator: 7
    // gives "00000007-0000-4000-8000-000000000000".
    std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", i);
    ten.push_back(put(id, document(annUid)));
  }
  ASSERT_EQ(commit(ten, token).status, 200);
  const QByteArray before = stored();
  // Ten links in one commit are accepted and the eleventh gets 403, so the limit counts what the
  // owner already has.
  EXPECT_EQ(commit({put(kB, document(annUid))}, token).status, 403);
  EXPECT_EQ(stored(), before);
  // Bob's own first link is his, whatever ann holds.
  EXPECT_EQ(commit({put(kB, document(bobUid))}, bobToken).status, 200);

  // The registry as read, then written by another publish: the first
  // writer's version no longer holds.
  const std::string registry = "users/" + annUid + "/private";
  // Version 0 is accepted here because the registry has not been written yet.
  const SJson first = {{"collection", registry}, {"id", "published"}, {"data", {{"ids", {kA}}}}, {"ifVersion", 0}};
  ASSERT_EQ(commit({first}, token).status, 200);
  const auto read = h.post("/v1/documents/get", {{"collection", registry}, {"id", "published"}}, token);
  const qint64 seq = read.body["document"]["seq"];
  // One less than the current version stands for a writer who read before the last change: if seq
  // is 5, this sends 4 and gets 409.
  const SJson stale = {{"collection", registry}, {"id", "published"}, {"data", {{"ids", {kA, kB}}}}, {"ifVersion", seq - 1}};
  const auto aborted = commit({stale}, token);
  EXPECT_EQ(aborted.status, 409);
  EXPECT_EQ(aborted.code(), "aborted");
  // Only the version differs from the refused write, so its success shows that nothing else was
  // wrong with it.
  SJson fresh = stale;
  fresh["ifVersion"] = seq;
  EXPECT_EQ(commit({fresh}, token).status, 200);
}

TEST_F(ServerPublishedTest, APayloadIsMeasuredUnescapedAndTheAccountsLinksGoWithIt) {
  // Nine hundred thousand bytes of quotes and line breaks escape to twice
  // that as JSON text; the document limit counts them as they are.
  ASSERT_EQ(commit({put(kA, document(annUid, std::string(900000, '"')))}, token).status, 200);
  // The payload alone has 1,048,576 characters, and the other fields come on top. It gets 400 for
  // its size, not the 403 of a refused permission.
  EXPECT_EQ(commit({put(kB, document(annUid, std::string(1 << 20, 'x')))}, token).status, 400);

  // Deleting the account must take its links along, and Bob's read then finds a null document.
  ASSERT_EQ(h.post("/v1/accounts/delete", SJson::object(), token).status, 200);
  EXPECT_TRUE(get(kA, bobToken).body["document"].is_null());
}

}  // namespace
}  // namespace lumenfold::test
