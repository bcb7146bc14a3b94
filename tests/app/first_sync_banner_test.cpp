/*
 * Drives the first-sync banner from a hand-set sync state and checks when it shows, what it says
 * and how it is drawn. The fake source holds three values and signals a change; the gate combines
 * them with whether the planner has tasks. The tests read the gate straight after each change,
 * without running the event loop, so it has to be up to date by the time the call returns.
 */
#include "widgets/notices/first_sync_banner.h"

#include <gtest/gtest.h>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/controllers/sync_status.h"
#include "state/database_test_support.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class FakeSync : public SyncStatusSource {
 public:
  bool accountReady() const override { return ready; }
  FirestoreSyncStatus syncStatus() const override { return status; }
  bool hasCompletedSync() const override { return completed; }
  // All three values are stored before the signal, so a listener that reads them back sees the
  // whole new state and never a mixture.
  void set(bool r, FirestoreSyncStatus s, bool c) {
    ready = r;
    status = s;
    completed = c;
    emit changed();
  }
  bool ready = false;
  FirestoreSyncStatus status = FirestoreSyncStatus::Idle;
  bool completed = false;
};

class FirstSyncGateTest : public ::testing::Test {
 protected:
  FirstSyncGateTest() { animation::setDurationFactor(0); }
  ~FirstSyncGateTest() override {
    // Members would otherwise be destroyed after this body, with animations back on. Resetting
    // here also deletes the gates parented to the window while `sync`, which they point to, still
    // exists.
    root.reset();
    animation::setDurationFactor(1);
  }

  std::unique_ptr<PlannerApp> root = makePlannerRoot({900, 600});
  FakeSync sync;
};

TEST_F(FirstSyncGateTest, ShowsOnlyForAVerifiedAccountWithAnEmptyPlannerUntilItsFirstSync) {
  // Owned by `root` as its parent, so the test doesn't delete it.
  auto* gate = new FirstSyncGate(root->appState(), &sync, root.get());
  // A child widget reports isVisible only when its window is shown too, so the visibility checks
  // below depend on this.
  root->show();
  struct Case {
    bool ready;
    FirestoreSyncStatus status;
    bool completed;
    FirstSyncBanner banner;
  };
  // The planner is empty in every row. Idle before the first sync still reads as syncing, and the
  // two Offline rows differ only in `completed`, which alone turns the banner from offline to
  // none.
  const Case cases[] = {
      {false, FirestoreSyncStatus::Syncing, false, FirstSyncBanner::none},
      {true, FirestoreSyncStatus::Syncing, false, FirstSyncBanner::syncing},
      {true, FirestoreSyncStatus::Idle, false, FirstSyncBanner::syncing},
      {true, FirestoreSyncStatus::Offline, false, FirstSyncBanner::offline},
      {true, FirestoreSyncStatus::Offline, true, FirstSyncBanner::none},
  };
  // One gate passes through the rows in order, so the changes between banners are tested too:
  // none, syncing, syncing, offline, none.
  for (const Case& c : cases) {
    sync.set(c.ready, c.status, c.completed);
    EXPECT_EQ(gate->banner(), c.banner) << int(c.status) << c.ready << c.completed;
    EXPECT_EQ(gate->isVisible(), c.banner != FirstSyncBanner::none);
  }
  sync.set(true, FirestoreSyncStatus::Syncing, false);
  EXPECT_EQ(gate->text(), "Syncing your data from the cloud…");
  sync.set(true, FirestoreSyncStatus::Offline, false);
  EXPECT_EQ(gate->text(),
            "Can't reach the server — your data is safe and will appear once it reconnects.");
  // One task in the planner and the banner goes.
  root->appState().addTask(QStringLiteral("Arrived"));
  // The source still says ready, offline and not completed, a state that showed the banner a
  // moment ago, so the new task alone hides it.
  EXPECT_EQ(gate->banner(), FirstSyncBanner::none);
  EXPECT_FALSE(gate->isVisible());
  EXPECT_EQ(firstSyncBannerFor(root->appState(), nullptr), FirstSyncBanner::none);
}

TEST_F(FirstSyncGateTest, LooksRightInBothThemesAndWidths) {
  sync.set(true, FirestoreSyncStatus::Syncing, false);
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    complete(root->settings().setThemeMode(mode));
    for (int width : {360, 1000}) {
      for (FirestoreSyncStatus status : {FirestoreSyncStatus::Syncing, FirestoreSyncStatus::Offline}) {
        sync.set(true, status, false);
        // Built anew for each picture, after the theme is set, because views take their theme when
        // built.
        FirstSyncGate gate(root->appState(), &sync, root.get());
        gate.resize(width, gate.height());
        gate.show();
        // grab draws the widget into a pixmap by itself, so the window needn't be shown in this
        // test.
        const QImage image = gate.grab().toImage();
        EXPECT_FALSE(image.isNull());
        // Two themes, two widths and two states give eight distinct names, such as
        // first_sync_light_360_syncing, so no picture overwrites another.
        saveSnapshot(image, QStringLiteral("first_sync_%1_%2_%3")
                                .arg(mode == ThemeMode::light ? "light" : "dark")
                                .arg(width)
                                .arg(status == FirestoreSyncStatus::Offline ? "offline" : "syncing"));
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
