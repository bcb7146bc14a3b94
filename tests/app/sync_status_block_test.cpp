/*
 * Drives a sync status widget from idle through a sync to a growing age, and checks how an age in
 * seconds is worded. The fixture signs in a verified account against an in-process cloud and
 * parents the widget to a themed window. Time comes from a fake clock and hand-fired timers, so
 * ages such as "1m ago" are exact and the test does not wait for real time to pass.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "pages/settings/account_section.h"
#include "state/sync/auth_service.h"
#include "state/sync/sync_fixture.h"
#include "support/test_support.h"
#include "widgets/kit/theme.h"

namespace lumenfold::test {
namespace {

TEST(AgoText, EachUnitIsCutToWholeOnes) {
  const DateTime at = DateTime::utc(2026, 3, 10, 12);
  const struct {
    qint64 seconds;
    const char* text;
  } cases[] = {{0, "0s ago"},       {59, "59s ago"},         {90, "1m ago"}, {3599, "59m ago"},
               {3600, "1h ago"},    {86'399, "23h ago"},     {86'400, "1d ago"},
               {-30, "0s ago"}};
  // The second argument plays the part of the present. Division drops the remainder: 90 s is one
  // whole minute, 3599 s is 59 minutes and 86399 s is 23 hours. At -30 s the present lies before
  // the stamp, and the age stops at zero instead of going negative.
  for (const auto& c : cases) {
    EXPECT_EQ(agoText(at, at.add(std::chrono::seconds(c.seconds))), QString::fromUtf8(c.text)) << c.seconds;
  }
}

// The sync block of a verified account over an in-process cloud, in a
// window with a theme.
struct SyncStatusBlockTest : ::testing::Test {
  // The order matters: the uid exists once sign-up has completed, the cloud needs that uid to
  // confirm the address, and the session is then told to refresh so that it sees the confirmed
  // state.
  SyncStatusBlockTest() {
    complete(app.load());
    complete(session.auth().signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), {}));
    const QString uid = *session.auth().uid();
    cloud->confirmEmail(uid);
    complete(session.auth().refreshEmailVerified());
    Scope<ThemeScope>::provide(&window, &themes);
  }

  // Members are built top to bottom and destroyed in reverse. The timers need the clock, APPDATA
  // must point at the temporary folder before the app state is made, and the session takes the
  // cloud, the app and the timers. The window comes last, so it goes first and takes its child
  // block with it while the session is still alive.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::shared_ptr<InProcessCloud> cloud = std::make_shared<InProcessCloud>();
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  AppState app;
  CloudSession session{CloudClients::inProcess(cloud), app, timers.factory()};
  ThemeScope themes{plannerTheme(kAccentSeeds[1], Brightness::Light, false)};
  QWidget window;
};

TEST_F(SyncStatusBlockTest, TheLineFollowsTheEngineAndSyncNowWaitsForTheCycle) {
  // Made before it has a place, as the account column makes it.
  auto* block = new SyncStatusBlock(session);
  block->setParent(&window);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(block->statusLine(), QStringLiteral("Idle"));
  EXPECT_FALSE(block->findChild<QLabel*>(QStringLiteral("syncStatusIcon"))->pixmap().isNull());

  complete(app.linkLocalDataToAccount(*session.auth().uid()));
  settle(session.sync());
  ASSERT_TRUE(session.sync().lastSyncedAt());
  // The method is asked directly here, whereas the checks further down read the label the user
  // sees.
  clock.advance(std::chrono::seconds(90));
  EXPECT_EQ(block->statusLine(), QStringLiteral("Last synced 1m ago"));

  auto* now = block->findChild<QPushButton*>(QStringLiteral("syncNow"));
  ASSERT_TRUE(now->isEnabled());
  // The block follows the engine first; what it shows meanwhile is noted.
  QStringList whileSyncing;
  // Qt runs the slots of a signal in the order they were connected, so this listener must be added
  // after the block exists to see the label already updated.
  QObject::connect(&session.sync(), &FirestoreSyncService::changed, &window, [&] {
    if (session.sync().status() != FirestoreSyncStatus::Syncing) return;
    whileSyncing << block->findChild<QLabel*>(QStringLiteral("syncStatusLine"))->text() +
                        (now->isEnabled() ? QStringLiteral(" / enabled") : QStringLiteral(" / disabled"));
  });
  QTest::mouseClick(now, Qt::LeftButton);
  settle(session.sync());
  // Without this the loop below would pass on an empty list, having checked nothing.
  ASSERT_FALSE(whileSyncing.isEmpty());
  for (const QString& seen : whileSyncing) EXPECT_EQ(seen, QStringLiteral("Syncing… / disabled"));
  EXPECT_TRUE(now->isEnabled());
  EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("syncStatusLine"))->text(),
            QStringLiteral("Last synced 0s ago"));

  // Left open, the age goes on growing with no sync in between.
  clock.advance(std::chrono::seconds(90));
  // Moving the clock is followed by firing the ticker by hand, which is what refreshes the label.
  ASSERT_TRUE(fireTimer(*block, QStringLiteral("syncAgeTicker"),
                        std::chrono::milliseconds(SyncStatusBlock::kAgeTickMs)));
  EXPECT_EQ(block->findChild<QLabel*>(QStringLiteral("syncStatusLine"))->text(),
            QStringLiteral("Last synced 1m ago"));
}

}  // namespace
}  // namespace lumenfold::test
