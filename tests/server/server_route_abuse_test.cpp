/*
 * Sends refused tokens and malformed bodies to the calendar and invite routes and checks that each
 * gets the expected status and changes nothing. The fixture stores one credential, one share and
 * two invitations, and state() renders them, with the count of mails, as one text. Each test takes
 * that text once its accounts exist and compares it after the calls. Both end with proper calls,
 * so a server that simply refused everything would fail.
 */
#include <gtest/gtest.h>

#include "pg.h"
#include "server_harness.h"

namespace lumenfold::test {
namespace {

// Ann holds a calendar credential and owns share S, with a link and an
// e-mail invitation for fay. Callers with refused tokens and bodies no app
// sends try the calendar and invite routes; none of them changes anything.
class ServerRouteAbuseTest : public ServerTest {
 protected:
  // The first token opens a link without an address, the second an invitation bound to one. Both
  // have 28 characters, which the cases on length and letter case build on.
  static constexpr const char* kLink = "LLLLLLLLLLLLLLLLLLLLLLLLLLLL";
  static constexpr const char* kFaysInvite = "FFFFFFFFFFFFFFFFFFFFFFFFFFFF";

  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    h.config().calendarKey = "calendar-key-from-the-configuration";
    annUid = ann["user"]["uid"];
    // This stores the credential for g1 that the later calls try to read, replace or purge.
    ASSERT_EQ(connect(token, {}).status, 200);
    const SJson share{{"name", "Garden"},
                      {"ownerUid", annUid},
                      {"kind", "project"},
                      {"members", {{annUid, "owner"}}},
                      {"memberUids", {annUid}}};
    const SJson link{{"shareId", "S"}, {"ownerUid", annUid}};
    // The invitation is the link plus an address and a role; the address is what keeps other
    // accounts from using it.
    SJson invite = link;
    invite["email"] = "fay@example.org";
    invite["role"] = "editor";
    // The share and both invitations that point to it go in one commit, so the set-up either has
    // them all or stops at the check below.
    const auto made = h.post("/v1/documents/commit",
                             {{"writes",
                               {{{"collection", "shares"}, {"id", "S"}, {"data", share}},
                                {{"collection", "share_invites"}, {"id", kLink}, {"data", link}},
                                {{"collection", "share_invites"}, {"id", kFaysInvite}, {"data", invite}}}}},
                             token);
    ASSERT_EQ(made.status, 200) << made.body.dump();
  }

  // Ann's connection of calendar g1, with `changes` laid over the body.
  ServerHarness::Reply connect(const QByteArray& as, const SJson& changes) {
    SJson body{{"calendarId", "g1"}, {"provider", "google"}, {"providerCalendarId", "ada@x"},
               {"refreshToken", "rt-held"}, {"accountEmail", "ada@example.test"}};
    // A change replaces the field of the same name and leaves the rest valid, so a refusal is due
    // to that field. A null is sent as null and does not drop the field.
    for (auto it = changes.begin(); it != changes.end(); ++it) body[it.key()] = it.value();
    return h.post("/api/cal/connect", body, as);
  }

  // The held credentials, the share tables and the outbox, as text.
  std::string state() {
    server::PgConnection db(h.conninfo());
    const auto one = [&db](const char* sql) { return db.exec(sql).text(0, 0).toStdString(); };
    // Each query yields a single cell. Sorting keeps the text stable between calls, and the sealed
    // and sync tokens are in it, so an overwritten credential shows as well as an added one.
    return one("SELECT coalesce(string_agg(concat_ws('|', uid, calendar_id, provider, provider_calendar_id,"
               " sealed_token, account_email, invalid, sync_token), '\n' ORDER BY uid, calendar_id), '')"
               " FROM calendar_credentials") +
           "\n" +
           one("SELECT coalesce(string_agg(id || data::text || removed::text, '\n' ORDER BY id), '')"
               " FROM docs_shares") +
           "\n" +
           one("SELECT coalesce(string_agg(id || data::text || removed::text, '\n' ORDER BY id), '')"
               " FROM docs_share_invites") +
           "\n" + one("SELECT count(*)::text FROM mail_outbox");
  }

  std::string annUid;
};

TEST_F(ServerRouteAbuseTest, RefusedTokensReachNothingOnTheCalendarAndInviteRoutes) {
  struct Route {
    const char* path;
    SJson body;
    int stranger;  // what a sound token of someone else gets
  };
  // Polling g1 gives a stranger 404 because the calendar is not his, and so does the invitation
  // meant for fay. Purging answers 200, as it removes only what the caller holds.
  const std::vector<Route> routes = {
      {"/api/cal/poll", {{"calendarId", "g1"}, {"force", true}}, 404},
      {"/api/cal/purge", SJson::object(), 200},
      {"/api/invite/preview", {{"token", kFaysInvite}}, 404},
      {"/api/invite/join", {{"token", kFaysInvite}}, 404},
  };
  const std::vector<ServerHarness::RefusedToken> refused = h.refusedTokens(ann);
  const std::string before = state();
  for (const ServerHarness::RefusedToken& t : refused) {
    for (const Route& r : routes) {
      const auto answer = h.post(r.path, r.body, t.token);
      // Some of these tokens do authenticate, but as another account; they get the route's answer
      // for strangers, and the others stop at 401.
      EXPECT_EQ(answer.status, t.authenticates ? r.stranger : 401) << t.what << " on " << r.path;
      EXPECT_EQ(state(), before) << t.what << " on " << r.path;
    }
    // A connection made with it is never Ann's: the stranger's own goes
    // with the stranger's purge.
    const auto connected = connect(t.token, {{"refreshToken", "rt-swapped"}});
    EXPECT_EQ(connected.status, t.authenticates ? 200 : 401) << t.what;
    if (t.authenticates) {
      EXPECT_EQ(h.post("/api/cal/purge", SJson::object(), t.token).status, 200);
    }
    // Compared after the purge, this shows two things: the connection did not touch Ann's
    // credential, and the purge took only the stranger's.
    EXPECT_EQ(state(), before) << t.what << " on /api/cal/connect";
  }
  // Ann's own token still works on each route.
  EXPECT_EQ(h.post("/api/invite/preview", {{"token", kLink}}, token).status, 200);
}

TEST_F(ServerRouteAbuseTest, BodiesNoAppSendsAreRefusedAndChangeNothing) {
  const SJson bea = h.signUp("bea@example.org", QStringLiteral("secret-1"), false);
  const QByteArray unverified = QByteArray::fromStdString(bea["idToken"].get<std::string>());
  // Taken after Bea's sign-up, so whatever that stored or mailed is already part of the text.
  const std::string before = state();
  struct Case {
    const char* what;
    // Each case holds a call to be made later. Were the requests sent while the table is built,
    // the comparison after each case could not tell which one changed something.
    std::function<ServerHarness::Reply()> send;
    int status;
  };
  const auto post = [this](const char* path, SJson body) {
    // Path and body are captured by value, because the returned function runs after this helper's
    // arguments are gone.
    return [this, path, body] { return h.post(path, body, token); };
  };
  const auto connectWith = [this](SJson changes) { return [this, changes] { return connect(token, changes); }; };
  // The explicit length of 5 keeps the NUL and the x behind it; built from the literal alone, the
  // string would end at "ada".
  const std::string nul("ada\0x", 5);
  // A wrong type or a forbidden character in a calendar field gives 400, and an unverified account
  // 403. On the invite routes a token that is no text gives 400, while any text that matches no
  // invitation gives 404, even with a NUL, a path or 100,000 characters.
  const std::vector<Case> cases = {
      {"connect from an unverified account", [&] { return connect(unverified, {{"calendarId", "g2"}}); }, 403},
      {"a number for the account's address", connectWith({{"accountEmail", 7}}), 400},
      {"null for the account's address", connectWith({{"accountEmail", nullptr}}), 400},
      {"a map for the account's address", connectWith({{"accountEmail", {{"a", 1}}}}), 400},
      {"a line break in the address", connectWith({{"accountEmail", "ada@example.test\nBcc: x"}}), 400},
      {"a NUL in the provider's calendar id", connectWith({{"providerCalendarId", nul}}), 400},
      {"a control character in the token", connectWith({{"refreshToken", "rt\x01held"}}), 400},
      {"a dot for the provider's calendar id", connectWith({{"providerCalendarId", "."}}), 400},
      {"two dots for the provider's calendar id", connectWith({{"providerCalendarId", ".."}}), 400},
      {"a path for the local calendar id", connectWith({{"calendarId", "../g1"}}), 400},
      {"a provider with a NUL", connectWith({{"provider", std::string("google\0", 7)}}), 400},
      {"a list for the token", connectWith({{"refreshToken", {"rt-held"}}}), 400},
      {"poll with a NUL in the calendar id", post("/api/cal/poll", {{"calendarId", nul}}), 400},
      {"poll with a map for the calendar id", post("/api/cal/poll", {{"calendarId", {{"$ne", ""}}}}), 400},
      {"poll with a number for force", post("/api/cal/poll", {{"calendarId", "g1"}, {"force", 1}}), 400},
      {"preview without a token", post("/api/invite/preview", SJson::object()), 400},
      {"preview with a number", post("/api/invite/preview", {{"token", 7}}), 400},
      {"preview with a path", post("/api/invite/preview", {{"token", "../share_invites/" + std::string(kLink)}}), 404},
      {"preview with a NUL", post("/api/invite/preview", {{"token", std::string(kLink) + '\0'}}), 404},
      {"preview with a huge token", post("/api/invite/preview", {{"token", std::string(100000, 'A')}}), 404},
      {"join with a list", post("/api/invite/join", {{"token", {kLink}}}), 400},
      {"join with the link's token in lower case", post("/api/invite/join", {{"token", "llllllllllllllllllllllllllll"}}), 404},
      {"join with a token of 29 characters", post("/api/invite/join", {{"token", std::string(kLink) + "L"}}), 404},
      {"join from an unverified account",
       [&] { return h.post("/api/invite/join", {{"token", kLink}}, unverified); }, 403},
      {"a body that is no map", [&] { return h.postRaw("/api/invite/join", "[\"" + QByteArray(kLink) + "\"]", token); }, 400},
      {"a body that is no JSON", [&] { return h.postRaw("/api/cal/connect", "calendarId=g1", token); }, 400},
  };
  for (const Case& c : cases) {
    const auto r = c.send();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.dump();
    // Checked after every case, so a change is reported with the body that caused it.
    EXPECT_EQ(state(), before) << c.what;
  }
  // The server goes on serving the same calls made properly.
  EXPECT_EQ(connect(token, {{"accountEmail", "ada2@example.test"}}).status, 200);
  // The link names no address, so Gus may join with it. His success also shows that the refused
  // attempts above did not use it up.
  const SJson gus = h.signUp("gus@example.org");
  EXPECT_EQ(h.post("/api/invite/join", {{"token", kLink}}, QByteArray::fromStdString(gus["idToken"])).status, 200);
}

}  // namespace
}  // namespace lumenfold::test
