/*
 * Starts whole planners on a database in a temporary folder and checks what the user and the file
 * are left with. It covers the shell after a good load, the message after a failed one, the
 * window's geometry, and the writes that must finish before a quit. A test usually seeds the file,
 * builds a window with makeRoot(), may set hooks or limits, and only then runs startPlanner. The
 * quit is replaced by a counter that also reads the file, so the tests can tell what was written
 * at that moment. Two smaller tests at the end cover termination signals and the server option on
 * the command line.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "app/orderly_quit.h"
#include "app/planner_app.h"
#include "app/planner_root.h"
#include "app/termination_signals.h"
#include "models/task.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/mobile_shell.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/base/mutation_tracker.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "state/database_test_support.h"
#include "state/gated_database.h"
#include "state/persistence_coordinator.h"
#include "state/rollover_service.h"
#include "support/test_support.h"
#include "util/dates.h"
#include "widgets/kit/animation.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// A planner on a database in a folder of its own; the quit it would end the
// program with is counted, and the tasks on file noted at that moment.
class StartupTest : public ::testing::Test {
 protected:
  // With a factor of 0 the tests need not wait for animations. The factor is process-wide, hence
  // the reset in the destructor.
  StartupTest() { animation::setDurationFactor(0); }
  ~StartupTest() override { animation::setDurationFactor(1); }

  QString dbPath() const { return dir_.filePath(QStringLiteral("planner/planner.db")); }

  // Returns a window that is shown but not yet started, which leaves the test room to change the
  // opener, the flush limit or the hooks before the load.
  std::unique_ptr<PlannerApp> makeRoot() {
    auto root = makePlannerRoot();
    // The lambda keeps a pointer to the fixture. That holds because the planner is a local of the
    // test body and is destroyed before the fixture.
    root->orderlyQuit().setQuit([this] {
      ++quits_;
      tasksAtQuit_ = taskNamesOnFile();
    });
    root->show();
    return root;
  }

  // Read straight from the file, without the program's own load.
  QStringList taskNamesOnFile() const {
    QStringList names;
    // Sorted by name, so comparisons do not depend on the order in which the rows were written.
    for (const SqlRow& row : inspect(dbPath())->query("SELECT name FROM tasks ORDER BY name")) {
      names << row["name"].text();
    }
    return names;
  }

  // The filling AppState ends with this call, so the planner started later has to read the tasks
  // from the file. The flush is what puts them there.
  void seed(const std::function<void(AppState&)>& fill) {
    AppState app;
    ASSERT_FALSE(complete(app.load()));
    fill(app);
    complete(app.flush());
  }

  // The folder is declared before the variable that takes its path; swapping the two would read
  // dir_ before it is built.
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  int quits_ = 0;
  QStringList tasksAtQuit_;
};

TEST_F(StartupTest, ALoadedPlannerOpensTheShellOnActiveAndRollsTheDayOver) {
  const DateTime threeDaysAgo = logicalToday(0).addDays(-3);
  seed([&](AppState& app) {
    const auto late = app.addTask(QStringLiteral("Late"), threeDaysAgo);
    // Only a task marked this way is expected to move: it is filed three days back and must stand
    // on today once the start is complete.
    late->toNextDay = true;
    app.touch({late});
  });
  const auto root = makeRoot();
  complete(startPlanner(*root));

  AppState& app = root->appState();
  auto* shell = qobject_cast<RootShell*>(root->screen());
  ASSERT_TRUE(shell);
  EXPECT_EQ(root->router().current(), AppRoute::of(AppSurface::Active));
  EXPECT_EQ(shell->homeShell()->selectedIndex(), 0);
  EXPECT_TRUE(shell->homeShell()->isVisible());
  EXPECT_TRUE(app.undo().isEnabled());
  EXPECT_TRUE(app.rollover().isRunning());
  ASSERT_EQ(app.tasks().size(), 1u);
  // Today is worked out with the loaded start of the day, not with the 0 used for seeding, because
  // the rollover goes by the user's own day.
  EXPECT_EQ(app.tasks().first()->assignedDate, logicalToday(app.dayStartMinutes()));
  EXPECT_FALSE(root->findChild<QMessageBox*>());
}

TEST_F(StartupTest, TheShellIsPaintedBeforeUndoStartsAndNothingIsReadBetween) {
  seed([](AppState& app) { app.addTask(QStringLiteral("Loaded")); });
  const auto root = makeRoot();
  // The starting values are chosen to fail: if neither hook ran, both flags would stay false and
  // the counts 0 and -1 would miss both checks below.
  bool paintedWithUndoOff = false, startedWithUndoOn = false;
  int paintsAtFirst = 0, paintsAtStart = -1;
  // Paints of the screen alone.
  struct Paints : QObject {
    PlannerApp* root = nullptr;
    int count = 0;
    // Counts paints of the screen and the widgets inside it, leaving out the window around them.
    // There is no screen until the shell is built, hence the null check. Returning false lets the
    // event go on to its widget; true would swallow it.
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      QWidget* screen = root->screen();
      if (event->type() == QEvent::Paint && widget && screen &&
          (widget == screen || screen->isAncestorOf(widget)))
        ++count;
      return false;
    }
  } paints;
  paints.root = root.get();
  // A filter on the application sees the events of every widget, including those created later
  // during the start.
  qApp->installEventFilter(&paints);
  StartupHooks hooks;
  hooks.painted = [&](PlannerApp& r) {
    paintedWithUndoOff = r.screen() && r.screen()->isVisible() && !r.appState().undo().isEnabled();
    paintsAtFirst = paints.count;
  };
  hooks.started = [&](PlannerApp& r) {
    startedWithUndoOn = r.appState().undo().isEnabled();
    paintsAtStart = paints.count;
  };
  complete(startPlanner(*root, hooks));
  qApp->removeEventFilter(&paints);
  EXPECT_TRUE(paintedWithUndoOff);
  EXPECT_GT(paintsAtFirst, 0) << "the screen was painted before the hook";
  EXPECT_TRUE(startedWithUndoOn);
  // Equal counts, such as 12 and 12, mean that no paint came between the hooks. A higher second
  // count would mean that events were handled while undo was still off.
  EXPECT_EQ(paintsAtStart, paintsAtFirst) << "the event loop ran before undo was on";
}

TEST_F(StartupTest, AFailedLoadShowsItsMessageAndNoSaveWritesOverTheFile) {
  seed([](AppState& app) {
    app.addTask(QStringLiteral("Kept"));
    app.addTask(QStringLiteral("Kept too"));
  });
  // Removing one table makes the load fail while the tasks table stays readable, so the names on
  // file can still be compared.
  inspect(dbPath())->exec("DROP TABLE tags");
  const QStringList before = taskNamesOnFile();
  ASSERT_EQ(before.size(), 2);

  const auto root = makeRoot();
  complete(startPlanner(*root));
  auto* box = root->findChild<QMessageBox*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->windowModality(), Qt::WindowModal);
  EXPECT_EQ(box->text(), "Failed to load saved data: no such table: tags");
  saveSnapshot(box->grab().toImage(), QStringLiteral("start_load_failure"));
  // The empty model is the danger here: a full save of it would replace the two tasks on file with
  // nothing.
  EXPECT_TRUE(root->appState().tasks().empty());

  // Neither the tracker's save, nor a full save, nor a flush writes it.
  root->appState().addTask(QStringLiteral("Made after the failure"));
  // Whether the edit schedules a save after a failed load is left open. If it does, the timer is
  // fired now so that its save is tried as well.
  if (root->appState().tracker().savePending()) {
    ASSERT_TRUE(test::fireTimer(root->appState().tracker(), QStringLiteral("saveTimer"),
                                MutationTracker::kSaveDelay));
  }
  complete(root->appState().saveFull());
  complete(root->appState().flush());
  // Checked after three ways of writing: "Kept" and "Kept too" must still be there, and the new
  // task must not.
  EXPECT_EQ(taskNamesOnFile(), before);

  // Dismissing the message ends the program.
  box->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits_ == 1; }));
  // The list was taken inside the quit itself, so this also rules out a last write on the way out.
  EXPECT_EQ(tasksAtQuit_, before);
}

// A window edge dragged in goes past the desktop's own minimum to the
// narrow layout; the window's place and size at a close come back at the
// next start.
TEST_F(StartupTest, TheWindowNarrowsToTheNarrowLayoutAndComesBackWhereItWas) {
  // Declared outside the block because the first planner must be gone before the second one opens
  // the same folder, while the geometry has to outlive it.
  QRect closedAt;
  {
    const auto root = makeRoot();
    complete(startPlanner(*root));
    root->resize(1280, 800);
    root->paintNow();
    auto* shell = qobject_cast<RootShell*>(root->screen());
    ASSERT_TRUE(shell);
    root->resize(560, 800);
    root->paintNow();
    // A minimum width above 560 would leave the window wider than asked, so the exact width is
    // checked before the layout.
    EXPECT_EQ(root->width(), 560);
    ASSERT_TRUE(shell->mobileShell());
    EXPECT_TRUE(shell->mobileShell()->isVisible());
    root->setGeometry(70, 40, 900, 520);
    // Read back and not assumed to be 70, 40, 900, 520, since the platform may adjust what was
    // asked for.
    closedAt = root->geometry();
    root->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits_ == 1; }));
  }
  const auto next = makeRoot();
  // Were the new window already at that place and size, the last check would pass without anything
  // being restored.
  ASSERT_NE(next->geometry(), closedAt);
  complete(startPlanner(*next));
  EXPECT_EQ(next->geometry(), closedAt);
}

TEST_F(StartupTest, ClosingTheWindowQuitsOnceTheLastEditIsWritten) {
  const auto root = makeRoot();
  complete(startPlanner(*root));
  root->appState().addTask(QStringLiteral("Last edit"));
  // Only the close itself may write it now.
  root->appState().tracker().cancelPendingSave();

  root->close();
  // The first close is turned down while the write runs; the quit follows from the event loop once
  // the write is done.
  EXPECT_TRUE(root->isVisible()) << "the window waits for the write";
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits_ == 1; }));
  EXPECT_EQ(tasksAtQuit_, QStringList{"Last edit"});

  // Once the model is written the window closes like any other.
  root->close();
  EXPECT_FALSE(root->isVisible());
  // The second close finds nothing left to write and must not ask for another quit.
  EXPECT_EQ(quits_, 1);
}

TEST_F(StartupTest, AWriteThatDoesNotFinishHoldsTheQuitOnlyUpToTheLimit) {
  // Shared with the opener, which holds its own copy, so the gate lives as long as either side
  // needs it.
  const auto gate = std::make_shared<Gate>();
  const auto root = makeRoot();
  // Set before the start, because the database is opened during it. The gate is closed only
  // afterwards, so that the load itself can get through.
  root->appState().persistence().setOpener([gate] { return GatedDatabase::open(gate); });
  root->orderlyQuit().setFlushLimit(std::chrono::milliseconds(200));
  complete(startPlanner(*root));
  gate->close();
  root->appState().addTask(QStringLiteral("Never written"));

  root->close();
  QCoreApplication::processEvents();
  EXPECT_EQ(quits_, 0);
  // Fires the deadline by hand after checking for the 200 ms set above, so the limit is tested
  // without waiting for it.
  ASSERT_TRUE(test::fireTimer(root->orderlyQuit(), QStringLiteral("flushDeadline"),
                              std::chrono::milliseconds(200)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return quits_ == 1; }));
  // The quit went ahead although the write was still held, and the edit is not on file.
  EXPECT_TRUE(tasksAtQuit_.isEmpty());
  // Lets the held write go on before the planner is destroyed at the end of the test.
  gate->open();
}

// The desktop session may end the process right after asking for the data.
TEST_F(StartupTest, AFlushForTheSessionIsWrittenBeforeItReturns) {
  const auto root = makeRoot();
  complete(startPlanner(*root));
  root->appState().addTask(QStringLiteral("Asked for by the session"));
  root->orderlyQuit().flushNow();
  // Read with no event loop turn in between: a flush that merely queued its write would leave the
  // list empty here.
  EXPECT_EQ(taskNamesOnFile(), QStringList{"Asked for by the session"});
  EXPECT_EQ(quits_, 0);
}

// What `xdg-open lumenfold://…` does while the program runs: a later start
// hands its arguments over, and the link waits in the router for its dialog.
TEST_F(StartupTest, ALinkFromALaterStartReachesTheRouter) {
  const auto root = makeRoot();
  complete(startPlanner(*root));
  // Minimized first, so that the check below can tell whether handing over a link brings the
  // window back.
  root->showMinimized();
  const QString id = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
  root->receiveArguments({QStringLiteral("lumenfold://t/") + id});
  EXPECT_FALSE(root->isMinimized()) << "the window comes forward";
  EXPECT_EQ(root->router().takePendingPublishedTemplateId(), id);
  // The escape %2F stands for a slash, so the token part reads a/b once decoded.
  root->receiveArguments({QStringLiteral("lumenfold://i/a%2Fb")});
  // Not the shape of a token: the dialog gets no token and says the link
  // is not valid.
  EXPECT_EQ(root->router().takePendingShareInviteToken(), QString());
}

TEST(TerminationSignals, ArriveOnTheEventLoopInsteadOfEndingTheProcess) {
  // Must exist before the first raise: without a handler in place, SIGTERM would by default end
  // the test program.
  TerminationSignals terminations;
  QList<int> received;
  QObject::connect(&terminations, &TerminationSignals::received,
                   [&](int number) { received << number; });
  std::raise(SIGTERM);
  std::raise(SIGHUP);
  std::raise(SIGINT);
  EXPECT_TRUE(received.isEmpty()) << "not inside the handler";
  // Waits for the full three, so a signal lost or merged with another shows up as a timeout.
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 3; }));
  EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}

// The option leaves the other arguments (links among them) as they were
// and takes only an address that tokens may travel to.
TEST(ServerOptionTest, TakesTheOptionAndRefusesAddressesItWillNotUse) {
  // One text serves three rows: plain http to another host, a scheme other than http or https, and
  // text that is no address at all.
  const QString refused =
      QStringLiteral("The sync server's address must be https://, or http:// on this machine.");
  // A row gives the arguments, the expected address or problem, and the arguments that must
  // remain. With neither address nor problem, the option was not given, as in the last row.
  const struct {
    QStringList arguments;
    std::optional<QString> address;
    std::optional<QString> problem;
    QStringList left;
  } cases[] = {
      {{"--server", "https://sync.example.com/"}, "https://sync.example.com", {}, {}},
      {{"lumenfold://i/abc", "--server=http://127.0.0.1:8787"}, "http://127.0.0.1:8787", {}, {"lumenfold://i/abc"}},
      {{"--server", "http://sync.example.com"}, {}, refused, {}},
      {{"--server", "ftp://sync.example.com"}, {}, refused, {}},
      {{"--server", "not an address"}, {}, refused, {}},
      {{"--server"}, {}, QStringLiteral("--server needs the sync server's address, such as https://sync.example.com."), {}},
      {{"lumenfold://i/abc"}, {}, {}, {"lumenfold://i/abc"}},
  };
  for (const auto& c : cases) {
    // takeServerOption removes what it uses from the list it is handed, so it gets a copy and the
    // row stays whole for the failure messages.
    QStringList arguments = c.arguments;
    // In the first row both the option and its value are taken out, leaving an empty list, and the
    // address loses its trailing slash. In the second the value follows an equals sign, plain http
    // passes because the host is this machine, and the link before it stays.
    const ServerOption taken = takeServerOption(arguments);
    EXPECT_EQ(taken.address, c.address) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(taken.problem, c.problem) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(arguments, c.left) << c.arguments.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace lumenfold::test
