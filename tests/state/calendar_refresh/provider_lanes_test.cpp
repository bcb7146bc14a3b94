/*
 * Drives the calendar refresh service through sign-in, subscription and polling against local
 * fakes of the Google and Microsoft services. A test usually calls connectAll, which signs in,
 * subscribes and waits for the first polls, then alters a fake's data or moves the clock, and
 * refreshes with refreshOne, which asks at once, or tick, which polls what is due. Results are
 * read from the calendar's items, the service's error and connection state, the keyring, the
 * stored settings and the requests the fakes recorded.
 */
#include "../sync/sync_fixture.h"
#include "calendar_refresh_fixture.h"
#include "fake_providers.h"
#include "support/fake_google_issuer.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

// The refresh service against fake Google and Microsoft services, with a
// browser that signs in at once.
class ProviderLanesTest : public CalendarRefreshFixture {
 protected:
  void SetUp() override {
    CalendarRefreshFixture::SetUp();
    CalendarProviderConfig config;
    config.google.client.clientId = "123-test.apps.example";
    config.google.client.clientSecret = "public-secret";
    config.google.client.authorizationEndpoint = google.http.url("/o/oauth2/v2/auth");
    config.google.client.tokenEndpoint = google.http.url("/token");
    config.google.apiBase = google.http.url("/calendar/v3");
    config.outlook.clientId = "ms-app";
    config.outlook.authorizationEndpoint = microsoft.http.url("/common/oauth2/v2.0/authorize");
    config.outlook.tokenEndpoint = microsoft.http.url("/common/oauth2/v2.0/token");
    config.outlook.graphBase = microsoft.http.url("/v1.0");
    service.setProviderConfig(config);
    OAuthEnvironment environment;
    environment.openUrl = [this](const QUrl& url) { return browser.open(url); };
    environment.timers = timers.factory();
    service.setOAuthEnvironment(environment);
    // The order matters to the tests: ada@x comes first, and it is the calendar they expect from
    // connectAll("google").value(0).
    google.calendars = {{{"id", "ada@x"}, {"summary", "Ada"}, {"primary", true}},
                        {{"id", "team@x"}, {"summary", "Team"}},
                        {{"id", "trips@x"}, {"summary", "Trips"}}};
    for (const char* cal : {"ada@x", "team@x", "trips@x"}) {
      google.put(cal, {{"id", std::string(cal) + "-1"}, {"summary", "One"},
                       {"start", {{"dateTime", "2026-03-12T09:00:00Z"}}},
                       {"end", {{"dateTime", "2026-03-12T10:00:00Z"}}}});
      google.put(cal, {{"id", std::string(cal) + "-2"}, {"summary", "Two"}, {"start", {{"date", "2026-03-20"}}}});
    }
  }

  // Connects and subscribes the offered calendars, then lets the first polls end.
  QList<std::shared_ptr<Calendar>> connectAll(const QString& kind) {
    // EXPECT is used instead of ASSERT because ASSERT can only return from a void function. When
    // no offer comes back the list is empty, and value(0) in the caller yields a null pointer that
    // its own ASSERT_TRUE stops on.
    const std::optional<ProviderConnect> offer =
        complete(kind == "outlook" ? service.connectOutlook() : service.connectGoogle());
    EXPECT_TRUE(offer);
    if (!offer) return {};
    complete(kind == "outlook" ? service.subscribeOutlookPicks(offer->tokens, offer->calendars, false)
                               : service.subscribeGooglePicks(offer->tokens, offer->calendars, false));
    // Polls may still be running when subscribing returns, so the calendars are collected only
    // after they end.
    settle();
    QList<std::shared_ptr<Calendar>> out;
    for (const auto& calendar : app.calendars()) {
      if (calendar->sourceKind == kind) out << calendar;
    }
    return out;
  }
  void settle() {
    spinUntil([&] { return service.refreshing().isEmpty(); });
  }
  QStringList names(const Calendar& calendar) {
    QStringList out;
    for (const CalendarItem& item : calendar.items) out << item.name;
    return out;
  }
  // Listings, counted by their first pages.
  int fullSyncs() const { return listings("timeMin"); }
  int changeRequests() const { return listings("syncToken"); }
  // Counts the recorded requests that carry the given query item. Requests with a pageToken are
  // later pages of a listing already counted. A full sync sends timeMin and a change request sends
  // syncToken, so the two counts stay apart. They run from the start of the test, which is why
  // tests compare with an earlier reading.
  int listings(const QString& kind) const {
    int n = 0;
    for (const FakeRequest& r : google.http.requests()) {
      n += r.query.hasQueryItem(kind) && !r.query.hasQueryItem("pageToken");
    }
    return n;
  }

  ManualTimers timers{clock};
  FakeGoogle google;
  FakeMicrosoft microsoft;
  FakeBrowser browser;
};

TEST_F(ProviderLanesTest, PickingThreeCalendarsStoresThreeCredentialsAndPollsEach) {
  const auto calendars = connectAll("google");
  ASSERT_EQ(calendars.size(), 3);
  EXPECT_EQ(fullSyncs(), 3);
  for (const auto& calendar : calendars) {
    EXPECT_EQ(calendar->sourceKind, "google");
    EXPECT_EQ(names(*calendar), (QStringList{"One", "Two"}));
    // The refresh token goes to the keyring, while the settings entry under the same key holds the
    // account's address and must not contain the token.
    EXPECT_EQ(secrets.secrets().value("calcred:" + calendar->id), "rt-google");
    const QString entry = stored("calcred:" + calendar->id).value_or("");
    EXPECT_TRUE(entry.contains("ada@example.test")) << entry.toStdString();
    EXPECT_FALSE(entry.contains("rt-google"));
    EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedHere);
    EXPECT_EQ(service.providerAccountFor(*calendar), "ada@example.test");
    EXPECT_FALSE(service.errorFor(calendar->id));
  }
  // One refresh token serves all three.
  EXPECT_EQ(google.refreshRequests(), 1);
  EXPECT_EQ(calendars[0]->sourceUrl, "ada@x");
}

TEST_F(ProviderLanesTest, ChangesArriveAsDeltasForThirtyDaysThenTheWindowIsFetchedAgain) {
  const auto calendar = connectAll("google").value(0);
  ASSERT_TRUE(calendar);
  google.put("ada@x", {{"id", "ada@x-1"}, {"summary", "Moved"}, {"start", {{"dateTime", "2026-03-13T09:00:00Z"}}}});
  google.put("ada@x", {{"id", "ada@x-2"}, {"status", "cancelled"}});
  // A change far outside the window is left out.
  google.put("ada@x", {{"id", "far"}, {"summary", "Far"}, {"start", {{"dateTime", "2029-01-01T09:00:00Z"}}}});

  advance(29 * 24h);
  const int fulls = fullSyncs();
  complete(service.refreshOne(calendar));
  EXPECT_EQ(changeRequests(), 1);
  EXPECT_EQ(fullSyncs(), fulls);
  EXPECT_EQ(names(*calendar), QStringList{"Moved"});

  advance(2 * 24h);
  google.put("ada@x", {{"id", "new"}, {"summary", "New"}, {"start", {{"dateTime", "2026-04-20T09:00:00Z"}}}});
  // 29 + 2 = 31 days after the first sync the sync token is no longer used: a windowed listing
  // runs, and the state keeps the fresh token that came with it.
  complete(service.refreshOne(calendar));
  EXPECT_EQ(fullSyncs(), fulls + 1);
  EXPECT_EQ(names(*calendar), (QStringList{"Moved", "New"}));
  const Json state = fetchState(*calendar);
  EXPECT_EQ(json::text(state, "syncToken"), QStringLiteral("v%1").arg(google.version));
}

TEST_F(ProviderLanesTest, AGoneSyncTokenLeadsToAFullSyncWithoutAnError) {
  const auto calendar = connectAll("google").value(0);
  ASSERT_TRUE(calendar);
  google.put("ada@x", {{"id", "later"}, {"summary", "Later"}, {"start", {{"date", "2026-03-25"}}}});
  google.goneBelow = google.version;
  const int fulls = fullSyncs();
  advance(2min);
  complete(service.refreshOne(calendar));
  // Both requests happen within one refreshOne: the change request is turned down and the full
  // listing follows at once, so the caller sees the new item and no error.
  EXPECT_EQ(changeRequests(), 1);
  EXPECT_EQ(fullSyncs(), fulls + 1);
  EXPECT_EQ(names(*calendar), (QStringList{"One", "Two", "Later"}));
  EXPECT_FALSE(service.errorFor(calendar->id));
}

TEST_F(ProviderLanesTest, ARevokedRefreshTokenStopsPollingUntilReconnected) {
  const auto calendars = connectAll("google");
  ASSERT_EQ(calendars.size(), 3);
  const auto calendar = calendars[0];
  // Both kinds must go: with a live access token the next poll could succeed and the dead refresh
  // token would not be noticed.
  google.refreshTokens.clear();
  google.accessTokens.clear();
  advance(2min);
  complete(service.refreshOne(calendar));
  EXPECT_EQ(service.errorFor(calendar->id), "Google access expired — reconnect this calendar.");
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::reconnectNeeded);
  EXPECT_TRUE(stored("calcred:" + calendar->id).value_or("").contains("\"invalid\":true"));

  // The other two share the refused token; after them no tick asks again.
  tick();
  // Counted only after the tick in which the other two calendars meet the refusal themselves; from
  // here the number of requests must stand still.
  const qsizetype asked = google.http.requests().size();
  advance(10min);
  tick();
  EXPECT_EQ(google.http.requests().size(), asked);

  // A cancelled reconnect changes nothing.
  google.redirectQuery = "error=access_denied";
  // The browser comes back with access_denied, so reconnecting reports false and leaves the error
  // and the state in place.
  EXPECT_FALSE(complete(service.reconnectProvider(calendar)));
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::reconnectNeeded);
  EXPECT_TRUE(service.errorFor(calendar->id));

  google.redirectQuery.reset();
  EXPECT_TRUE(complete(service.reconnectProvider(calendar)));
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedHere);
  // A refresh may still be running after the reconnect, so wait for it before looking at the
  // error.
  settle();
  EXPECT_FALSE(service.errorFor(calendar->id));
}

TEST_F(ProviderLanesTest, ProviderFailuresBackOffWithTheProvidersText) {
  const auto calendar = connectAll("google").value(0);
  ASSERT_TRUE(calendar);
  // The handler covers the calendars' own requests, so the poll itself fails while the sign-in and
  // token endpoints are left as they were.
  google.http.on("/calendar/v3/calendars/*", [](const FakeRequest&) { return FakeReply{500, "down", {}}; });
  advance(2min);
  tick();
  EXPECT_EQ(service.errorFor(calendar->id), "Couldn't reach Google Calendar — will retry.");
  const qsizetype asked = google.http.requests().size();
  advance(119s);
  tick();
  EXPECT_EQ(google.http.requests().size(), asked);
}

TEST_F(ProviderLanesTest, OutlookStoresARotatedTokenAndExpandsSeries) {
  microsoft.calendars = {{{"id", "AAA"}, {"name", "Calendar"}, {"isDefaultCalendar", true}}};
  // The master stands for the whole series and does not become an item itself; the two instances
  // do, so the calendar ends with two items.
  microsoft.put("AAA", {{"id", "S"}, {"type", "seriesMaster"}, {"subject", "Standup"},
                        {"start", {{"dateTime", "2026-03-11T09:00:00.0000000"}}}});
  microsoft.instances["S"] = {
      {{"id", "S-1"}, {"subject", "Standup"}, {"start", {{"dateTime", "2026-03-11T09:00:00.0000000"}}},
       {"end", {{"dateTime", "2026-03-11T09:15:00.0000000"}}}},
      {{"id", "S-2"}, {"subject", "Standup"}, {"start", {{"dateTime", "2026-03-12T09:00:00.0000000"}}}}};
  // Set before connecting, since the rotation under test happens in the first poll's token
  // refresh.
  microsoft.rotate = true;
  const auto calendar = connectAll("outlook").value(0);
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->items.size(), 2);
  EXPECT_EQ(calendar->items[0].durationMinutes, 15);
  // The token the poll's refresh rotated is what the keyring holds now.
  spinUntil([&] { return secrets.secrets().value("calcred:" + calendar->id) != "rt-ms"; });
  const QString rotated = secrets.secrets().value("calcred:" + calendar->id);
  EXPECT_TRUE(rotated.startsWith("rt-ms-")) << rotated.toStdString();
  // A second service on the same app and keyring starts with nothing in its own memory, so it must
  // read the rotated token back from storage.
  CalendarRefreshService restarted(app, secrets);
  EXPECT_EQ(complete(restarted.credFor(calendar->id))->refreshToken, rotated);
}

TEST_F(ProviderLanesTest, ConnectionStatesLoadOnDemand) {
  const auto add = [&](const QString& id) {
    auto calendar = std::make_shared<Calendar>(
        Calendar::Args{.id = id, .name = id, .sourceUrl = "x@y", .sourceKind = "outlook"});
    app.calendarStore().add(calendar);
    return calendar;
  };
  const auto here = add("here");
  const auto cloud = add("cloud");
  const auto expired = add("expired");
  const auto elsewhere = add("elsewhere");
  // Four cases: a credential with its token in the keyring, a server credential, an expired server
  // credential, and nothing at all. "here" gets a server credential too, which shows that the
  // local one wins.
  complete(app.setSetting("calcred:here",
                          R"({"provider":"outlook","clientId":"ms-app","accountEmail":"","tokenInKeyring":true})"));
  complete(secrets.writeSecret("calcred:here", "tok"));
  for (const char* id : {"here", "cloud"}) {
    complete(app.setSetting(QStringLiteral("calfetch:") + id, R"({"serverCred":true,"serverEmail":"srv@x"})"));
  }
  complete(app.setSetting("calfetch:expired", R"({"serverCred":true,"serverInvalid":true})"));
  int notified = 0;
  QObject::connect(&service, &CalendarRefreshService::changed, [&] { ++notified; });
  // The first ask loads the credential and the fetch state and tells the
  // listeners; settings the model holds in memory answer at once.
  for (const auto& calendar : {here, cloud, expired, elsewhere}) service.providerConnection(*calendar);
  // Waiting for at least four and then comparing with exactly four also catches a calendar that
  // has notified twice by then.
  spinUntil([&] { return notified >= 4; });
  EXPECT_EQ(notified, 4);
  EXPECT_EQ(service.providerConnection(*here), GoogleConnection::connectedHere);
  EXPECT_EQ(service.providerConnection(*cloud), GoogleConnection::connectedCloud);
  EXPECT_EQ(service.providerConnection(*expired), GoogleConnection::reconnectNeeded);
  EXPECT_EQ(service.providerConnection(*elsewhere), GoogleConnection::connectedElsewhere);
  // The credential's empty account wins over the server's.
  EXPECT_EQ(service.providerAccountFor(*here), "");
  EXPECT_EQ(service.providerAccountFor(*cloud), "srv@x");

  // A calendar without a provider kind has no connection state at all.
  auto local = std::make_shared<Calendar>(Calendar::Args{.id = "l", .name = "L"});
  EXPECT_EQ(service.providerConnection(*local), std::nullopt);
}

TEST_F(ProviderLanesTest, AnUnconfiguredProviderSaysSo) {
  service.setProviderConfig({});
  EXPECT_FALSE(service.providerConfigured("google"));
  EXPECT_FALSE(service.providerConfigured("outlook"));
  // The missing configuration is noticed before a browser is opened.
  EXPECT_THROW(complete(service.connectOutlook()), Error);
  EXPECT_EQ(browser.opened, 0);
}

}  // namespace
}  // namespace lumenfold::test
