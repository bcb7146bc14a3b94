/*
 * These tests sign up accounts against a running server and check who may read, change, join and
 * invite to a share, over its document, invitation and listen interfaces. SetUp builds the same
 * starting state before each test: a share with an owner, an editor, a viewer and an invitee, and
 * a second share with another owner. Small builders turn short account names into write requests,
 * and the posting helpers send them with the named account's token. Tests of refusals compare a
 * text dump of the share tables before and after, so a refusal that still stored something is
 * caught. Within a test the steps often build on one another, so reordering them changes what is
 * being checked.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Share S belongs to Ann: Bob edits, Eve views, Dan is invited as an
// editor; Cat is a stranger. Bob owns share T.
class ServerSharesTest : public ::testing::Test {
 protected:
  // The uid names the account inside share documents, while the token is what the requests are
  // sent with. The two are kept together so a test can act as one person and write about another.
  struct Account {
    std::string uid;
    QByteArray token;
  };

  // The order matters: accounts must exist before shareDoc can turn names into uids, and share S
  // must hold an invitation before the invitee can accept it. The ASSERTs stop here, so no test
  // runs on a half-built share.
  void SetUp() override {
    // Skipping here returns from SetUp at once and keeps the test body from running, so nothing
    // below touches a harness that did not start.
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
    for (const char* name : {"ann", "bob", "cat", "dan", "eve", "gil"}) {
      const SJson signedUp = h.signUp(QStringLiteral("%1@example.org").arg(name));
      people[name] = {signedUp["user"]["uid"], QByteArray::fromStdString(signedUp["idToken"])};
    }
    // Members enter invited and accept for themselves.
    ASSERT_EQ(commit("ann", {shareWrite("S", shareDoc("ann", {{"ann", "owner"},
                                                              {"bob", "invited:editor"},
                                                              {"eve", "invited:viewer"},
                                                              {"dan", "invited:editor"}}))})
                  .status,
              200);
    // An acceptance sends the whole members map again with just the caller's own entry altered,
    // here from "invited:editor" to "editor". The others must be repeated exactly as stored, so
    // Eve is still an invitee in this write.
    ASSERT_EQ(commit("bob", {shareWrite("S", shareDoc("ann", {{"ann", "owner"},
                                                              {"bob", "editor"},
                                                              {"eve", "invited:viewer"},
                                                              {"dan", "invited:editor"}}))})
                  .status,
              200);
    ASSERT_EQ(commit("eve", {shareWrite("S", shareDoc("ann", {{"ann", "owner"},
                                                              {"bob", "editor"},
                                                              {"eve", "viewer"},
                                                              {"dan", "invited:editor"}}))})
                  .status,
              200);
    ASSERT_EQ(commit("bob", {shareWrite("T", shareDoc("bob", {{"bob", "owner"}}))}).status, 200);
    // An invitation without an e-mail address serves as a link that several accounts can use in
    // turn.
    ASSERT_EQ(commit("ann", {inviteWrite(kAnnsToken, "S", "ann")}).status, 200);
  }

  // Roles by name; the document as the client writes it.
  SJson shareDoc(const char* owner, const std::map<std::string, std::string>& roles,
                 std::string kind = "project") {
    // The members map and memberUids are filled from the same loop, so they name the same people.
    // The server refuses a share where they differ, and tests that want a mismatch edit the result
    // afterwards.
    SJson members = SJson::object();
    std::set<std::string> uids;
    for (const auto& [name, role] : roles) {
      // A name without an account is used as the uid itself, which lets tests fill a share with
      // "someone-0" and the like. The contains check also keeps operator[] from adding an empty
      // account to the map.
      const std::string uid = people.contains(name) ? people[name].uid : name;
      members[uid] = role;
      uids.insert(uid);
    }
    // The ownerUid comes from its own argument and not from the roles, so a caller must pass an
    // owner that agrees with the "owner" entry in the map.
    return {{"name", "Garden"},
            {"ownerUid", people[owner].uid},
            {"members", members},
            {"kind", kind},
            {"memberUids", SJson(uids)},
            {"updatedAt", {{"$serverTimestamp", true}}}};
  }
  // The merge leaves out-of-date top-level fields alone only if they are absent from the data. The
  // members map is replaced as a whole, so a person left out of it is removed from the share.
  static SJson shareWrite(const std::string& id, SJson data) {
    return {{"collection", "shares"}, {"id", id}, {"data", std::move(data)}, {"merge", true}};
  }
  // The token doubles as the document id. Giving an e-mail address makes this a mail invitation
  // with the fixed role "viewer"; without one, neither email nor role is sent.
  SJson inviteWrite(const std::string& token, const std::string& share, const char* owner,
                    std::optional<std::string> email = {}) {
    SJson data = {{"shareId", share}, {"ownerUid", people[owner].uid}};
    if (email) {
      data["email"] = *email;
      data["role"] = "viewer";
    }
    data["createdAt"] = {{"$serverTimestamp", true}};
    return {{"collection", "share_invites"}, {"id", token}, {"data", data}};
  }
  // The share in the path and the share id carried in the record are separate arguments, so a test
  // can make them disagree or leave the carried one out. The id is fixed, so repeated calls write
  // the same record.
  static SJson taskWrite(const std::string& share, std::optional<std::string> carried) {
    SJson data = {{"name", "Dig"}, {"serverUpdatedAt", {{"$serverTimestamp", true}}}};
    if (carried) data["shareId"] = *carried;
    return {{"collection", "shares/" + share + "/tasks"}, {"id", "t1"}, {"data", data}};
  }
  // All writes passed in go out as one batch, which is accepted or refused as a whole. The name
  // must be one signed up in SetUp, since operator[] would otherwise create an account with an
  // empty token.
  ServerHarness::Reply commit(const char* who, SJson writes) {
    return h.post("/v1/documents/commit", {{"writes", std::move(writes)}}, people[who].token);
  }
  ServerHarness::Reply post(const char* who, const char* path, const SJson& body) {
    return h.post(path, body, people[who].token);
  }
  // Everything the share tables hold, to show a refusal changed nothing.
  std::string tables() {
    // Reading through a separate database connection bypasses the server's access rules, so the
    // dump shows rows no account could list.
    server::PgConnection db(h.conninfo());
    // The fixed ordering makes two dumps of equal contents equal as text, and coalesce turns the
    // null that string_agg gives for an empty table into an empty string. The table name is pasted
    // into the SQL, so pass only literals.
    const auto rows = [&db](const char* table) {
      return db
          .exec((QByteArray("SELECT coalesce(string_agg(parent || '/' || id || '=' || data::text, "
                            "'\n' ORDER BY parent, id), '') FROM ") +
                 table)
                    .constData())
          .text(0, 0)
          .toStdString();
    };
    return rows("docs_shares") + "\n" + rows("docs_share_invites");
  }
  // The ids keep the order of the reply, so comparing with a list such as S, T checks the order of
  // the results too.
  std::vector<std::string> ids(const ServerHarness::Reply& r) {
    std::vector<std::string> out;
    for (const SJson& d : r.body["documents"]) out.push_back(d["id"]);
    return out;
  }

  static constexpr const char* kAnnsToken = "AAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  ServerHarness h;
  std::map<std::string, Account> people;
};

// Every case expects the same refusal and unchanged tables, so the cases do not depend on one
// another and can be added or moved freely.
TEST_F(ServerSharesTest, CraftedWritesAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    const char* who;
    // The request is built by a function when its case runs, which leaves room for cases that need
    // several statements, such as a loop over twenty names.
    std::function<SJson()> writes;
  };
  // Each request is meant to break one rule and otherwise be well formed, so the refusal points at
  // that rule. In the last case the first write would pass on its own, as Bob is an editor; the
  // second carries the wrong share id and sinks both.
  const std::vector<Case> cases = {
      {"a stranger writes a record", "cat", [&] { return SJson{taskWrite("S", "S")}; }},
      {"an invitee writes a record", "dan", [&] { return SJson{taskWrite("S", "S")}; }},
      {"a viewer writes a record", "eve", [&] { return SJson{taskWrite("S", "S")}; }},
      {"a record carries another share's id", "bob", [&] { return SJson{taskWrite("S", "T")}; }},
      {"a record carries no share id", "bob", [&] { return SJson{taskWrite("S", std::nullopt)}; }},
      {"an editor adds a member", "bob",
       [&] {
         // The four existing entries are repeated as SetUp left them, so Cat's is the only change
         // under test. Changing the roles in SetUp means changing these maps as well.
         return SJson{shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                       {"eve", "viewer"}, {"dan", "invited:editor"},
                                                       {"cat", "editor"}}))};
       }},
      {"a viewer makes itself an editor", "eve",
       [&] {
         return SJson{shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                       {"eve", "editor"}, {"dan", "invited:editor"}}))};
       }},
      {"an editor removes another member", "bob",
       [&] {
         return SJson{shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                       {"dan", "invited:editor"}}))};
       }},
      {"an invitee accepts a role it was not given", "dan",
       [&] {
         return SJson{shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                       {"eve", "viewer"}, {"dan", "owner"}}))};
       }},
      {"an editor takes the share over", "bob",
       [&] {
         // Both ownerUid and the two roles are swapped, so the document agrees with itself and
         // only the person writing it is at issue.
         return SJson{shareWrite("S", shareDoc("bob", {{"ann", "editor"}, {"bob", "owner"},
                                                       {"eve", "viewer"}, {"dan", "invited:editor"}}))};
       }},
      {"an editor deletes the share", "bob",
       [] { return SJson{{{"collection", "shares"}, {"id", "S"}, {"delete", true}}}; }},
      {"memberUids lists someone who is no member", "ann",
       [&] {
         // The map has four members while memberUids gets a fifth uid. Ann is the owner, so the
         // refusal is about the two disagreeing and not about her role.
         SJson doc = shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"}, {"eve", "viewer"},
                                      {"dan", "invited:editor"}});
         doc["memberUids"].push_back(people["cat"].uid);
         return SJson{shareWrite("S", doc)};
       }},
      {"a share made in another's name", "cat",
       [&] { return SJson{shareWrite("U", shareDoc("ann", {{"ann", "owner"}, {"cat", "editor"}}))}; }},
      {"a share of 21 members", "ann",
       [&] {
         // One owner and twenty invitees make 21 members, one more than a share may hold. Share U
         // does not exist yet, so this covers the limit at creation.
         std::map<std::string, std::string> roles{{"ann", "owner"}};
         for (int i = 0; i < 20; ++i) roles["someone-" + std::to_string(i)] = "invited";
         return SJson{shareWrite("U", shareDoc("ann", roles))};
       }},
      {"a non-owner revokes an invitation", "bob",
       [] { return SJson{{{"collection", "share_invites"}, {"id", kAnnsToken}, {"delete", true}}}; }},
      {"a non-owner makes an invitation", "bob",
       [&] { return SJson{inviteWrite("BBBBBBBBBBBBBBBBBBBBBBBBBBBB", "S", "bob")}; }},
      {"an invitation with a token of the wrong shape", "ann",
       [&] { return SJson{inviteWrite("short", "S", "ann")}; }},
      {"an invitation rewritten", "ann",
       [&] { return SJson{inviteWrite(kAnnsToken, "S", "ann", "x@example.org")}; }},
      {"a refused write takes the allowed one of its batch with it", "bob",
       [&] { return SJson{taskWrite("S", "S"), taskWrite("S", "T")}; }},
  };
  const std::string before = tables();
  for (const Case& c : cases) {
    const auto r = commit(c.who, c.writes());
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.body.dump();
    EXPECT_EQ(r.code(), "permission-denied") << c.what;
    // Comparing inside the loop ties a stray change to the case that made it.
    EXPECT_EQ(tables(), before) << c.what;
  }
}

// An owner brings people in only as invitees, and only those who take
// invitations from the owner; each invitee becomes a member by its own
// answer.
TEST_F(ServerSharesTest, OwnersOnlyInviteAndRespectTheInviteesPolicy) {
  // Cat takes invitations from her friends only: Bob.
  const std::string prefs = "users/" + people["cat"].uid + "/private";
  // Cat stores the policy herself under her own uid. It has to be in place before the cases below,
  // because an account without a policy can be invited by anyone.
  ASSERT_EQ(commit("cat", {{{"collection", prefs}, {"id", "prefs"},
                            {"data", {{"invitePolicy", "friends"}, {"friendUids", {people["bob"].uid}}}}}})
                .status,
            200);
  // This mirrors the members of S as SetUp leaves them, and the cases derive their maps from it.
  const std::map<std::string, std::string> present{
      {"ann", "owner"}, {"bob", "editor"}, {"eve", "viewer"}, {"dan", "invited:editor"}};
  // The roles are taken by value, so the map passed in stays as it was and calls can be nested to
  // change several entries at once.
  const auto with = [&](std::map<std::string, std::string> roles, const std::string& who,
                        const std::string& role) {
    roles[who] = role;
    return roles;
  };
  struct Case {
    const char* what;
    // These requests are complete values built up front, which works because nothing they use
    // changes while the loop runs.
    SJson write;
  };
  const std::vector<Case> cases = {
      {"an account put in as an editor", shareWrite("S", shareDoc("ann", with(present, "gil", "editor")))},
      {"an account put in as a viewer", shareWrite("S", shareDoc("ann", with(present, "gil", "viewer")))},
      {"an invitee made active by the owner", shareWrite("S", shareDoc("ann", with(present, "dan", "editor")))},
      {"a new share with an active member",
       shareWrite("U", shareDoc("ann", {{"ann", "owner"}, {"gil", "editor"}}))},
      {"a friends-only account invited by a stranger",
       shareWrite("S", shareDoc("ann", with(present, "cat", "invited")))},
      {"a new share inviting a friends-only account",
       shareWrite("U", shareDoc("ann", {{"ann", "owner"}, {"cat", "invited:viewer"}}))},
  };
  const std::string before = tables();
  for (const Case& c : cases) {
    const auto r = commit("ann", {c.write});
    EXPECT_EQ(r.code(), "permission-denied") << c.what << ": " << r.body.dump();
    EXPECT_EQ(tables(), before) << c.what;
  }

  // A friend invites her; an account with no policy is invited by anyone;
  // the owner changes an invitation's role and demotes a member.
  EXPECT_EQ(commit("bob", {shareWrite("T", shareDoc("bob", {{"bob", "owner"}, {"cat", "invited"}}))}).status,
            200);
  // Starting from the present members, this adds Gil as an invited viewer, lowers Dan's invitation
  // from editor to viewer and turns Eve from a viewer back into an invitee. Bob and Ann keep their
  // roles.
  auto next = with(with(with(present, "gil", "invited:viewer"), "dan", "invited:viewer"), "eve", "invited");
  ASSERT_EQ(commit("ann", {shareWrite("S", shareDoc("ann", next))}).status, 200);
  // Only the invitee answers for itself, into the role it was given.
  EXPECT_EQ(commit("gil", {shareWrite("S", shareDoc("ann", with(next, "gil", "editor")))}).code(),
            "permission-denied");
  // The refused attempt before this left the share as it was, so the same map still serves as the
  // base; only Gil's role differs, now matching "invited:viewer".
  EXPECT_EQ(commit("gil", {shareWrite("S", shareDoc("ann", with(next, "gil", "viewer")))}).status, 200);
}

// The steps share one share and move it along: reads are checked with the starting roles first,
// then Dan accepts, Eve leaves and Bob is demoted. Each full map written here must carry the
// changes made before it.
TEST_F(ServerSharesTest, MembersReadAndWriteByRoleAndAnswerForThemselves) {
  // Records: editors write them, active members read them; strangers and
  // invitees read nothing.
  ASSERT_EQ(commit("bob", {taskWrite("S", "S")}).status, 200);
  const SJson tasks = {{"collection", "shares/S/tasks"}};
  EXPECT_EQ(ids(post("eve", "/v1/documents/query", tasks)), std::vector<std::string>{"t1"});
  for (const char* who : {"cat", "dan"}) {
    EXPECT_EQ(post(who, "/v1/documents/query", tasks).status, 403) << who;
    EXPECT_EQ(post(who, "/v1/documents/get", {{"collection", "shares/S/tasks"}, {"id", "t1"}}).status,
              403);
  }

  // The share document reaches its members, invitees included, and nobody else.
  const auto mine = [&](const char* who) {
    // Accounts find their shares by searching memberUids, not the keys of the members map, which
    // is why the two have to agree.
    return ids(post(who, "/v1/documents/query",
                    {{"collection", "shares"},
                     {"where", {{{"field", "memberUids"}, {"op", "array-contains"},
                                 {"value", people[who].uid}}}}}));
  };
  EXPECT_EQ(mine("dan"), std::vector<std::string>{"S"});
  EXPECT_EQ(mine("bob"), (std::vector<std::string>{"S", "T"}));
  EXPECT_TRUE(mine("cat").empty());
  // Without a filter the query on shares succeeds and simply omits what the caller may not see,
  // and a direct get answers with a null document. Records under a share behave differently: there
  // a stranger gets 403.
  EXPECT_TRUE(ids(post("cat", "/v1/documents/query", {{"collection", "shares"}})).empty());
  EXPECT_TRUE(post("cat", "/v1/documents/get", {{"collection", "shares"}, {"id", "S"}})
                  .body["document"]
                  .is_null());

  // Invitations are listed for their owner only.
  const SJson invites = {{"collection", "share_invites"},
                         {"where", {{{"field", "shareId"}, {"op", "=="}, {"value", "S"}}}}};
  EXPECT_EQ(ids(post("ann", "/v1/documents/query", invites)), std::vector<std::string>{kAnnsToken});
  EXPECT_TRUE(ids(post("bob", "/v1/documents/query", invites)).empty());

  // Dan accepts as the editor he was invited as; Eve leaves.
  ASSERT_EQ(commit("dan", {shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                            {"eve", "viewer"}, {"dan", "editor"}}))})
                .status,
            200);
  EXPECT_EQ(commit("dan", {taskWrite("S", "S")}).status, 200);
  // Eve leaves by sending the map without her own entry. The same removal sent by Bob is refused,
  // so what counts is whose entry disappears.
  ASSERT_EQ(commit("eve", {shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "editor"},
                                                            {"dan", "editor"}}))})
                .status,
            200);
  EXPECT_EQ(post("eve", "/v1/documents/query", tasks).status, 403);

  // The owner makes Bob a viewer: his next write is refused.
  ASSERT_EQ(commit("ann", {shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"bob", "viewer"},
                                                            {"dan", "editor"}}))})
                .status,
            200);
  // Bob still uses the token he got at sign-up, so the demotion takes effect through the share's
  // members and needs no new sign-in.
  EXPECT_EQ(commit("bob", {taskWrite("S", "S")}).status, 403);
}

// Here single entries are changed through a "fields" list instead of sending the whole map. The
// rules must hold as for whole maps, and in addition two writers must not undo each other's
// entries.
TEST_F(ServerSharesTest, MemberEntriesWrittenOneByOneKeepTheRulesAndEachOther) {
  // A member's own entry, as the client writes it: the role set or deleted
  // and "memberUids" updated to match.
  const auto entry = [&](const std::string& uid, std::optional<std::string> role) {
    // The two changes belong together and their order is relied on below: index 0 touches the
    // members map, index 1 memberUids. The path is a list of keys, so the uid stands as one key
    // under "members".
    SJson fields = SJson::array();
    if (role) {
      fields.push_back({{"path", {"members", uid}}, {"op", "set"}, {"value", *role}});
      fields.push_back({{"path", SJson::array({"memberUids"})}, {"op", "arrayUnion"}, {"value", SJson::array({uid})}});
    } else {
      fields.push_back({{"path", {"members", uid}}, {"op", "delete"}});
      fields.push_back({{"path", SJson::array({"memberUids"})}, {"op", "arrayRemove"}, {"value", SJson::array({uid})}});
    }
    return SJson{{"collection", "shares"},
                 {"id", "S"},
                 {"data", {{"updatedAt", {{"$serverTimestamp", true}}}}},
                 {"merge", true},
                 {"fields", std::move(fields)}};
  };
  // Ann does the reading because she stays the owner throughout; another account could lose access
  // partway through the test.
  const auto members = [&] {
    return post("ann", "/v1/documents/get", {{"collection", "shares"}, {"id", "S"}})
        .body["document"]["data"]["members"];
  };

  // Refused: what the whole-map writes may not do either.
  const std::string before = tables();
  for (const auto& [what, who, write] : std::vector<std::tuple<const char*, const char*, SJson>>{
           {"an editor adds a member", "bob", entry(people["cat"].uid, "editor")},
           {"a viewer makes itself an editor", "eve", entry(people["eve"].uid, "editor")},
           {"an editor removes another member", "bob", entry(people["eve"].uid, std::nullopt)},
           {"the owner removes itself", "ann", entry(people["ann"].uid, std::nullopt)},
           {"an entry without its memberUids", "ann",
            [&] {
              SJson w = entry(people["cat"].uid, "editor");
              // Dropping the second change leaves Cat in the members map but not in memberUids.
              // The owner sends it with a role that only an invitee could reach, and the write is
              // refused.
              w["fields"].erase(1);
              return w;
            }()}}) {
    const auto r = commit(who, {write});
    EXPECT_EQ(r.status, 403) << what << ": " << r.body.dump();
    EXPECT_EQ(tables(), before) << what;
  }
  // Malformed field changes.
  for (const SJson& fields : {SJson::array({{{"path", SJson::array()}, {"op", "set"}, {"value", 1}}}),
                              SJson::array({{{"path", SJson::array({""})}, {"op", "set"}, {"value", 1}}}),
                              SJson::array({{{"path", {"members", 3}}, {"op", "set"}, {"value", 1}}}),
                              SJson::array({{{"path", SJson::array({"members"})}, {"op", "replace"}, {"value", 1}}}),
                              SJson::array({{{"path", SJson::array({"memberUids"})}, {"op", "arrayUnion"}, {"value", "x"}}}),
                              SJson::array({{{"path", {"members", "x"}}, {"op", "set"}}}),
                              SJson{{"path", SJson::array({"members"})}}}) {
    // The owner sends these, and the expected code is "invalid-argument" rather than
    // "permission-denied", so the form of the request is what is rejected. The list covers an
    // empty path, an empty key, a number as key, an unknown op, a union with a non-list, a set
    // without a value and fields that are no list.
    const auto r = commit("ann", {{{"collection", "shares"}, {"id", "S"}, {"data", SJson::object()},
                                   {"merge", true}, {"fields", fields}}});
    EXPECT_EQ(r.code(), "invalid-argument") << fields.dump();
  }
  EXPECT_EQ(commit("ann", {{{"collection", "shares"}, {"id", "S"}, {"data", SJson::object()},
                            {"fields", SJson::array()}}})
                .code(),
            "invalid-argument")
      << "field changes come with a merge";
  EXPECT_EQ(tables(), before);

  // Writers of different entries keep each other's: Dan accepts, Eve
  // leaves and Ann adds Cat, each from what it last read.
  ASSERT_EQ(commit("dan", {entry(people["dan"].uid, "editor")}).status, 200);
  ASSERT_EQ(commit("eve", {entry(people["eve"].uid, std::nullopt)}).status, 200);
  ASSERT_EQ(commit("ann", {entry(people["cat"].uid, "invited:viewer")}).status, 200);
  // Comparing the whole map shows that none of the three writes restored or dropped another's
  // entry: Eve stays gone, Dan is an editor and Bob is untouched.
  EXPECT_EQ(members(), (SJson{{people["ann"].uid, "owner"}, {people["bob"].uid, "editor"},
                              {people["dan"].uid, "editor"}, {people["cat"].uid, "invited:viewer"}}));

  // Entry by entry up to twenty members; the twenty-first is refused.
  for (int i = 0; i < 16; ++i) {
    // Four members are left at this point, so sixteen more make exactly twenty. The invitee names
    // have no accounts behind them, and the server accepts them as invitees.
    ASSERT_EQ(commit("ann", {entry("someone-" + std::to_string(i), "invited")}).status, 200) << i;
  }
  EXPECT_EQ(members().size(), 20u);
  EXPECT_EQ(commit("ann", {entry("someone-else", "invited")}).status, 403);
  EXPECT_EQ(members().size(), 20u);
}

// These cases aim single-field changes at entries and fields the caller may not touch, mostly with
// "setIfPresent", which changes a value only where the path already exists.
TEST_F(ServerSharesTest, FieldChangesFromHostileCallersChangeNothing) {
  const auto change = [](const std::string& collection, SJson path, const char* op, SJson value) {
    SJson c{{"path", std::move(path)}, {"op", op}};
    // A null value is left out of the request altogether, which is how the malformed case below
    // sends a change without one.
    if (!value.is_null()) c["value"] = std::move(value);
    return SJson{{"collection", collection}, {"id", "S"}, {"data", SJson::object()},
                 {"merge", true}, {"fields", SJson::array({c})}};
  };
  // The result is a two-key path to one person's entry in the members map, so a change through it
  // leaves the other entries alone.
  const auto member = [&](const char* who) { return SJson{"members", people[who].uid}; };
  struct Case {
    const char* what;
    const char* who;
    SJson write;
  };
  const std::vector<Case> cases = {
      {"a stranger sets itself in if present", "cat", change("shares", member("cat"), "setIfPresent", "editor")},
      {"a stranger sets itself in", "cat", change("shares", member("cat"), "set", "editor")},
      {"a stranger demotes the owner", "cat", change("shares", member("ann"), "setIfPresent", "viewer")},
      {"an invitee makes itself the owner", "dan", change("shares", member("dan"), "setIfPresent", "owner")},
      {"an invitee accepts another role", "dan", change("shares", member("dan"), "setIfPresent", "viewer")},
      {"a viewer escalates itself", "eve", change("shares", member("eve"), "setIfPresent", "editor")},
      {"a viewer demotes an editor", "eve", change("shares", member("bob"), "setIfPresent", "viewer")},
      {"an editor escalates a viewer", "bob", change("shares", member("eve"), "setIfPresent", "editor")},
      {"an editor demotes the owner", "bob", change("shares", member("ann"), "setIfPresent", "editor")},
      {"an editor takes the owner field", "bob",
       change("shares", SJson::array({"ownerUid"}), "setIfPresent", people["bob"].uid)},
      {"an editor rewrites the members map", "bob",
       change("shares", SJson::array({"members"}), "setIfPresent", {{people["bob"].uid, "owner"}})},
      {"an editor sets the members map", "bob",
       change("shares", SJson::array({"members"}), "set", {{people["ann"].uid, "owner"}, {people["bob"].uid, "editor"}})},
      {"an editor renames the share", "bob", change("shares", SJson::array({"name"}), "setIfPresent", "Mine")},
      {"the owner names a second owner", "ann", change("shares", member("dan"), "setIfPresent", "owner")},
      {"the owner gives a role that does not exist", "ann", change("shares", member("eve"), "setIfPresent", "admin")},
      {"the owner changes the share's kind", "ann", change("shares", SJson::array({"kind"}), "setIfPresent", "event")},
      {"a viewer changes a record's field", "eve",
       [&] {
         // The helper fills in the share's id, so a change to a record or an invitation has to put
         // its own id in afterwards.
         SJson w = change("shares/S/tasks", SJson::array({"name"}), "setIfPresent", "Mine");
         w["id"] = "t1";
         return w;
       }()},
      {"an editor changes someone's invitation", "bob",
       [&] {
         SJson w = change("share_invites", SJson::array({"ownerUid"}), "setIfPresent", people["bob"].uid);
         w["id"] = kAnnsToken;
         return w;
       }()},
  };
  // The record must exist before Eve's attempt on its name, and it is written before the dump so
  // that it cannot show up as a difference.
  ASSERT_EQ(commit("bob", {taskWrite("S", "S")}).status, 200);
  const std::string before = tables();
  for (const Case& c : cases) {
    const auto r = commit(c.who, {c.write});
    EXPECT_EQ(r.code(), "permission-denied") << c.what << ": " << r.body.dump();
    EXPECT_EQ(tables(), before) << c.what;
  }
  // Malformed: no value, or a path that names nothing.
  for (const SJson& write : {change("shares", member("eve"), "setIfPresent", nullptr),
                             change("shares", SJson::array(), "setIfPresent", "editor")}) {
    EXPECT_EQ(commit("ann", {write}).code(), "invalid-argument") << write.dump();
  }
  // The owner's change of a member who is gone brings nobody back.
  EXPECT_EQ(commit("ann", {change("shares", member("cat"), "setIfPresent", "editor")}).status, 200);
  EXPECT_EQ(tables(), before);
  // Eve is already an active member, so the owner may raise her from viewer to editor. No
  // memberUids change goes along because the set of members stays the same.
  ASSERT_EQ(commit("ann", {change("shares", member("eve"), "setIfPresent", "editor")}).status, 200);
  EXPECT_EQ(commit("eve", {taskWrite("S", "S")}).status, 200) << "Eve edits now";
}

// Access is checked when a listener starts and again while it is open. Bob passes the first check
// as an editor and is cut off later, while Cat fails the first one.
TEST_F(ServerSharesTest, ARemovedMembersListenerOfTheShareEnds) {
  ListenClient bob(h.port());
  bob.send({{"type", "auth"}, {"token", people["bob"].token.toStdString()}});
  ASSERT_EQ(bob.next()["type"], "ready");
  bob.send({{"type", "listen"}, {"id", 3}, {"query", {{"collection", "shares/S/tasks"}}}});
  // Waiting for the snapshot makes sure the listener is running before Bob is removed; otherwise
  // he could be refused at the start and the test would prove something else.
  ASSERT_EQ(bob.next()["type"], "snapshot");

  ListenClient cat(h.port());
  cat.send({{"type", "auth"}, {"token", people["cat"].token.toStdString()}});
  ASSERT_EQ(cat.next()["type"], "ready");
  cat.send({{"type", "listen"}, {"id", 4}, {"query", {{"collection", "shares/S/tasks"}}}});
  EXPECT_EQ(cat.next()["code"], "permission-denied");

  // The map leaves out Bob and Dan, which removes both of them from the share.
  ASSERT_EQ(commit("ann", {shareWrite("S", shareDoc("ann", {{"ann", "owner"}, {"eve", "viewer"}}))})
                .status,
            200);
  // The new record gives the server something it could send to Bob. His next message has to be the
  // error, so the record must not reach him first.
  ASSERT_EQ(commit("ann", {taskWrite("S", "S")}).status, 200);
  const SJson heard = bob.next();
  EXPECT_EQ(heard["type"], "error") << heard.dump();
  EXPECT_EQ(heard["code"], "permission-denied");
}

TEST_F(ServerSharesTest, InviteApiResolvesTokensAndBoundsTheShare) {
  const SJson link = {{"token", kAnnsToken}};
  // Not signed in, malformed and unknown tokens.
  EXPECT_EQ(h.post("/api/invite/preview", link).status, 401);
  EXPECT_EQ(h.post("/api/invite/join", link).status, 401);
  // A token of the wrong shape and a well-formed one that nobody issued get the same 404.
  EXPECT_EQ(post("cat", "/api/invite/preview", {{"token", "../../etc"}}).status, 404);
  EXPECT_EQ(post("cat", "/api/invite/join", {{"token", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"}}).status, 404);

  // An account whose address is unverified learns nothing of a share.
  const SJson unverified = h.signUp(QStringLiteral("una@example.org"), QStringLiteral("secret-1"), false);
  const auto unseen = h.post("/api/invite/preview", link, QByteArray::fromStdString(unverified["idToken"]));
  EXPECT_EQ(unseen.code(), "permission-denied") << unseen.body.dump();
  EXPECT_FALSE(unseen.body.contains("name"));

  const auto preview = post("cat", "/api/invite/preview", link);
  ASSERT_EQ(preview.status, 200);
  // The whole body is compared, so the test fails if the preview ever starts to show more than
  // these three fields, such as the members.
  EXPECT_EQ(preview.body, (SJson{{"shareId", "S"}, {"name", "Garden"}, {"kind", "project"}}));

  // Joining by link makes an editor of a project; the link stays usable.
  ASSERT_EQ(post("cat", "/api/invite/join", link).body, (SJson{{"shareId", "S"}}));
  EXPECT_EQ(commit("cat", {taskWrite("S", "S")}).status, 200);
  // An invitee who joins by link is accepted as invited.
  ASSERT_EQ(post("dan", "/api/invite/join", link).status, 200);

  // An e-mail invitation is for its address, sends a mail, and is used once.
  const std::string token = "EEEEEEEEEEEEEEEEEEEEEEEEEEEE";
  ASSERT_EQ(commit("ann", {inviteWrite(token, "S", "ann", "fay@example.org")}).status, 200);
  server::PgConnection db(h.conninfo());
  // The outbox is read straight from the database, newest row first, so an older mail to the same
  // address could not be picked by mistake.
  const auto mail = db.exec(
      "SELECT body FROM mail_outbox WHERE recipient = 'fay@example.org' ORDER BY id DESC LIMIT 1");
  ASSERT_EQ(mail.rows(), 1);
  EXPECT_TRUE(mail.text(0, 0).contains(QStringLiteral("/i/%1").arg(QString::fromStdString(token))));
  // Bob is signed in and a member of the share, yet the mail invitation is not addressed to him,
  // and he gets the same 404 as for an unknown token.
  EXPECT_EQ(post("bob", "/api/invite/preview", {{"token", token}}).status, 404);
  // Fay signs up only after the invitation was made, so an address can be invited before it has an
  // account.
  const SJson fay = h.signUp(QStringLiteral("fay@example.org"));
  const QByteArray fayToken = QByteArray::fromStdString(fay["idToken"]);
  ASSERT_EQ(h.post("/api/invite/join", {{"token", token}}, fayToken).status, 200);
  EXPECT_EQ(h.post("/api/invite/join", {{"token", token}}, fayToken).status, 404);
  const auto share = post("ann", "/v1/documents/get", {{"collection", "shares"}, {"id", "S"}});
  // The role comes from the mail invitation, where inviteWrite puts "viewer". Joining by a plain
  // link to a project gave Cat the right to edit instead.
  EXPECT_EQ(share.body["document"]["data"]["members"][fay["user"]["uid"].get<std::string>()], "viewer");
  EXPECT_EQ(share.body["document"]["data"]["members"][people["dan"].uid], "editor");

  // Twenty members fill the share: the next one is told so.
  std::map<std::string, std::string> roles{{"ann", "owner"}};
  // Ann and nineteen invitees make twenty. The map replaces the old one and so drops Eve, who then
  // asks to join as the twenty-first and is told "share-full" with 409, not the 403 that a direct
  // write over the limit gets.
  for (int i = 0; i < 19; ++i) roles["someone-" + std::to_string(i)] = "invited";
  ASSERT_EQ(commit("ann", {shareWrite("S", shareDoc("ann", roles))}).status, 200);
  const auto full = post("eve", "/api/invite/join", link);
  EXPECT_EQ(full.status, 409);
  EXPECT_EQ(full.code(), "share-full");
}

// A token once revoked or used stays spent, whoever asks for it and
// however long after; mails are counted as sent, and carry a short line of
// what the sender wrote.
TEST_F(ServerSharesTest, InvitationTokensAreSpentForEverAndMailsAreCounted) {
  // Deleting the invitation is how an owner revokes it. The row can linger marked as removed,
  // which is why the rounds below look at the state with and without such rows.
  const SJson revoke = {{"collection", "share_invites"}, {"id", kAnnsToken}, {"delete", true}};
  ASSERT_EQ(commit("ann", {revoke}).status, 200);
  const std::string used = "UUUUUUUUUUUUUUUUUUUUUUUUUUUU";
  ASSERT_EQ(commit("ann", {inviteWrite(used, "S", "ann", "cat@example.org")}).status, 200);
  ASSERT_EQ(post("cat", "/api/invite/join", {{"token", used}}).status, 200);
  server::PgConnection db(h.conninfo());
  struct Case {
    const char* what;
    const char* who;
    std::string token;
    const char* share;
  };
  // In each case the caller owns the share it names, so a fresh token would be accepted and the
  // refusal can only come from the token being spent.
  const std::vector<Case> cases = {
      {"a revoked link taken by another owner", "bob", kAnnsToken, "T"},
      {"a revoked link made again by its owner", "ann", kAnnsToken, "S"},
      {"a used mail token taken by another owner", "bob", used, "T"},
  };
  // The first round runs while the removed rows are still there, the second after they are
  // deleted. Being refused in both means that spent tokens are remembered somewhere other than in
  // those rows.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      EXPECT_EQ(commit(c.who, {inviteWrite(c.token, c.share, c.who)}).code(), "permission-denied")
          << c.what << (round ? ", after the tombstones went" : "");
    }
    // As the daily clean-up leaves it a week later.
    db.exec("DELETE FROM docs_share_invites WHERE removed");
  }
  EXPECT_EQ(post("cat", "/api/invite/preview", {{"token", kAnnsToken}}).status, 404);

  // Made and revoked over and over, to one address: fifty mails a day.
  ASSERT_EQ(commit("ann", {{{"collection", "shares"}, {"id", "S"}, {"merge", true},
                            {"data", {{"name", "Line one\r\nBcc: all@example.org " + std::string(5000, 'x')}}}}})
                .status,
            200);
  const int before = int(db.exec("SELECT count(*) FROM mail_outbox WHERE recipient = 'zed@example.org'")
                             .integer(0, 0));
  // Starting from zero lets the final count of mails to this address be put down to the loop
  // alone.
  ASSERT_EQ(before, 0);
  int refused = 0;
  for (int i = 0; i < 60; ++i) {
    // The number is padded with zeros to 27 digits, so with the Z each token has 28 characters.
    // They must all differ, because a revoked token cannot be made again.
    const std::string token = QStringLiteral("Z%1").arg(i, 27, 10, QLatin1Char('0')).toStdString();
    const auto made = commit("ann", {inviteWrite(token, "S", "ann", "zed@example.org")});
    // A refused invitation was never stored, so the loop moves on without revoking it.
    if (made.code() == "resource-exhausted") {
      ++refused;
      continue;
    }
    ASSERT_EQ(made.status, 200) << made.body.dump();
    // Revoking straight away means that at most one of these invitations is open at a time. The
    // limit is still reached, so it counts mails sent and not open invitations.
    ASSERT_EQ(commit("ann", {{{"collection", "share_invites"}, {"id", token}, {"delete", true}}}).status, 200);
  }
  // Cat's mail above counts too.
  EXPECT_EQ(refused, 60 - 49);
  const auto mails = db.exec("SELECT subject FROM mail_outbox WHERE recipient = 'zed@example.org'");
  EXPECT_EQ(mails.rows(), 49);
  // Any of the rows will do, since the share had the same name for all of them.
  const QString subject = mails.text(0, 0);
  EXPECT_LE(subject.size(), 200) << subject.toStdString();
  EXPECT_FALSE(subject.contains(u'\n') || subject.contains(u'\r'));
  // The carriage return, the line feed and the colon after "Bcc" do not survive as written: "Line
  // one" is followed by a single space, so the name cannot start a new line in the subject.
  EXPECT_TRUE(subject.contains(QStringLiteral("Line one Bcc")));
}

}  // namespace
}  // namespace lumenfold::test
