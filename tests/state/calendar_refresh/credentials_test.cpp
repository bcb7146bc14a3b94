/*
 * Tests where calendar provider credentials live: the refresh token in the keyring, the rest in a
 * settings row, both under a "calcred:" key ending in the calendar id. The tests write rows or
 * credentials, read them back through the refresh service and look at the keyring and the database
 * file directly. New service instances over the same app and keyring stand in for restarts, so
 * nothing can come from an earlier instance's memory.
 */
#include "calendar_refresh_fixture.h"
#include "state/database/app_database.h"

namespace lumenfold::test {
namespace {

class CalendarCredentialsTest : public CalendarRefreshFixture {
 protected:
  // What the settings table holds under "calcred:", read from the file.
  QStringList credentialRows() {
    QStringList rows;
    for (const SqlRow& row : inspect(AppDatabase::databasePath())
                                 ->query("select v from sync_meta where k like 'calcred:%'")) {
      rows << row["v"].text();
    }
    return rows;
  }

  // Puts the calendar straight into the store, so a refresh has something to work on without a
  // subscription or a provider being contacted.
  std::shared_ptr<Calendar> providerCalendar(const QString& id, const QString& kind) {
    auto calendar = std::make_shared<Calendar>(
        Calendar::Args{.id = id, .name = id, .sourceUrl = "primary", .sourceKind = kind});
    app.calendarStore().add(calendar);
    return calendar;
  }
};

TEST_F(CalendarCredentialsTest, AClearTokenMovesToTheKeyringOnFirstRead) {
  // Plants a row with the token in clear text, bypassing saveCred, so that credFor has something
  // to move.
  complete(app.setSetting("calcred:c1",
                          R"({"provider":"outlook","refreshToken":"tok-clear","clientId":"app",)"
                          R"("accountEmail":"ada@example.test","invalid":false})"));
  const auto cred = complete(service.credFor("c1"));
  ASSERT_TRUE(cred);
  EXPECT_EQ(cred->refreshToken, "tok-clear");
  EXPECT_EQ(cred->provider, "outlook");
  EXPECT_EQ(cred->accountEmail, "ada@example.test");
  EXPECT_FALSE(cred->invalid);
  EXPECT_EQ(secrets.secrets().value("calcred:c1"), "tok-clear");
  const QStringList rows = credentialRows();
  // Must be an assertion that stops the test, as the next line indexes the first row.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0].contains("tok-clear")) << rows[0].toStdString();

  // A later start reads the token back from the keyring.
  CalendarRefreshService restarted(app, secrets);
  // The row no longer holds the token, so a fresh service can only get it from the keyring.
  EXPECT_EQ(complete(restarted.credFor("c1"))->refreshToken, "tok-clear");
  EXPECT_EQ(complete(restarted.credFor("c1")), complete(restarted.credFor("c1")));
}

// Without a keyring no token is written anywhere: the calendar has no
// usable credential and asks to be reconnected.
TEST_F(CalendarCredentialsTest, WithoutAKeyringNoTokenIsKept) {
  secrets.setAvailable(false);
  const auto outlook = providerCalendar("o1", "outlook");
  auto cred = std::make_shared<ProviderCred>(
      ProviderCred{.provider = "outlook", .refreshToken = "tok-new", .accountEmail = "a@b.test"});
  complete(service.saveCred("o1", cred));
  // Saving marks the caller's own object invalid, since its token could not be stored.
  EXPECT_TRUE(cred->invalid);

  // A clear token that was already in the settings must not stay there either: reading it without
  // a keyring yields an invalid credential and drops the token from the row.
  complete(app.setSetting("calcred:g1", R"({"provider":"google","refreshToken":"tok-old"})"));
  const auto google = providerCalendar("g1", "google");
  EXPECT_TRUE(complete(service.credFor("g1"))->invalid);

  // Both tokens used so far, tok-new and tok-old, share the prefix, so one check covers the saved
  // and the planted row.
  for (const QString& row : credentialRows()) {
    EXPECT_FALSE(row.contains("tok-")) << row.toStdString();
  }
  EXPECT_FALSE(complete(service.refreshOne(outlook)));
  EXPECT_EQ(service.errorFor("o1"), "Outlook access expired — reconnect this calendar.");
  EXPECT_FALSE(complete(service.refreshOne(google)));
  EXPECT_EQ(service.errorFor("g1"), "Google access expired — reconnect this calendar.");

  // A keyring that is away for one start leaves a stored token for the next.
  secrets.setAvailable(true);
  complete(service.saveCred(
      "g2", std::make_shared<ProviderCred>(ProviderCred{.refreshToken = "tok-kept"})));
  secrets.setAvailable(false);
  CalendarRefreshService away(app, secrets);
  // Invalid for this start only. The mark must not be written back, or the next service would find
  // the credential unusable although the keyring has returned.
  EXPECT_TRUE(complete(away.credFor("g2"))->invalid);
  secrets.setAvailable(true);
  CalendarRefreshService back(app, secrets);
  const auto kept = complete(back.credFor("g2"));
  EXPECT_EQ(kept->refreshToken, "tok-kept");
  EXPECT_FALSE(kept->invalid);
}

TEST_F(CalendarCredentialsTest, ARotatedTokenIsSavedForEveryCalendarHoldingIt) {
  auto shared =
      std::make_shared<ProviderCred>(ProviderCred{.provider = "outlook", .refreshToken = "tok-1"});
  auto other =
      std::make_shared<ProviderCred>(ProviderCred{.provider = "outlook", .refreshToken = "tok-x"});
  complete(service.saveCred("a", shared));
  complete(service.saveCred("b", shared));
  complete(service.saveCred("c", other));
  // Changes the token in the object that a and b share, as a rotation would. The save is given no
  // calendar ids, so the service must find the holders itself; c holds a separate credential and
  // keeps tok-x.
  shared->refreshToken = "tok-2";
  complete(service.saveRotatedCred(shared));
  EXPECT_EQ(secrets.secrets().value("calcred:a"), "tok-2");
  EXPECT_EQ(secrets.secrets().value("calcred:b"), "tok-2");
  EXPECT_EQ(secrets.secrets().value("calcred:c"), "tok-x");
}

TEST_F(CalendarCredentialsTest, UnreadableOrMissingEntriesGiveNoCredential) {
  complete(app.setSetting("calcred:bad", "{not json"));
  // Valid JSON of the wrong shape: a string where a boolean belongs. Like broken text and an
  // absent row, it must give no credential instead of an error.
  complete(app.setSetting("calcred:wrong", R"({"invalid":"yes"})"));
  EXPECT_FALSE(complete(service.credFor("bad")));
  EXPECT_FALSE(complete(service.credFor("wrong")));
  EXPECT_FALSE(complete(service.credFor("none")));
}

}  // namespace
}  // namespace lumenfold::test
