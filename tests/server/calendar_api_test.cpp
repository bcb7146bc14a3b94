/*
 * Runs the server's calendar endpoints over HTTP against a real database, with loopback fakes in
 * place of Google and Microsoft. Connect stores a refresh token in sealed form; poll then uses it
 * to read the provider's events and answers with a full window or only the changes. Between
 * requests the tests alter the fakes, by dropping a token, putting an event or replacing a
 * handler, and so choose the next answer. Most steps therefore build on what the poll before them
 * left behind. The last test puts the desktop's refresh service in front of the same endpoints and
 * checks what the user would see.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "state/app_state/app_state.h"
#include "../state/calendar_refresh/fake_providers.h"
#include "../state/database_test_support.h"
#include "models/calendar.h"
#include "pg.h"
#include "platform/secrets/memory_secret_store.h"
#include "server_harness.h"
#include "state/calendar_refresh/calendar_refresh_service.h"

namespace lumenfold::test {
namespace {

// A token source that answers at once. (A coroutine lambda kept in a
// std::function answered only its first call under GCC 12.)
QCoro::Task<std::optional<QString>> readyToken(std::optional<QString> token) { co_return token; }

using namespace std::chrono_literals;

// The calendar API of a real server whose provider is a fake Google.
class CalendarApiTest : public ServerTest {
 protected:
  // A skip or fatal failure inside the base SetUp returns only from that function, so h.ok() is
  // asked again here before the configuration is touched.
  void SetUp() override {
    ServerTest::SetUp();
    if (!h.ok()) return;
    h.config().calendarKey = "calendar-key-from-the-configuration";
    server::CalendarProviders& p = h.config().calendarProviders;
    p.googleClientId = "server-client";
    p.googleTokenUrl = google.http.url("/token");
    p.googleCalendarBase = google.http.url("/calendar/v3");
    // The fake accepts only the refresh tokens in this set. connectCalendar sends the same string,
    // so removing it here later makes the provider refuse a credential that the server still
    // holds.
    google.refreshTokens.insert("rt-held");
    // The server's window is around the real day.
    const auto day = [](int ahead) {
      return QDate::currentDate().addDays(ahead).toString(Qt::ISODate).toStdString();
    };
    // Two and three days ahead, so a midnight between here and the poll still leaves both events
    // in the future.
    google.put("ada@x", {{"id", "a"}, {"summary", "A"}, {"start", {{"date", day(2)}}}});
    google.put("ada@x", {{"id", "b"}, {"summary", "B"}, {"start", {{"date", day(3)}}}});
  }
  // Only the caller and the calendar ID vary; the provider's calendar and the refresh token stay
  // the same. Two users can thus connect the same ID, and one user can connect again after a
  // refusal.
  ServerHarness::Reply connectCalendar(const QByteArray& as, const std::string& calendarId) {
    return h.post("/api/cal/connect",
                  {{"calendarId", calendarId}, {"provider", "google"}, {"providerCalendarId", "ada@x"},
                   {"refreshToken", "rt-held"}, {"accountEmail", "ada@example.test"}},
                  as);
  }
  // Counts the rows of all users straight from the table, which no single user's request could
  // show.
  int heldRows() {
    server::PgConnection db(h.conninfo());
    return int(db.exec("SELECT count(*) FROM calendar_credentials").integer(0, 0));
  }

  FakeGoogle google;
};

// Takes one credential through its answers in turn: 404 before it is connected, full, delta, full
// again, 409 and at last 502. The order matters, since a delta needs the sync state of the full
// poll before it.
TEST_F(CalendarApiTest, PollsTheHeldCredentialInFullThenByChanges) {
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, token).status, 404);
  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  {
    // At rest the token is sealed.
    server::PgConnection db(h.conninfo());
    const QByteArray sealed = db.exec("SELECT sealed_token FROM calendar_credentials").bytes(0, 0);
    EXPECT_FALSE(sealed.isEmpty());
    // Decoded before the search: the hyphen of rt-held is not in the standard Base64 alphabet, so
    // a search of the encoded text would pass even for a token that was merely encoded.
    EXPECT_FALSE(QByteArray::fromBase64(sealed).contains("rt-held"));
  }
  auto full = h.post("/api/cal/poll", {{"calendarId", "g1"}, {"force", true}}, token);
  ASSERT_EQ(full.status, 200) << full.body.dump();
  EXPECT_EQ(full.body["mode"], "full");
  EXPECT_EQ(full.body["email"], "ada@example.test");
  EXPECT_EQ(full.body["events"].size(), 2u);
  EXPECT_TRUE(full.body["windowAnchorMs"].is_number_integer());
  // The whole answer is searched, so the token may not turn up in any field, nested or not.
  EXPECT_EQ(full.body.dump().find("rt-held"), std::string::npos);

  // Replaces event a under its own ID. Event b has not changed since the full poll, so the delta
  // holds one event and not two.
  google.put("ada@x", {{"id", "a"}, {"status", "cancelled"}});
  auto delta = h.post("/api/cal/poll", {{"calendarId", "g1"}}, token);
  ASSERT_EQ(delta.status, 200);
  EXPECT_EQ(delta.body["mode"], "delta");
  ASSERT_EQ(delta.body["events"].size(), 1u);
  EXPECT_EQ(delta.body["events"][0]["status"], "cancelled");
  // A delta continues the window that the full poll opened, so it must report that poll's anchor
  // and not a new one.
  EXPECT_EQ(delta.body["windowAnchorMs"], full.body["windowAnchorMs"]);

  // A gone sync token: the window again, in full.
  google.goneBelow = google.version + 1;
  // The limit now lies above the fake's current version: at version 3, say, everything below 4 is
  // gone, which includes the token the server holds. The server must recover within this same poll
  // instead of passing on an error.
  auto again = h.post("/api/cal/poll", {{"calendarId", "g1"}}, token);
  EXPECT_EQ(again.body["mode"], "full");
  // Event a was cancelled above, so a full read leaves only b.
  EXPECT_EQ(again.body["events"].size(), 1u);

  // The provider refuses the token: 409 now and later, without asking it again.
  google.refreshTokens.clear();
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, token).status, 409);
  // Counted after the first 409, because the server had to ask the provider once to learn of the
  // refusal. An unchanged count then shows that the second 409 came from what the server
  // remembered.
  const int asked = google.tokenRequests();
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, token).status, 409);
  EXPECT_EQ(google.tokenRequests(), asked);
  // A provider that cannot be reached is no answer of the credential's.
  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  // The connect above succeeded while the provider did not know the token, so connecting does not
  // depend on the provider accepting it. The token comes back now so that the poll gets past the
  // token request and fails on the events alone.
  google.refreshTokens.insert("rt-held");
  google.http.on("/calendar/v3/calendars/*", [](const FakeRequest&) { return FakeReply{500, "down", {}}; });
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, token).status, 502);
}

// A provider that answers without end, slowly or at length, ends the poll
// within its limits: 502, as for a provider that cannot be reached.
TEST_F(CalendarApiTest, AProviderThatNeverStopsAnsweringEndsThePollWithinItsLimits) {
  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  server::CalendarProviders& p = h.config().calendarProviders;
  // p refers to the running server's configuration, so the limits hold for the polls below. Each
  // case meets a different one: at one byte per 20 ms the drip sends about 75 bytes in 1500 ms and
  // runs out of time, while the 4 MiB answer exceeds the 1 MiB allowed.
  p.pollLimitMs = 1500;
  p.pollLimitBytes = 1 << 20;
  // Headers at once, then a byte now and then, each well within the
  // per-request inactivity limit.
  QTcpServer drip;
  ASSERT_TRUE(drip.listen(QHostAddress::LocalHost));
  QTimer trickle;
  // The sockets belong to drip. A QPointer turns null when its socket is deleted, which the timer
  // checks before it writes.
  QList<QPointer<QTcpSocket>> sockets;
  QObject::connect(&drip, &QTcpServer::newConnection, [&] {
    // One newConnection signal can stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket* s = drip.nextPendingConnection()) {
      // The promised length keeps the reader waiting: 100,000,000 bytes at one per 20 ms would
      // take some 23 days.
      s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000000\r\n\r\n{");
      sockets << s;
    }
  });
  QObject::connect(&trickle, &QTimer::timeout, [&] {
    for (const auto& s : sockets) {
      if (s) s->write(" ");
    }
  });
  trickle.start(20);
  struct Case {
    const char* what;
    // Run just before the case's own poll and not while the table is built, since both cases set
    // the same base address and the later one would win.
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"a dripping answer", [&] { p.googleCalendarBase = QUrl(QStringLiteral("http://127.0.0.1:%1/calendar/v3").arg(drip.serverPort())); }},
      {"an endless answer",
       [&] {
         p.googleCalendarBase = google.http.url("/calendar/v3");
         google.http.on("/calendar/v3/calendars/*", [](const FakeRequest&) {
           return FakeReply{200, "{\"nextSyncToken\": \"n\", \"items\": [\"" + QByteArray(4 << 20, 'x') + "\"]}", {}};
         });
       }},
  };
  for (const Case& c : cases) {
    c.arrange();
    const auto r = h.post("/api/cal/poll", {{"calendarId", "g1"}, {"force", true}}, token);
    EXPECT_EQ(r.status, 502) << c.what << ": " << r.body.dump().substr(0, 200);
    // Ten times pollLimitMs: room enough for a slow machine, yet a poll that waits for the whole
    // answer still fails.
    EXPECT_LT(r.elapsedMs, 15'000) << c.what;
  }
}

// A listing mixes single events, series masters and members of series. The poll keeps the single
// ones, and replaces each master and its listed members with the instances fetched for that
// master.
TEST_F(CalendarApiTest, OutlookSeriesArriveAsTheirInstancesInTheWindow) {
  FakeMicrosoft ms;
  server::CalendarProviders& p = h.config().calendarProviders;
  p.microsoftClientId = "server-ms-client";
  p.microsoftTokenUrl = ms.http.url("/common/oauth2/v2.0/token");
  p.graphBase = ms.http.url("/v1.0");
  ms.refreshTokens.insert("rt-ms-held");
  // The subject repeats the ID, so a different subject later shows which copy of an event was
  // kept.
  const auto event = [](const char* id, const char* type, const char* series = "") {
    OJson e{{"id", id}, {"type", type}, {"subject", id}};
    if (*series) e["seriesMasterId"] = series;
    return e;
  };
  ms.put("work", event("single", "singleInstance"));
  ms.put("work", event("m1", "seriesMaster"));
  ms.put("work", event("o1", "occurrence", "m1"));
  ms.put("work", event("x1", "exception", "m1"));
  ms.put("work", event("m2", "seriesMaster"));  // its instances answer 404
  OJson moved = event("x1", "exception", "m1");
  moved["subject"] = "moved";
  ms.instances["m1"] = {event("i1", "occurrence", "m1"), moved};
  // Sent without accountEmail, which connect accepts as absent.
  ASSERT_EQ(h.post("/api/cal/connect", {{"calendarId", "ol1"}, {"provider", "outlook"},
                                        {"providerCalendarId", "work"}, {"refreshToken", "rt-ms-held"}},
                   token)
                .status,
            200);

  const auto full = h.post("/api/cal/poll", {{"calendarId", "ol1"}, {"force", true}}, token);
  ASSERT_EQ(full.status, 200) << full.body.dump();
  std::vector<std::string> ids;
  for (const SJson& e : full.body["events"]) ids.push_back(e["id"]);
  // o1 is dropped because the instances of m1 do not include it, x1 appears once although it is
  // both listed and an instance, and m2 adds nothing without failing the poll.
  EXPECT_EQ(ids, (std::vector<std::string>{"single", "i1", "x1"}));
  EXPECT_EQ(full.body["events"][2]["subject"], "moved") << "the instance's form";
  // Each series is asked for once, over the server's window.
  ASSERT_EQ(ms.http.countPrefix("/v1.0/me/events/"), 2);
  for (const FakeRequest& r : ms.http.requests()) {
    if (!r.path.startsWith("/v1.0/me/events/")) continue;
    const QDateTime from = QDateTime::fromString(r.queryValue("startDateTime"), Qt::ISODate);
    const QDateTime to = QDateTime::fromString(r.queryValue("endDateTime"), Qt::ISODate);
    // Checked first, because daysTo gives 0 for an invalid date and would hide the real cause.
    ASSERT_TRUE(from.isValid() && to.isValid()) << r.query.toString().toStdString();
    EXPECT_EQ(from.daysTo(to), 430);
    EXPECT_EQ(r.path.section('/', -1), "instances");
  }

  // A removed series stays a removal and asks for no instances.
  ms.put("work", {{"id", "m1"}, {"@removed", {{"reason", "deleted"}}}});
  const auto delta = h.post("/api/cal/poll", {{"calendarId", "ol1"}}, token);
  ASSERT_EQ(delta.status, 200) << delta.body.dump();
  EXPECT_EQ(delta.body["mode"], "delta");
  ASSERT_EQ(delta.body["events"].size(), 1u);
  EXPECT_TRUE(delta.body["events"][0].contains("@removed"));
  // Still the two requests of the full poll.
  EXPECT_EQ(ms.http.countPrefix("/v1.0/me/events/"), 2);

  // Instances that page on without end, or fail, fail the poll rather
  // than leave a quiet gap.
  ms.put("work", event("m3", "seriesMaster"));
  const int asked = ms.http.countPrefix("/v1.0/me/events/");
  // Each page is empty and links back to its own path, so there is always a next one. Only the
  // server's page limit can end the walk, and the count below must meet it exactly.
  ms.http.on("/v1.0/me/events/*", [&ms](const FakeRequest& r) {
    return FakeReply::json({{"value", OJson::array()},
                            {"@odata.nextLink", (ms.http.base() + r.path).toStdString() + "?again=1"}});
  });
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "ol1"}}, token).status, 502);
  EXPECT_EQ(ms.http.countPrefix("/v1.0/me/events/") - asked, server::CalendarPoller::kMaxInstancePages);
  ms.http.on("/v1.0/me/events/*", [](const FakeRequest&) { return FakeReply{500, "down", {}}; });
  // Nothing new was put since the failed poll, yet m3 is asked for again. A failed poll must not
  // move the sync state on, or the series would be lost without a trace.
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "ol1"}}, token).status, 502);
}

TEST_F(CalendarApiTest, EachUserReachesOnlyTheirOwnCredentials) {
  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  const SJson bob = h.signUp("bob@example.org");
  const QByteArray bobToken = QByteArray::fromStdString(bob["idToken"].get<std::string>());
  // The same answer as for a calendar nobody connected, so Bob does not learn that Ann holds one.
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, bobToken).status, 404);
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}).status, 401);
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, "forged").status, 401);

  struct Bad {
    SJson body;
  };
  // All are sent with Ann's valid token, so the 400 is about the body. An ID of 129 characters
  // that was merely looked up would give 404 instead.
  const Bad bad[] = {
      {{{"calendarId", "../g1"}}},
      {{{"calendarId", 7}}},
      {{{"calendarId", std::string(129, 'a')}}},
      {{{"calendarId", "g1"}, {"force", "yes"}}},
  };
  for (const Bad& b : bad) EXPECT_EQ(h.post("/api/cal/poll", b.body, token).status, 400) << b.body.dump();
  const SJson badConnect[] = {
      {{"calendarId", "g2"}, {"provider", "yahoo"}, {"providerCalendarId", "x"}, {"refreshToken", "t"}},
      {{"calendarId", "g2"}, {"provider", "google"}, {"providerCalendarId", "x"}, {"refreshToken", ""}},
      {{"calendarId", "g2"}, {"provider", "google"}, {"providerCalendarId", "x"},
       {"refreshToken", std::string(5000, 't')}},
  };
  for (const SJson& b : badConnect) EXPECT_EQ(h.post("/api/cal/connect", b, token).status, 400) << b.dump();

  // Bob's purge leaves Ann's; Ann's purge and the deletion of an account remove theirs.
  ASSERT_EQ(connectCalendar(bobToken, "g1").status, 200);
  // Ann's and Bob's rows stand side by side under the same calendar ID. The count also shows that
  // none of the refused g2 requests left a row.
  EXPECT_EQ(heldRows(), 2);
  EXPECT_EQ(h.post("/api/cal/purge", SJson::object(), bobToken).status, 200);
  EXPECT_EQ(heldRows(), 1);
  // Bob's purge took his row, so he needs a new one for the account deletion to remove.
  ASSERT_EQ(connectCalendar(bobToken, "g1").status, 200);
  EXPECT_EQ(h.post("/v1/accounts/delete", SJson::object(), bobToken).status, 200);
  EXPECT_EQ(heldRows(), 1);
  EXPECT_EQ(h.post("/api/cal/purge", SJson::object(), token).status, 200);
  EXPECT_EQ(heldRows(), 0);
}

TEST_F(CalendarApiTest, WithoutAConfiguredKeyNothingIsHeld) {
  h.config().calendarKey.clear();
  // Only success is ruled out here, not a certain error status. The 404 that follows shows that
  // nothing was stored.
  EXPECT_NE(connectCalendar(token, "g1").status, 200);
  EXPECT_EQ(h.post("/api/cal/poll", {{"calendarId", "g1"}}, token).status, 404);
}

// The desktop's server lane against the real server: a calendar synced
// from another device, whose credential only the server holds.
TEST_F(CalendarApiTest, TheServerLaneShowsWhatTheServerAnswers) {
  QTemporaryDir dir;
  // Set before the app loads, so that its data goes to the temporary directory. Declared after
  // dir, it is undone before that directory is removed.
  ScopedEnv appData("APPDATA", dir.path().toUtf8());
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  AppState app;
  complete(app.load());
  // Left empty: with no Google credential on this device, the refresh has to go through the
  // server.
  MemorySecretStore secrets;
  CalendarRefreshService service(app, secrets);
  service.setCalendarApi(h.url("/api/cal"), [this] { return readyToken(QString::fromLatin1(token)); });
  auto calendar = std::make_shared<Calendar>(
      Calendar::Args{.id = "g1", .name = "Team", .sourceUrl = "ada@x", .sourceKind = "google"});
  app.calendarStore().add(calendar);

  complete(service.refreshOne(calendar));
  // The server holds nothing for g1 yet and answers 404, which the service reports as a connection
  // made elsewhere.
  EXPECT_EQ(service.errorFor("g1"),
            "Connected on another device — refresh it there, or connect Google here.");
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedElsewhere);

  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  complete(service.refreshOne(calendar));
  EXPECT_FALSE(service.errorFor("g1"));
  EXPECT_EQ(calendar->items.size(), 2);
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedCloud);
  // The address was given only to connect, so it reached the service through the server's answer.
  EXPECT_EQ(service.providerAccountFor(*calendar), "ada@example.test");

  google.refreshTokens.clear();
  complete(service.refreshOne(calendar));
  // The server's 409 asks the user to act, unlike the 502 further down, which is retried.
  EXPECT_EQ(service.errorFor("g1"), "Google access expired — reconnect this calendar.");
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::reconnectNeeded);

  ASSERT_EQ(connectCalendar(token, "g1").status, 200);
  google.refreshTokens.insert("rt-held");
  google.http.on("/calendar/v3/calendars/*", [](const FakeRequest&) { return FakeReply{500, "down", {}}; });
  complete(service.refreshOne(calendar));
  EXPECT_EQ(service.errorFor("g1"), "Couldn't reach Google — will retry.");
  // A failed refresh leaves the items of the last good one in place.
  EXPECT_EQ(calendar->items.size(), 2);
  const auto state = complete(service.stateFor("g1"));
  EXPECT_EQ(state->failures, 1);
  // The fake clock stands at 12:00, so the retry falls at exactly 12:02.
  EXPECT_EQ(state->retryAt, clock.now() + 120s) << "the first back-off";
}

}  // namespace
}  // namespace lumenfold::test
