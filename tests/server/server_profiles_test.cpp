#include <gtest/gtest.h>

#include <map>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Ann owns share S, which Bob has joined and to which Dan is invited; Fay
// keeps Ann among her friends; Cat is a stranger to everyone.
class ServerProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
    for (const char* name : {"ann", "bob", "cat", "dan", "fay"}) {
      const SJson signedUp = h.signUp(QStringLiteral("%1@example.org").arg(name));
      uid[name] = signedUp["user"]["uid"];
      tokens[name] = QByteArray::fromStdString(signedUp["idToken"]);
    }
    for (const char* name : {"ann", "bob", "dan", "fay"}) {
      // What a client may keep beside its name and photo, and an address
      // it claims for itself.
      ASSERT_EQ(commit(name, {{{"collection", "users"}, {"id", uid[name]},
                               {"data", {{"displayName", std::string("Name of ") + name},
                                         {"photo", "cGhvdG8="},
                                         {"email", "forged@example.org"},
                                         {"friendUids", SJson::array({uid["cat"]})},
                                         {"updatedAt", {{"$serverTimestamp", true}}}}}}})
                    .status,
                200);
    }
    // Bob enters invited and accepts for himself.
    ASSERT_EQ(commit("ann", {share({{"ann", "owner"}, {"bob", "invited:editor"}, {"dan", "invited:editor"}})})
                  .status,
              200);
    ASSERT_EQ(commit("bob", {share({{"ann", "owner"}, {"bob", "editor"}, {"dan", "invited:editor"}})}).status,
              200);
    ASSERT_EQ(commit("fay", {{{"collection", "users/" + uid["fay"] + "/private"}, {"id", "prefs"},
                              {"data", {{"friendUids", SJson::array({uid["ann"]})}}}}})
                  .status,
              200);
  }

  SJson share(const std::map<std::string, std::string>& roles) {
    SJson members = SJson::object();
    SJson uids = SJson::array();
    for (const auto& [name, role] : roles) {
      members[uid[name]] = role;
      uids.push_back(uid[name]);
    }
    return {{"collection", "shares"},
            {"id", "S"},
            {"data", {{"name", "Garden"}, {"ownerUid", uid["ann"]}, {"members", members},
                      {"kind", "project"}, {"memberUids", uids}}}};
  }
  ServerHarness::Reply commit(const char* who, SJson writes) {
    return h.post("/v1/documents/commit", {{"writes", std::move(writes)}}, tokens[who]);
  }
  ServerHarness::Reply profile(const char* reader, const std::string& subject) {
    return h.post("/v1/documents/get", {{"collection", "users"}, {"id", subject}}, tokens[reader]);
  }

  ServerHarness h;
  std::map<std::string, std::string> uid;
  std::map<std::string, QByteArray> tokens;
};

TEST_F(ServerProfilesTest, ThePeopleOfAShareAndFriendsSeeEachOthersPublicProfile) {
  struct Case {
    const char* reader;
    const char* subject;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"bob", "ann", true},   // a member sees the owner
      {"ann", "bob", true},   // and the owner the member
      {"ann", "dan", true},   // the owner sees whom she invited
      {"dan", "ann", true},   // the invitee sees who invited him
      {"bob", "dan", true},   // a member sees the share's invitees
      {"dan", "bob", false},  // but an invitee sees no one else before joining
      {"fay", "ann", true},   // a friend on the reader's list
      {"ann", "fay", false},  // is not a friendship the other way
      {"cat", "ann", false},  // strangers
      {"ann", "cat", false},
  };
  for (const Case& c : cases) {
    const auto r = profile(c.reader, uid[c.subject]);
    if (!c.allowed) {
      EXPECT_EQ(r.status, 403) << c.reader << " reads " << c.subject << ": " << r.body.dump();
      continue;
    }
    ASSERT_EQ(r.status, 200) << c.reader << " reads " << c.subject << ": " << r.body.dump();
    // The public part only, with the address the account signs in with.
    EXPECT_EQ(r.body["document"]["data"],
              (SJson{{"displayName", std::string("Name of ") + c.subject},
                     {"email", std::string(c.subject) + "@example.org"},
                     {"photo", "cGhvdG8="}}))
        << c.reader << " reads " << c.subject;
  }
  // One's own document comes whole.
  EXPECT_EQ(profile("ann", uid["ann"]).body["document"]["data"]["email"], "forged@example.org");

  // Never the private documents, a listing or a write.
  const auto refused = [&](const char* who, const char* path, const SJson& body, const char* what) {
    const auto r = h.post(path, body, tokens[who]);
    EXPECT_EQ(r.status, 403) << what << ": " << r.body.dump();
  };
  refused("bob", "/v1/documents/get", {{"collection", "users/" + uid["ann"] + "/private"}, {"id", "prefs"}},
          "a member's private document");
  refused("bob", "/v1/documents/query", {{"collection", "users"}}, "all profiles");
  refused("bob", "/v1/documents/query",
          {{"collection", "users"}, {"where", {{{"field", "email"}, {"op", "=="}, {"value", "ann@example.org"}}}}},
          "profiles by address");
  EXPECT_EQ(h.post("/v1/documents/queries", {{"queries", {{{"collection", "users"}}}}}, tokens["bob"])
                .body["results"][0]["error"]["code"],
            "permission-denied");
  refused("bob", "/v1/documents/commit",
          {{"writes", {{{"collection", "users"}, {"id", uid["ann"]}, {"data", {{"displayName", "Bob"}}},
                        {"merge", true}}}}},
          "a write to the owner's profile");

  // An account that never wrote its profile is known by its address.
  ASSERT_EQ(commit("ann", {share({{"ann", "owner"}, {"bob", "editor"}, {"cat", "invited:viewer"}})}).status, 200);
  const auto unwritten = profile("ann", uid["cat"]);
  ASSERT_EQ(unwritten.status, 200);
  EXPECT_EQ(unwritten.body["document"]["data"], (SJson{{"email", "cat@example.org"}})) << unwritten.body.dump();
  EXPECT_TRUE(profile("cat", uid["cat"]).body["document"].is_null()) << "her own, unwritten";

  // Once the share is gone its people are strangers again.
  ASSERT_EQ(commit("ann", {{{"collection", "shares"}, {"id", "S"}, {"delete", true}}}).status, 200);
  EXPECT_EQ(profile("bob", uid["ann"]).status, 403);
  EXPECT_EQ(profile("ann", uid["bob"]).status, 403);
}

TEST_F(ServerProfilesTest, TheAccountRowFollowsTheProfilesName) {
  server::PgConnection db(h.conninfo());
  const auto rowName = [&] {
    return db.exec("SELECT display_name FROM accounts WHERE uid = $1", {server::param(QString::fromStdString(uid["ann"]))})
        .text(0, 0);
  };
  EXPECT_EQ(rowName(), QStringLiteral("Name of ann"));
  const auto rename = [&](SJson name) {
    return commit("ann", {{{"collection", "users"}, {"id", uid["ann"]},
                           {"data", {{"displayName", std::move(name)}}}, {"merge", true}}});
  };
  ASSERT_EQ(rename("  Ann Lee ").status, 200);
  EXPECT_EQ(rowName(), QStringLiteral("Ann Lee"));
  // A photo change keeps the name; a cleared name clears it.
  ASSERT_EQ(commit("ann", {{{"collection", "users"}, {"id", uid["ann"]}, {"data", {{"photo", nullptr}}},
                            {"merge", true}}})
                .status,
            200);
  EXPECT_EQ(rowName(), QStringLiteral("Ann Lee"));
  ASSERT_EQ(rename(nullptr).status, 200);
  EXPECT_EQ(rowName(), QString());
  // The signed-in account answers with the name too.
  ASSERT_EQ(rename("Ann").status, 200);
  EXPECT_EQ(h.post("/v1/accounts/lookup", SJson::object(), tokens["ann"]).body["user"]["displayName"], "Ann");
}

}  // namespace
}  // namespace lumenfold::test
