// The provider rows of the calendars page: connecting Google and Outlook
// against fake services, the picker, and the connection states.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "../../state/calendar_refresh/calendar_refresh_fixture.h"
#include "../../state/calendar_refresh/fake_providers.h"
#include "../../state/sync/sync_fixture.h"
#include "app/planner_app.h"
#include "models/calendar.h"
#include "pages/settings/calendar_dialogs.h"
#include "pages/settings/calendars_section.h"
#include "platform/secrets/memory_secret_store.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "subpage_harness.h"
#include "support/fake_google_issuer.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/calendar_refresh_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/menu_test_support.h"

namespace lumenfold::test {
namespace {

// One turn of the event loop, with the dialogs closed in it deleted; no
// time passes.
void runPostedEvents() {
  QCoreApplication::processEvents();
  // Deferred deletions are sent explicitly because processEvents leaves them queued when it is
  // called outside a running event loop. Without this, a closed dialog would live on into the next
  // step.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Puts the page between a refresh service with an in-memory keyring and fake provider servers, so
// a test can click through a whole sign-in without leaving the process. The constructor body runs
// after the members below are built, which is why it can already use them.
class CalendarProvidersPageTest : public SubpageHarness {
 protected:
  CalendarProvidersPageTest() {
    SnackBarMessenger::instance().clear();
    // The page gets a refresh service whose keyring is in memory; the
    // root's desktop keyring is absent here and would refuse every token.
    CalendarRefreshScope::provide(root.get(), &refresh);
    // Each endpoint of both providers is pointed at a fake server, so sign-in, token and calendar
    // requests are answered locally.
    CalendarProviderConfig config;
    config.google.client.clientId = "123-test.apps.example";
    config.google.client.authorizationEndpoint = google.http.url("/o/oauth2/v2/auth");
    config.google.client.tokenEndpoint = google.http.url("/token");
    config.google.apiBase = google.http.url("/calendar/v3");
    config.outlook.clientId = "ms-app";
    config.outlook.authorizationEndpoint = microsoft.http.url("/common/oauth2/v2.0/authorize");
    config.outlook.tokenEndpoint = microsoft.http.url("/common/oauth2/v2.0/token");
    config.outlook.graphBase = microsoft.http.url("/v1.0");
    service().setProviderConfig(config);
    OAuthEnvironment environment;
    // The sign-in address goes to the fake browser instead of the desktop's, which lets the flow
    // finish without a user.
    environment.openUrl = [this](const QUrl& url) { return browser.open(url); };
    service().setOAuthEnvironment(environment);
    // Three calendars cover the picker's three cases: the primary one, a plain one, and one that a
    // test can subscribe to beforehand. Of these, "team@x" is given an event, so a synced tile has
    // a count to show.
    google.calendars = {{{"id", "ada@x"}, {"summary", "Ada"}, {"primary", true}},
                        {{"id", "team@x"}, {"summary", "Team"}},
                        {{"id", "old@x"}, {"summary", "Old"}}};
    google.put("team@x", {{"id", "t1"}, {"summary", "Standup"}, {"start", {{"date", "2026-03-12"}}}});
  }
  ~CalendarProvidersPageTest() override {
    // Dialogs and menus go first, while the service they may use still exists. The service is then
    // withdrawn because the root belongs to the base class and outlives this member.
    closeDialogsAndMenus();
    scope::withdraw(root.get(), &refresh);
  }

  CalendarRefreshService& service() { return refresh; }
  CalendarsSection* open() { return openSubpage<CalendarsSection>(QStringLiteral("Calendars")); }
  ProviderPickerDialog* waitForPicker() {
    // The predicate assigns as it polls, so the picker found by the last poll is the one returned.
    // The long limit leaves room for the sign-in and the listing that come before the dialog.
    ProviderPickerDialog* picker = nullptr;
    // A picker that never shows comes back null, and the caller's check fails.
    (void)QTest::qWaitFor([&] { return (picker = shownDialog<ProviderPickerDialog>()) != nullptr; }, 10000);
    return picker;
  }
  static QString snackText() { return SnackBarMessenger::instance().currentText(); }

  // Must stay above the refresh service, which is built with a reference to it; members are
  // constructed in the order they are declared.
  MemorySecretStore secrets;
  CalendarRefreshService refresh{app, secrets};
  FakeGoogle google;
  FakeMicrosoft microsoft;
  FakeBrowser browser;
};

TEST(CalendarStatusTexts, ProviderConnectionStatesEndTheLine) {
  // A fixed clock keeps the age stable: the fetch lies three minutes before it, so the lines read
  // "3m ago" whenever the test runs.
  const DateTime now = DateTime::local(2026, 3, 10, 12);
  Calendar outlook({.id = "o", .name = "O", .sourceUrl = "AAA", .sourceKind = "outlook"});
  outlook.items = {CalendarItem{.uid = "a"}};
  outlook.lastFetchedAt = now - std::chrono::minutes(3);
  // The state follows the age, and the account comes last. An account is shown for the two
  // connected states that have one; with a needed reconnect or no state at all, the "x" passed in
  // must not appear.
  const struct {
    std::optional<GoogleConnection> state;
    const char* account;
    const char* reads;
  } cases[] = {
      {GoogleConnection::connectedHere, "ada@x.test", "1 events · updated 3m ago · ada@x.test"},
      {GoogleConnection::connectedHere, "", "1 events · updated 3m ago"},
      {GoogleConnection::connectedCloud, "ada@x.test",
       "1 events · updated 3m ago · synced via your account · ada@x.test"},
      {GoogleConnection::connectedCloud, "", "1 events · updated 3m ago · synced via your account"},
      {GoogleConnection::connectedElsewhere, "", "1 events · updated 3m ago · connected on another device"},
      {GoogleConnection::reconnectNeeded, "x", "1 events · updated 3m ago · reconnect needed"},
      {std::nullopt, "x", "1 events · updated 3m ago"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(calendarStatusLine(outlook, now, c.state, c.account), QString::fromUtf8(c.reads)) << c.reads;
  }
}

// Follows the whole path: sign-in, listing, choice in the picker, subscription and first sync.
TEST_F(CalendarProvidersPageTest, ConnectingGooglePicksCalendarsAndSyncsThem) {
  // "Old" was subscribed before.
  app.calendarService().subscribeGoogleCalendar("old@x", "Old", false);
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->button("Connect Google Calendar"), Qt::LeftButton);
  ProviderPickerDialog* picker = waitForPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->windowTitle(), "Choose calendars");
  // The primary calendar starts checked and the plain one unchecked. The calendar subscribed above
  // is checked but locked, so it can be neither added twice nor dropped here.
  EXPECT_TRUE(picker->box("ada@x")->isChecked());
  EXPECT_FALSE(picker->box("team@x")->isChecked());
  EXPECT_TRUE(picker->box("old@x")->isChecked());
  EXPECT_FALSE(picker->box("old@x")->isEnabled());
  QStringList texts;
  for (QLabel* label : picker->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Primary"));
  EXPECT_TRUE(texts.contains("Already subscribed"));

  // With Ada unchecked, the locked "Old" is the one box still checked, and it does not count as a
  // choice, so Subscribe is disabled.
  QTest::mouseClick(picker->box("ada@x"), Qt::LeftButton);
  EXPECT_FALSE(picker->subscribeButton()->isEnabled());
  QTest::mouseClick(picker->box("team@x"), Qt::LeftButton);
  QTest::mouseClick(picker->box("ada@x"), Qt::LeftButton);
  ASSERT_TRUE(picker->subscribeButton()->isEnabled());
  QTest::mouseClick(picker->subscribeButton(), Qt::LeftButton);

  // The message counts the new choices, Ada and Team; "Old" was there before and is left out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return snackText() == "Connected 2 calendars — syncing now"; }, 10000))
      << snackText().toStdString();
  // The tile is looked up again at each poll, so one that does not exist yet is simply waited for.
  // The account at the end of the line comes from the sign-in.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    CalendarTile* team = page->tile("Team");
    return team && team->subtitle() == "1 events · updated just now · ada@example.test";
  }, 10000)) << (page->tile("Team") ? page->tile("Team")->subtitle().toStdString() : "no tile");
  EXPECT_TRUE(page->tile("Ada"));
  // Two calendars were synced, yet the fake saw a single refresh request.
  EXPECT_EQ(google.refreshRequests(), 1);
}

TEST_F(CalendarProvidersPageTest, CancellingOrFailingSubscribesNothing) {
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // The count before the first click is the baseline, so the check does not depend on what the
  // harness starts with.
  const auto calendars = app.calendarStore().live().size();
  QTest::mouseClick(page->button("Connect Google Calendar"), Qt::LeftButton);
  ProviderPickerDialog* picker = waitForPicker();
  ASSERT_TRUE(picker);
  QTest::mouseClick(buttonReading(picker, "Cancel"), Qt::LeftButton);
  // Lets the cancelled flow run on and deletes the picker, so that a late subscription or message
  // would show up in the checks below.
  runPostedEvents();
  EXPECT_EQ(app.calendarStore().live().size(), calendars);
  EXPECT_EQ(snackText(), "");

  // A sign-in the user declines says nothing.
  google.redirectQuery = "error=access_denied";
  QTest::mouseClick(page->button("Connect Google Calendar"), Qt::LeftButton);
  // A page in the fake browser marks the end of the redirect. Waiting for it matters because the
  // checks that follow expect nothing to happen and would pass too early otherwise.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.lastPage.isEmpty(); }, 5000));
  runPostedEvents();
  EXPECT_FALSE(shownDialog());
  EXPECT_EQ(snackText(), "");

  // A listing that fails is shown with the provider's name.
  microsoft.http.on("/v1.0/me/calendars", [](const FakeRequest&) {
    return FakeReply::json({{"error", {{"code", "ErrorAccessDenied"}}}}, 403);
  });
  QTest::mouseClick(page->button("Connect Outlook Calendar"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !snackText().isEmpty(); }, 10000));
  // The text joins the provider, the call that failed, the HTTP status and the error code from the
  // reply's body.
  EXPECT_EQ(snackText(), "Couldn't connect Outlook: calendars failed: HTTP 403 — ErrorAccessDenied");
}

TEST_F(CalendarProvidersPageTest, ReconnectIsOfferedOnlyWhenNeeded) {
  const auto calendar = app.calendarService().subscribeGoogleCalendar("team@x", "Team", false);
  // The credential is already marked invalid and is saved before the page opens, so the tile's
  // first line can ask for a reconnect. Its account "a@x" is left out of that line.
  QCoro::waitFor(service().saveCred(calendar->id, std::make_shared<ProviderCred>(ProviderCred{
                                                .refreshToken = "gone", .accountEmail = "a@x", .invalid = true})));
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->tile("Team"));
  EXPECT_EQ(page->tile("Team")->subtitle(), "0 events · never fetched · reconnect needed");
  QTest::mouseClick(page->tile("Team")->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }));
  chooseRow(shownMenu(), "Reconnect Google…");
  // Success shows in three places at once: the event of "team@x" has arrived, the age is new, and
  // the account is that of the new sign-in instead of "a@x".
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return page->tile("Team") && page->tile("Team")->subtitle() == "1 events · updated just now · ada@example.test";
  }, 10000)) << page->tile("Team")->subtitle().toStdString();

  QTest::mouseClick(page->tile("Team")->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }));
  QStringList rows;
  // The menu is opened afresh, since its rows depend on the connection state at that moment.
  // "Refresh now" is checked as well, so an empty menu cannot pass.
  for (QAction* action : shownMenu()->actions()) rows << action->text();
  EXPECT_FALSE(rows.contains("Reconnect Google…"));
  EXPECT_TRUE(rows.contains("Refresh now"));
}

TEST_F(CalendarProvidersPageTest, AnUnconfiguredProviderIsShownAsSuch) {
  // An empty configuration replaces the one from the constructor before the page is built. The
  // buttons then remain in place, disabled, with a note for each provider.
  service().setProviderConfig({});
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->button("Connect Google Calendar")->isEnabled());
  EXPECT_FALSE(page->button("Connect Outlook Calendar")->isEnabled());
  ASSERT_TRUE(page->notConfiguredNote("outlook"));
  EXPECT_EQ(page->notConfiguredNote("outlook")->text(), "Outlook isn't configured in this build.");
  EXPECT_EQ(page->notConfiguredNote("google")->text(), "Google Calendar isn't configured in this build.");
}

TEST_F(CalendarProvidersPageTest, LooksRightLightAndDarkNarrowAndWide) {
  app.calendarService().subscribeGoogleCalendar("old@x", "Old", false);
  const auto outlook = app.calendarService().subscribeOutlookCalendar("AAA", "Work (Outlook)", false);
  // This credential makes the Outlook calendar connected on this device, while "Old" gets none, so
  // the snapshots show two different states.
  QCoro::waitFor(service().saveCred(outlook->id, std::make_shared<ProviderCred>(ProviderCred{
                                               .provider = "outlook", .refreshToken = "t", .accountEmail = "ada@work.test"})));
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // Nothing holds "Old" here or, as far as this device knows, on the server.
  // (The model answers its settings at once, so the state is known while
  // the tile is being filled in.)
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return page->tile("Old")->subtitle() == "0 events · never fetched · connected on another device";
  })) << page->tile("Old")->subtitle().toStdString();
  eachLook([&](const QString& look) {
    saveSnapshot(root->grab().toImage(), "calendars_providers" + look);
    QTest::mouseClick(page->button("Connect Google Calendar"), Qt::LeftButton);
    if (ProviderPickerDialog* picker = waitForPicker()) {
      saveSnapshot(picker->grab().toImage(), "provider_picker" + look);
      // The picker is closed and then deleted by runPostedEvents in each look, so the next look's
      // wait finds a new picker and not this one.
      picker->reject();
    }
    runPostedEvents();
  });
}

}  // namespace
}  // namespace lumenfold::test
