/*
 * Checks the order in which a start takes its steps and what is already in place at each one. The
 * fixture points APPDATA at a temporary folder, optionally fills it through a separate AppState,
 * then runs startPlanner with a hook that appends a Seen record per step. The tests compare that
 * record with kAllSteps and look up single steps in it. Two further tests go past the order: one
 * on the rollover being held back for an account, one on links waiting for their dialogs.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include "app/orderly_quit.h"
#include "app/planner_app.h"
#include "app/planner_root.h"
#include "app/startup.h"
#include "models/task.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "state/push/push_service.h"
#include "state/rollover_service.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/firestore_sync_service.h"
#include "support/test_support.h"
#include "util/dates.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/deep_link_gate.h"
#include "widgets/notices/first_sync_banner.h"
#include "widgets/published/published_receive_dialog.h"

namespace lumenfold::test {
namespace {

// The link tests put this id after t/ and the token after i/; both have the shape that the router
// accepts.
const QString kTemplateId = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
const QString kInviteToken = QStringLiteral("abcdefghijklmnopqrstuvwxyz01");

// What each step found when it was taken.
struct Seen {
  // start() fills this struct by position. Six fields are bools, so a changed order here would
  // still compile and silently swap their meanings.
  StartupStep step;
  bool loaded;
  bool cloud;
  bool settingsRead;
  bool rolloverRunning;
  bool screen;
  bool undo;
};

class StartupSequenceTest : public ::testing::Test {
 protected:
  // The factor is shared by the whole process, so the destructor puts it back to 1 for the tests
  // that run afterwards.
  StartupSequenceTest() { animation::setDurationFactor(0); }
  ~StartupSequenceTest() override { animation::setDurationFactor(1); }

  // Uses an AppState of its own that is gone before the planner opens the same folder, so whatever
  // the planner finds must have come from the file. A failing ASSERT leaves only this helper, not
  // the calling test.
  void seed(const std::function<void(AppState&)>& fill) {
    AppState app;
    ASSERT_FALSE(complete(app.load()));
    fill(app);
    complete(app.flush());
  }

  std::unique_ptr<PlannerApp> start(StartupHooks hooks = {}) {
    auto root = makePlannerRoot();
    // An empty quit keeps the planner from ending the test program.
    root->orderlyQuit().setQuit([] {});
    root->show();
    // The caller's hook is copied out before the member is overwritten, and the recording hook
    // calls it last. The record thus shows the state before the caller's hook could change it.
    const auto given = hooks.step;
    hooks.step = [this, given](StartupStep step, PlannerApp& r) {
      AppState& app = r.appState();
      seen.push_back({step, !app.tasks().empty(), r.cloud() != nullptr, settingsRead(r),
                      app.rollover().isRunning(), r.screen() != nullptr, app.undo().isEnabled()});
      if (given) given(step, r);
    };
    complete(startPlanner(*root, hooks));
    return root;
  }
  // The filled folder stores true black on.
  static bool settingsRead(PlannerApp& r) { return r.settings().trueBlackEnabled(); }

  // Gives the first record of the step. A step that was not taken throws, so a check for false
  // cannot pass on a record that does not exist.
  const Seen& at(StartupStep step) const {
    for (const Seen& s : seen)
      if (s.step == step) return s;
    throw std::runtime_error("step not taken");
  }
  std::vector<StartupStep> order() const {
    std::vector<StartupStep> out;
    for (const Seen& s : seen) out.push_back(s.step);
    return out;
  }

  // dir_ must stay above appData_: members are built in this order, and appData_ reads the
  // folder's path. They are destroyed in reverse, so the folder goes last.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  std::vector<Seen> seen;
};

// Compared as a whole list, so a step added, dropped, repeated or moved fails the tests. The same
// list holds with and without a cloud: a step without work is still reported.
const std::vector<StartupStep> kAllSteps = {
    StartupStep::toolkit,          StartupStep::load,
    StartupStep::cloudClients,     StartupStep::cloudServices,
    StartupStep::accountabilityBothWays, StartupStep::ghostOverridesBothWays,
    StartupStep::settings,         StartupStep::lastCanvas,
    StartupStep::rollover,         StartupStep::rolloverListeners,
    StartupStep::services,         StartupStep::rootView,
    StartupStep::undoAndSafetyNet, StartupStep::unawaitedInits,
    StartupStep::deepLinks,        StartupStep::urlScheme};

TEST_F(StartupSequenceTest, AFreshFolderTakesEveryStepInOrderWithoutACloud) {
  const auto root = start();
  EXPECT_EQ(order(), kAllSteps);
  EXPECT_FALSE(root->cloud());
  EXPECT_FALSE(at(StartupStep::rootView).cloud);
  // The hook runs before the work of its step. The rollover is therefore not running at its own
  // step but is at the next one, and the screen shows the same pattern at rootView and
  // undoAndSafetyNet.
  EXPECT_FALSE(at(StartupStep::rollover).rolloverRunning);
  EXPECT_TRUE(at(StartupStep::rolloverListeners).rolloverRunning);
  EXPECT_FALSE(at(StartupStep::rootView).screen);
  EXPECT_TRUE(at(StartupStep::undoAndSafetyNet).screen);
  EXPECT_FALSE(at(StartupStep::undoAndSafetyNet).undo) << "painted before undo copies the records";
  EXPECT_TRUE(root->appState().undo().isEnabled());
  // The gate is built even for a fresh folder without a cloud; it merely stays hidden.
  ASSERT_TRUE(root->firstSyncGate());
  EXPECT_FALSE(root->firstSyncGate()->isVisible());
}

TEST_F(StartupSequenceTest, AFilledFolderWithACloudHasItsServicesBeforeTheRootView) {
  seed([&](AppState& app) {
    app.addTask(QStringLiteral("Loaded"));
    // The backend and its file inside the temporary folder are ordinary settings, so a start can
    // learn of them only after the load.
    complete(app.setSetting(QStringLiteral("cloud_backend"), QStringLiteral("in-process")));
    complete(app.setSetting(QStringLiteral("cloud_address"), dir_.filePath(QStringLiteral("cloud.db"))));
    complete(app.setSetting(QStringLiteral("last_canvas_id"), QStringLiteral("canvas-7")));
    complete(app.setSetting(QStringLiteral("theme_true_black"), QStringLiteral("1")));
  });
  const auto root = start();
  EXPECT_EQ(order(), kAllSteps);
  EXPECT_TRUE(at(StartupStep::cloudClients).loaded) << "the backend is named in the loaded file";
  EXPECT_FALSE(at(StartupStep::cloudClients).cloud);
  EXPECT_TRUE(at(StartupStep::accountabilityBothWays).cloud);
  EXPECT_TRUE(at(StartupStep::rootView).cloud);
  // False at the settings step and true at the next one places the reading of the stored true
  // black between the two.
  EXPECT_FALSE(at(StartupStep::settings).settingsRead);
  EXPECT_TRUE(at(StartupStep::lastCanvas).settingsRead);
  ASSERT_TRUE(root->cloud());
  EXPECT_EQ(root->router().lastCanvasId(), "canvas-7");
  // A canvas opened now is remembered for the next start.
  root->router().go(AppRoute::projects(QStringLiteral("canvas-9")));
  // The new canvas id is stored in the course of navigation, so pending writes are finished before
  // the setting is read back.
  complete(root->appState().flush());
  EXPECT_EQ(complete(root->appState().getSetting(QStringLiteral("last_canvas_id"))), "canvas-9");
}

// A start on an account's profile: until the account is heard from, its
// records may be on their way, and the day is not rolled over.
TEST_F(StartupSequenceTest, TheRolloverWaitsForTheAccountsHold) {
  seed([&](AppState& app) {
    complete(app.adoptFirebaseUser(QStringLiteral("uid-somebody")));
    // The task lies three days back and is marked to move on: were today the 10th, it would start
    // on the 7th and belong on the 10th after a rollover.
    const auto late = app.addTask(QStringLiteral("Late"), logicalToday(0).addDays(-3));
    late->toNextDay = true;
    app.touch({late});
    complete(app.setSetting(QStringLiteral("cloud_backend"), QStringLiteral("in-process")));
    complete(app.setSetting(QStringLiteral("cloud_address"), dir_.filePath(QStringLiteral("cloud.db"))));
  });
  const auto root = start();
  AppState& app = root->appState();
  ASSERT_EQ(app.users().uid, "uid-somebody");
  ASSERT_EQ(app.tasks().size(), 1u);
  // The pointer is kept across the signal below, so the second check sees the date change on this
  // very record.
  const auto late = app.tasks().first();
  const DateTime today = logicalToday(app.dayStartMinutes());
  EXPECT_NE(late->assignedDate, today) << "held at the start";
  // Nobody signed in: the hold lifts and the pass runs.
  emit root->cloud()->auth().authChanges();
  // No event loop turn lies between the signal and this check, so the pass has to finish within
  // the emit.
  EXPECT_EQ(late->assignedDate, today);
}

TEST_F(StartupSequenceTest, ALinkOnTheCommandLineOpensItsDialogOnceTheGatesPass) {
  StartupHooks hooks;
  hooks.arguments = {QStringLiteral("--flag"), QStringLiteral("lumenfold://t/") + kTemplateId};
  // Starts as true so that the test also fails if the started hook is never called.
  bool openedDuringStart = true;
  hooks.started = [&](PlannerApp& r) {
    openedDuringStart = r.findChild<PublishedReceiveDialog*>() != nullptr;
  };
  const auto root = start(hooks);
  EXPECT_FALSE(openedDuringStart) << "not while the window is being built";
  PublishedReceiveDialog* dialog = nullptr;
  // The dialog is looked up on each poll, since it does not exist until the gates pass, and it
  // counts only once visible and done loading.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = root->findChild<PublishedReceiveDialog*>();
    return dialog && dialog->isVisible() && !dialog->loading();
  }));
  // Without a cloud there is nowhere to fetch it from.
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Link unavailable"));
  dialog->reject();

  QStringList opened;
  // From here the openers only note what they are given, so the order of opening can be checked
  // without real dialogs.
  root->deepLinkGate()->setTemplateOpener(
      [&](QWidget*, const QString& id) { opened << QStringLiteral("template ") + id; });
  root->deepLinkGate()->setInviteOpener(
      [&](QWidget*, const QString& token) { opened << QStringLiteral("invite ") + token; });
  // Both at once: the template first, the invitation at the next change.
  root->receiveArguments({QStringLiteral("lumenfold://i/") + kInviteToken,
                          QStringLiteral("lumenfold://t/") + kTemplateId});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }));
  // The invitation came first in the arguments, yet the list holds the template alone: one link is
  // opened per change of the router.
  EXPECT_EQ(opened, QStringList{QStringLiteral("template ") + kTemplateId});
  root->router().goTab(AppSurface::Plan);
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; }));
  EXPECT_EQ(opened[1], QStringLiteral("invite ") + kInviteToken);
  // Taken: a further change opens nothing again.
  root->router().goTab(AppSurface::Active);
  // Two turns of the loop, so that work queued during the first one would also get its chance to
  // open something.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(opened.size(), 2);
}

}  // namespace
}  // namespace lumenfold::test
