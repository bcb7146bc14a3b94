/*
 * Drives the Google and Outlook calendar clients and their browser sign-ins over HTTP against fake
 * providers, and checks both the results and the requests behind them. The fixture points each
 * endpoint at a fake; a client then trades its refresh token for an access token, pages through
 * calendars or events and turns refusals into typed errors. Tests steer the fakes between calls by
 * editing their state, such as the tokens they accept. Outlook takes its credential by shared
 * pointer, because a call may replace the refresh token inside it.
 */
#include <gtest/gtest.h>

#include "../database_test_support.h"
#include "../sync/sync_fixture.h"
#include "fake_providers.h"
#include "platform/cloud/cloud_error.h"
#include "state/calendar_refresh/outlook_calendar_api.h"
#include "support/fake_google_issuer.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

class ProviderClientsTest : public ::testing::Test {
 protected:
  // Both the addresses for the browser and those for the API lead to the fake, so a sign-in and
  // the calls after it meet the same state.
  GoogleCalendarConfig googleConfig() const {
    GoogleCalendarConfig c;
    c.client.clientId = "123-test.apps.example";
    c.client.clientSecret = "public-secret";
    c.client.authorizationEndpoint = google.http.url("/o/oauth2/v2/auth");
    c.client.tokenEndpoint = google.http.url("/token");
    c.apiBase = google.http.url("/calendar/v3");
    return c;
  }
  // There is no client secret to set here, and the rotation test checks that none is sent.
  OutlookCalendarConfig outlookConfig() const {
    OutlookCalendarConfig c;
    c.clientId = "ms-app";
    c.authorizationEndpoint = microsoft.http.url("/common/oauth2/v2.0/authorize");
    c.tokenEndpoint = microsoft.http.url("/common/oauth2/v2.0/token");
    c.graphBase = microsoft.http.url("/v1.0");
    return c;
  }
  // The client asks the lambda for the time at each use, so a test can age a token held by an
  // existing client just by changing `now`. The lambda refers to the fixture and must not outlive
  // it.
  GoogleCalendarApi googleApi() {
    return GoogleCalendarApi(googleConfig(), feed.function(), feed.postFunction(), [this] { return now; });
  }
  OAuthEnvironment environment() {
    OAuthEnvironment e;
    // The result says whether a browser could be opened; false ends the sign-in with an error.
    e.openUrl = [this](const QUrl& url) { return browser.open(url); };
    e.timers = timers.factory();
    return e;
  }
  static QStringList ids(const Json& events) {
    QStringList out;
    // An event without an id shows up as "?" in the compared list instead of vanishing from it.
    for (const Json& e : events) out << QString::fromStdString(e.value("id", "?"));
    return out;
  }

  // The API clients read `now`, while `clock` drives only the timers; moving one leaves the other
  // where it was.
  DateTime now = DateTime::utc(2026, 3, 10, 12);
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  // Built from `clock`, which therefore has to be declared first.
  ManualTimers timers{clock};
  FeedHttp feed;
  FakeGoogle google;
  FakeMicrosoft microsoft;
  FakeBrowser browser;
};

TEST_F(ProviderClientsTest, GoogleAccessTokensAreCachedUntilAMinuteBeforeTheyExpire) {
  google.refreshTokens.insert("rt");
  google.expiresIn.reset();  // cached for 3,600 s
  // The entries cover the naming rules: summaryOverride wins over summary, a calendar with neither
  // is shown by its id, and one without an id is left out.
  google.calendars = {{{"id", "primary@x"}, {"summary", "Ada"}, {"primary", true}},
                      {{"id", "team@x"}, {"summaryOverride", "Team"}, {"summary", "t"}},
                      {{"id", "bare@x"}},
                      {{"summary", "no id"}}};
  GoogleCalendarApi api = googleApi();
  const ProviderCred cred{.provider = "google", .refreshToken = "rt"};

  const QList<GoogleCalendarInfo> calendars = complete(api.listCalendars(cred));
  EXPECT_EQ(calendars, (QList<GoogleCalendarInfo>{{"primary@x", "Ada", true},
                                                  {"team@x", "Team", false},
                                                  {"bare@x", "bare@x", false}}));
  // Two pages, one token.
  EXPECT_EQ(google.http.count("/calendar/v3/users/me/calendarList"), 2);
  EXPECT_EQ(google.refreshRequests(), 1);
  // 3,539 s have passed and 61 s remain, just outside the last minute, so the cached token still
  // serves.
  now = now + 3600s - 61s;
  complete(api.listCalendars(cred));
  EXPECT_EQ(google.refreshRequests(), 1);
  now = now + 31s;  // 30 s before the expiry
  complete(api.listCalendars(cred));
  // Within the last minute a token counts as spent, so that it does not run out while a request is
  // under way.
  EXPECT_EQ(google.refreshRequests(), 2);
  const FakeRequest& refresh = google.http.requests()[0];
  EXPECT_EQ(refresh.formValue("client_secret"), "public-secret");
  EXPECT_EQ(refresh.formValue("grant_type"), "refresh_token");
}

TEST_F(ProviderClientsTest, GoogleRetriesOnceAfter401AndReportsRevokedAndGoneTokens) {
  google.refreshTokens.insert("rt");
  // The five events fill three pages, and the sync token that follows them is "v5".
  for (int i = 0; i < 5; ++i) {
    google.put("cal/1", {{"id", "e" + std::to_string(i)}, {"start", {{"date", "2026-03-1" + std::to_string(i)}}}});
  }
  GoogleCalendarApi api = googleApi();
  const ProviderCred cred{.provider = "google", .refreshToken = "rt"};

  ProviderPage page = complete(api.listEvents(cred, "cal/1", now - 24h, now + 720h));
  // Three pages in order, the last one's sync token; the id is one segment.
  EXPECT_EQ(ids(page.events), (QStringList{"e0", "e1", "e2", "e3", "e4"}));
  EXPECT_EQ(page.nextToken, "v5");
  // The slash in "cal/1" has to travel as %2F; sent plainly, it would split the id into two path
  // segments.
  EXPECT_EQ(google.http.countPrefix("/calendar/v3/calendars/cal%2F1/events"), 3);
  // Request 0 fetched the access token, so request 1 is the first page.
  const FakeRequest& first = google.http.requests()[1];
  EXPECT_EQ(first.queryValue("timeMin"), "2026-03-09T12:00:00Z");
  EXPECT_EQ(first.queryValue("singleEvents"), "true");
  EXPECT_EQ(first.queryValue("maxResults"), "2500");

  // The access token stops working: one refresh, one retry.
  google.accessTokens.clear();
  google.put("cal/1", {{"id", "e1"}, {"status", "cancelled"}});
  page = complete(api.listChanges(cred, "cal/1", "v5"));
  // A cancelled event is passed on, not filtered out, because the caller needs it to remove its
  // own copy.
  EXPECT_EQ(ids(page.events), QStringList{"e1"});
  // One refresh served the first listing, the other followed the 401.
  EXPECT_EQ(google.refreshRequests(), 2);

  // Version 5 is now too old. The separate error type lets a caller tell this from an ordinary
  // failure and start again with a full listing.
  google.goneBelow = 6;
  EXPECT_THROW(complete(api.listChanges(cred, "cal/1", "v5")), GoogleSyncGone);

  // 401 twice: the second answer's error text.
  google.accessTokens.clear();
  // The refresh itself still works, but the list refuses every token, so the single retry fails as
  // well and the client has to stop there.
  google.http.on("/calendar/v3/users/me/calendarList", [](const FakeRequest&) {
    return FakeReply::json({{"error", {{"status", "UNAUTHENTICATED"}}}}, 401);
  });
  try {
    complete(api.listCalendars(cred));
    ADD_FAILURE() << "listed";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "calendarList failed: HTTP 401 — UNAUTHENTICATED");
  }

  google.refreshTokens.clear();
  google.accessTokens.clear();
  // A new client has no access token in memory and must refresh at once, with a refresh token the
  // fake no longer knows.
  GoogleCalendarApi fresh = googleApi();
  EXPECT_THROW(complete(fresh.listEvents(cred, "cal/1", now, now + 1h)), GoogleAuthRevoked);
  // A busy token endpoint says nothing about the grant. Reporting it as revoked would send the
  // user through a needless sign-in.
  google.http.on("/token", [](const FakeRequest&) { return FakeReply{503, "busy", {}}; });
  try {
    complete(fresh.listEvents(cred, "cal/1", now, now + 1h));
    ADD_FAILURE() << "listed";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "token refresh failed: HTTP 503");
  }
}

TEST(EmailFromIdTokenTest, ReadsTheClaimsForDisplayOnly) {
  EXPECT_EQ(emailFromIdToken(idTokenWith({{"email", "ada@x.test"}})), "ada@x.test");
  EXPECT_EQ(emailFromIdToken(idTokenWith({{"preferred_username", "bo@x.test"}})), "bo@x.test");
  EXPECT_EQ(emailFromIdToken(idTokenWith({{"sub", "1"}})), std::nullopt);
  EXPECT_EQ(emailFromIdToken(std::nullopt), std::nullopt);
  // Malformed tokens give none and do not throw: two parts where three are needed, a payload that
  // is not JSON, and one that is not base64url.
  EXPECT_EQ(emailFromIdToken(QStringLiteral("a.b")), std::nullopt);
  EXPECT_EQ(emailFromIdToken(QStringLiteral("a.bm90IGpzb24.c")), std::nullopt);  // "not json"
  EXPECT_EQ(emailFromIdToken(QStringLiteral("a.%%%.c")), std::nullopt);
}

TEST_F(ProviderClientsTest, GoogleCalendarSignInAsksForOfflineReadOnlyAccess) {
  // A favicon request reaches the loopback server first and is ignored.
  browser.faviconFirst = true;
  const std::optional<GoogleTokenBundle> bundle =
      complete(connectGoogleCalendar(googleConfig(), environment()));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->refreshToken, "rt-google");
  EXPECT_EQ(emailFromIdToken(bundle->idToken), "ada@example.test");
  // Google issues a refresh token only for offline access; without one, the calendar could not be
  // read once the first access token had expired.
  EXPECT_EQ(google.authorized.queryItemValue("access_type"), "offline");
  // Full decoding is needed because the default form leaves the spaces between the scopes
  // percent-encoded.
  EXPECT_EQ(google.authorized.queryItemValue("scope", QUrl::FullyDecoded),
            "openid email https://www.googleapis.com/auth/calendar.readonly");

  // The user declines in the browser: none, not a failure.
  google.redirectQuery = "error=access_denied&state=whatever";
  EXPECT_EQ(complete(connectGoogleCalendar(googleConfig(), environment())), std::nullopt);
}

TEST_F(ProviderClientsTest, OutlookRotatesRefreshTokensIntoTheCredentialThatAsked) {
  microsoft.refreshTokens.insert("rt-ms");
  microsoft.calendars = {{{"id", "AAA"}, {"name", "Calendar"}, {"isDefaultCalendar", true}},
                         {{"id", "BBB"}}};
  int rotated = 0;
  // The last argument is called when a refresh token has changed, and here it only counts.
  OutlookCalendarApi api(outlookConfig(), feed.function(), feed.postFunction(), [this] { return now; },
                         [&](const OutlookCalendarApi::CredPtr&) { ++rotated; });
  auto cred = std::make_shared<ProviderCred>(ProviderCred{.provider = "outlook", .refreshToken = "rt-ms"});
  // The token text is the same but the object is separate. The second refresh below shows that
  // access tokens are cached per credential, not per text.
  auto other = std::make_shared<ProviderCred>(*cred);

  EXPECT_EQ(complete(api.listCalendars(cred)),
            (QList<GoogleCalendarInfo>{{"AAA", "Calendar", true}, {"BBB", "BBB", false}}));
  EXPECT_EQ(rotated, 0);  // the same refresh token came back
  // The last request is the list call and the first is the token refresh before it.
  const FakeRequest& graph = microsoft.http.requests().last();
  EXPECT_EQ(graph.header("prefer"), R"(outlook.timezone="UTC", odata.maxpagesize=200)");
  EXPECT_EQ(graph.queryValue("$top"), "100");
  const FakeRequest& refresh = microsoft.http.requests().first();
  EXPECT_EQ(refresh.formValue("scope"), kOutlookScope);
  EXPECT_FALSE(refresh.form().hasQueryItem("client_secret"));

  microsoft.rotate = true;
  complete(api.listCalendars(other));  // its own token: a refresh of its own
  EXPECT_EQ(rotated, 1);
  // Only the credential that made the call receives the new token; the other keeps its own,
  // although both began with the same text.
  EXPECT_EQ(other->refreshToken, "rt-ms-1");
  EXPECT_EQ(cred->refreshToken, "rt-ms");
  EXPECT_EQ(microsoft.refreshRequests(), 2);

  microsoft.refreshTokens.clear();
  // The access token cached for `cred` has to stop working too, or the call would succeed without
  // a refresh.
  microsoft.accessTokens.clear();
  EXPECT_THROW(complete(api.listCalendars(cred)), OutlookAuthRevoked);
}

TEST_F(ProviderClientsTest, OutlookDeltasDrainEveryPageAndExpandSeries) {
  microsoft.refreshTokens.insert("rt-ms");
  // `day` is pasted into the date as it is, so it must have two digits.
  const auto at = [](int day) { return OJson{{"dateTime", "2026-03-" + std::to_string(day) + "T09:00:00.0000000"}}; };
  microsoft.put("AAA", {{"id", "single"}, {"type", "singleInstance"}, {"start", at(11)}});
  microsoft.put("AAA", {{"id", "S"}, {"type", "seriesMaster"}, {"start", at(12)}});
  microsoft.put("AAA", {{"id", "S-1"}, {"type", "occurrence"}, {"seriesMasterId", "S"}, {"start", at(12)}});
  microsoft.put("AAA", {{"id", "S-x"}, {"type", "exception"}, {"seriesMasterId", "S"}, {"subject", "old"}, {"start", at(13)}});
  microsoft.put("AAA", {{"id", "D"}, {"type", "seriesMaster"}, {"start", at(14)}});
  // The instance list knows more than the delta: a newer S-x, and an S-2 that the delta lacks.
  microsoft.instances["S"] = {{{"id", "S-1"}, {"type", "occurrence"}, {"start", at(12)}},
                              {{"id", "S-x"}, {"type", "exception"}, {"subject", "new"}, {"start", at(13)}},
                              {{"id", "S-2"}, {"type", "occurrence"}, {"start", at(19)}}};
  // "D" is gone at the provider: its instances answer 404.
  OutlookCalendarApi api(outlookConfig(), feed.function(), feed.postFunction(), [this] { return now; }, {});
  auto cred = std::make_shared<ProviderCred>(ProviderCred{.provider = "outlook", .refreshToken = "rt-ms"});

  const ProviderPage full = complete(api.fullSync(cred, "AAA", now - 720h, now + 9600h));
  // The masters "S" and "D" are replaced by their instances, and S-1 appears once though both
  // sources hold it. The 404 for "D" costs only that series, not the whole sync.
  EXPECT_EQ(ids(full.events), (QStringList{"single", "S-1", "S-x", "S-2"}));
  EXPECT_EQ(full.events[2].value("subject", ""), "new");
  // The first page answers the delta call itself, so only the two that follow use this address.
  EXPECT_EQ(microsoft.http.countPrefix("/v1.0/page"), 2);  // three pages of two
  // Outlook's token is a whole link to call next, where Google's is a short value such as "v5".
  EXPECT_TRUE(full.nextToken.contains("/v1.0/delta?")) << full.nextToken.toStdString();
  const FakeRequest& instances = *std::find_if(
      microsoft.http.requests().begin(), microsoft.http.requests().end(),
      [](const FakeRequest& r) { return r.path == "/v1.0/me/events/S/instances"; });
  // 720 hours are 30 days, which leads from 10 March back to 8 February at the same hour.
  EXPECT_EQ(instances.queryValue("startDateTime"), "2026-02-08T12:00:00Z");
  EXPECT_TRUE(instances.queryValue("$select").startsWith("id,type,seriesMasterId,"));

  // A removed series master stays for the removal rules; nothing is listed for it.
  const int before = microsoft.http.countPrefix("/v1.0/me/events/");
  microsoft.put("AAA", {{"id", "S"}, {"type", "seriesMaster"}, {"@removed", {{"reason", "deleted"}}}});
  const ProviderPage changes = complete(api.listChanges(cred, full.nextToken, now - 720h, now + 9600h));
  EXPECT_EQ(ids(changes.events), QStringList{"S"});
  EXPECT_EQ(microsoft.http.countPrefix("/v1.0/me/events/"), before);

  // The token was issued before the last put, so this limit makes it too old.
  microsoft.goneBelow = microsoft.version;
  EXPECT_THROW(complete(api.listChanges(cred, full.nextToken, now, now)), OutlookSyncGone);
}

TEST_F(ProviderClientsTest, MicrosoftSignInRunsPkceThroughTheLoopbackRedirect) {
  browser.faviconFirst = true;
  const std::optional<GoogleTokenBundle> bundle =
      complete(connectOutlookCalendar(outlookConfig(), environment(), feed.postFunction()));
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->refreshToken, "rt-ms");
  EXPECT_EQ(microsoft.authorized.queryItemValue("response_mode"), "query");
  EXPECT_EQ(microsoft.authorized.queryItemValue("prompt"), "select_account");
  // The port is picked at run time, so only the start can be compared.
  EXPECT_TRUE(microsoft.authorized.queryItemValue("redirect_uri", QUrl::FullyDecoded)
                  .startsWith("http://localhost:"));
  const FakeRequest& exchange = microsoft.http.requests().last();
  EXPECT_EQ(exchange.formValue("grant_type"), "authorization_code");
  // OAuth requires the exchange to repeat the redirect address of the authorization request
  // exactly.
  EXPECT_EQ(exchange.formValue("redirect_uri"),
            microsoft.authorized.queryItemValue("redirect_uri", QUrl::FullyDecoded));
  // The sign-in can finish before the browser has received its page.
  spinUntil([&] { return !browser.lastPage.isEmpty(); });
  EXPECT_TRUE(browser.lastPage.contains("Connected")) << browser.lastPage.toStdString();

  // A wrong state: the "Cancelled" page and none; no exchange.
  browser.lastPage.clear();
  const int exchanges = microsoft.tokenRequests();
  // A state that was not sent out means the redirect does not answer this sign-in, so its code
  // must not be exchanged.
  microsoft.redirectQuery = "code=code-1&state=forged";
  EXPECT_EQ(complete(connectOutlookCalendar(outlookConfig(), environment(), feed.postFunction())),
            std::nullopt);
  spinUntil([&] { return !browser.lastPage.isEmpty(); });
  EXPECT_TRUE(browser.lastPage.contains("Cancelled"));
  EXPECT_EQ(microsoft.tokenRequests(), exchanges);

  // The redirect is valid again, so the flow gets as far as the token exchange, which now fails.
  // That is an error with a text, unlike the quiet none of a cancelled sign-in.
  microsoft.redirectQuery.reset();
  microsoft.http.on("/common/oauth2/v2.0/token",
                    [](const FakeRequest&) { return FakeReply{400, "bad_code", {}}; });
  try {
    complete(connectOutlookCalendar(outlookConfig(), environment(), feed.postFunction()));
    ADD_FAILURE() << "signed in";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Microsoft token exchange failed (400): bad_code");
  }

  OAuthEnvironment noBrowser = environment();
  // With no browser open no redirect can arrive, so the sign-in has to fail here and not wait for
  // one.
  noBrowser.openUrl = [](const QUrl&) { return false; };
  try {
    complete(connectOutlookCalendar(outlookConfig(), noBrowser, feed.postFunction()));
    ADD_FAILURE() << "signed in";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Could not open the browser for Microsoft sign-in.");
  }
}

}  // namespace
}  // namespace lumenfold::test
