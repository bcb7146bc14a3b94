/*
 * Checks the home shell against the app's router: a click on the rail moves the route, and a
 * change of route moves the rail's selection and the page shown. Active, Plan, Tasks and Calendar
 * share one scheduling page and differ in its planning flag, while Projects and Reflect get a page
 * of their own, built at each visit. The shell also puts handlers into the router's slots, and one
 * test follows who owns them while two shells overlap. That test builds its shells by hand; the
 * others go through showShell.
 */
#include "pages/shell/home_shell.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/event.h"
#include "pages/active/active_scheduling_view.h"
#include "pages/projects/projects_page.h"
#include "pages/reflection/reflection_page.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "util/date_time.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class HomeShellTest : public ::testing::Test {
 protected:
  // A factor of 0 leaves animations no time to run, so the lines after a click can check its
  // result at once. The factor outlives the fixture, so the destructor puts 1 back for the tests
  // that follow.
  HomeShellTest() { animation::setDurationFactor(0); }
  ~HomeShellTest() override { animation::setDurationFactor(1); }

  AppRouter& router() { return root->router(); }

  // The shell as start-up shows it, laid out in a shown window.
  HomeShell* showShell() {
    auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    root->show();
    root->paintNow();
    return shell ? shell->homeShell() : nullptr;
  }

  // Finds a rail button by its label. When none matches, it records the label as a failure and
  // returns null.
  static QAbstractButton* destination(HomeShell* shell, const QString& label) {
    for (QAbstractButton* button : shell->destinations()) {
      if (button->text() == label) return button;
    }
    ADD_FAILURE() << "no rail destination " << label.toStdString();
    return nullptr;
  }

  // Each test gets a new root, so no route or shell carries over. As a member it is built before
  // the constructor body sets the duration factor.
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1280, 800});
};

TEST_F(HomeShellTest, RailClicksRouteAndAClickOnTheShownSurfaceNotifiesNobody) {
  HomeShell* shell = showShell();
  ASSERT_TRUE(shell);
  ActiveSchedulingView* page = shell->page();
  EXPECT_EQ(shell->selectedIndex(), 0);
  EXPECT_FALSE(page->planning());
  // Starts counting after the shell is up, so notifications from start-up stay out of the counts
  // below.
  QSignalSpy notified(&router(), &AppRouter::changed);

  QTest::mouseClick(destination(shell, "Active"), Qt::LeftButton);
  // Active is already the shown surface, so the click changes no route and signals nothing.
  EXPECT_EQ(notified.count(), 0);

  QTest::mouseClick(destination(shell, "Plan"), Qt::LeftButton);
  EXPECT_EQ(router().current(), AppRoute::of(AppSurface::Plan));
  EXPECT_EQ(notified.count(), 1);
  EXPECT_EQ(shell->selectedIndex(), 1);
  EXPECT_TRUE(page->planning());

  QTest::mouseClick(destination(shell, "Plan"), Qt::LeftButton);
  // Still 1 from the first click on Plan; the second adds nothing.
  EXPECT_EQ(notified.count(), 1);

  QTest::mouseClick(destination(shell, "Active"), Qt::LeftButton);
  EXPECT_EQ(router().current(), AppRoute::of(AppSurface::Active));
  EXPECT_EQ(shell->selectedIndex(), 0);
  EXPECT_FALSE(page->planning());
  // The same page object served both surfaces; only its planning flag went on and off.
  EXPECT_EQ(shell->page(), page);
}

TEST_F(HomeShellTest, EachSurfaceSelectsItsDestinationOverTheOnePage) {
  HomeShell* shell = showShell();
  ASSERT_TRUE(shell);
  ActiveSchedulingView* page = shell->page();
  // One round of the loop: the surface, its index on the rail and the planning flag expected after
  // it. The order of the rounds matters. Projects follows Calendar and Reflect follows Plan, so
  // both expect the flag left on; right after Active they would have to expect false.
  struct Row {
    AppSurface surface;
    int selected;
    bool planning;
  };
  // Projects and reflect show their own page; the scheduling page keeps its
  // flag from the last surface it showed.
  for (const Row& row : {Row{AppSurface::Tasks, 1, true}, Row{AppSurface::Active, 0, false},
                         Row{AppSurface::Calendar, 1, true}, Row{AppSurface::Projects, 2, true},
                         Row{AppSurface::Plan, 1, true}, Row{AppSurface::Reflect, 3, true}}) {
    router().go(AppRoute::of(row.surface));
    const std::string name = surfaceName(row.surface).toStdString();
    EXPECT_EQ(shell->selectedIndex(), row.selected) << name;
    EXPECT_EQ(page->planning(), row.planning) << name;
    EXPECT_EQ(shell->page(), page);
    // Indexes 0 and 1 belong to the scheduling page, 2 and 3 to surfaces with their own. Calendar,
    // at 1, shows the scheduling page and has no surface page; Projects, at 2, is the reverse.
    EXPECT_EQ(page->isVisible(), row.selected < 2) << name;
    EXPECT_EQ(shell->surfacePage() != nullptr, row.selected >= 2) << name;
  }
  EXPECT_EQ(railIndex(AppSurface::Projects), 2);
  EXPECT_EQ(railIndex(AppSurface::Reflect), 3);
}

TEST_F(HomeShellTest, ProjectsAndReflectAreReachedFromTheRailAndMadeAnewEachVisit) {
  HomeShell* shell = showShell();
  ASSERT_TRUE(shell);
  QTest::mouseClick(destination(shell, "Reflect"), Qt::LeftButton);
  EXPECT_EQ(shell->selectedIndex(), 3);
  // A QPointer turns null when its widget is destroyed, which lets the check after the next click
  // tell a deleted page from a hidden one.
  QPointer<QWidget> first = qobject_cast<ReflectionPage*>(shell->surfacePage());
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());

  QTest::mouseClick(destination(shell, "Projects"), Qt::LeftButton);
  EXPECT_EQ(router().current().surface, AppSurface::Projects);
  EXPECT_EQ(shell->selectedIndex(), 2);
  EXPECT_TRUE(qobject_cast<ProjectsPage*>(shell->surfacePage()));
  // The old page must be gone by the time the click returns, as no event loop runs in between.
  EXPECT_FALSE(first);

  QTest::mouseClick(destination(shell, "Reflect"), Qt::LeftButton);
  ASSERT_TRUE(qobject_cast<ReflectionPage*>(shell->surfacePage()));
  QTest::mouseClick(destination(shell, "Active"), Qt::LeftButton);
  EXPECT_EQ(shell->surfacePage(), nullptr);
  EXPECT_TRUE(shell->page()->isVisible());
}

TEST_F(HomeShellTest, AnEventEditorRequestOnActiveLandsOnPlan) {
  HomeShell* shell = showShell();
  ASSERT_TRUE(shell);
  const auto event = root->appState().addEvent(30, QStringLiteral("Standup"),
                                               DateTime::local(2026, 3, 9, 9));
  // The route starts on Active. The request must move it to Plan, where the planning flag is on.
  router().showEventEditor(event);
  EXPECT_EQ(router().current(), AppRoute::of(AppSurface::Plan));
  EXPECT_EQ(shell->selectedIndex(), 1);
  EXPECT_TRUE(shell->page()->planning());
}

TEST_F(HomeShellTest, TwoShellsMadeInTurnLeaveOneSetOfHandlersTheNewersOwn) {
  auto* host = new QWidget;
  root->setScreen(host);
  // Compares addresses only and never dereferences the shell. All four slots must be filled and
  // belong to the same shell, so a partial takeover fails.
  const auto slotsOwnedBy = [this](const void* shell) {
    const AppRouter& r = router();
    return r.eventEditorHandler.owner() == shell && r.accountabilityHandler.owner() == shell &&
           r.goalCompletionHandler.owner() == shell && r.taskDoneEarlyHandler.owner() == shell &&
           r.eventEditorHandler.isSet() && r.accountabilityHandler.isSet() &&
           r.goalCompletionHandler.isSet() && r.taskDoneEarlyHandler.isSet();
  };

  auto* older = new HomeShell(host);
  // Qt polishes a widget before it is first shown. Asking for it here lets the shell do that part
  // of its set-up without being on screen.
  older->ensurePolished();
  EXPECT_TRUE(slotsOwnedBy(older));
  auto* newer = new HomeShell(host);
  newer->ensurePolished();
  // The newer shell takes over all four slots while the older one is still alive.
  EXPECT_TRUE(slotsOwnedBy(newer));

  // The older shell goes after it has lost the slots. Clearing them without looking at the owner
  // would leave the newer shell without handlers.
  delete older;
  EXPECT_TRUE(slotsOwnedBy(newer));
  // Calls through the slot, since an owner and a set flag alone would not show that the handler
  // still works. A null event must be accepted too.
  router().showEventEditor(nullptr);
  EXPECT_EQ(router().current(), AppRoute::of(AppSurface::Plan));

  delete newer;
  // With the last owner gone the slots must be empty, or the router would call into a deleted
  // shell.
  EXPECT_FALSE(router().eventEditorHandler.isSet());
  EXPECT_FALSE(router().accountabilityHandler.isSet());
  EXPECT_FALSE(router().goalCompletionHandler.isSet());
  EXPECT_FALSE(router().taskDoneEarlyHandler.isSet());
}

// A week of a few events and tasks around a fixed Monday, in both looks and
// at both widths; saved for a person to look at.
TEST_F(HomeShellTest, PaintsTheRailInEachLookAndWidth) {
  // The zone comes first because the local times below, the clock's included, are meant in it.
  ScopedTimeZone zone("Europe/Berlin");
  FakeClock clock(DateTime::local(2026, 3, 9, 10, 30));
  AppState& app = root->appState();
  app.addEvent(30, QStringLiteral("Standup"), DateTime::local(2026, 3, 9, 9));
  app.addEvent(90, QStringLiteral("Deep work"), DateTime::local(2026, 3, 9, 11));
  app.addEvent(60, QStringLiteral("Review"), DateTime::local(2026, 3, 10, 14));
  app.addTask(QStringLiteral("Write the report"), DateTime::local(2026, 3, 9));
  app.addTask(QStringLiteral("Call Bea"), DateTime::local(2026, 3, 9));
  HomeShell* shell = showShell();
  ASSERT_TRUE(shell);

  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (const int width : {1280, 900}) {
      root->resize(width, 800);
      for (const AppSurface surface : {AppSurface::Active, AppSurface::Plan}) {
        router().goTab(surface);
        root->paintNow();
        const QImage image = root->grab().toImage();
        saveSnapshot(image, QStringLiteral("shell_%1_%2_%3")
                                .arg(surfaceName(surface))
                                .arg(mode == ThemeMode::dark ? "dark" : "light")
                                .arg(width));
        // Fetched inside the loop, after the mode was set, so the expected colours belong to the
        // look just painted.
        const Theme& t = root->theme();
        // The divider is looked for at the column x = kRailWidth, halfway down, at y 400 for an
        // image 800 high. Window coordinates serve as image pixels here, which needs a device
        // pixel ratio of 1.
        const QPoint divider(HomeShell::kRailWidth, image.height() / 2);
        EXPECT_EQ(image.pixelColor(divider).rgb(), t.color(t.colors.outlineVariant).rgb());
        // The selected destination's pill, beside its icon.
        QAbstractButton* selected = shell->destinations()[shell->selectedIndex()];
        // A point 22 left of the button's centre and 20 below its top, mapped to the window. For a
        // button 80 wide that is x 18 within the button.
        const QPoint pill = selected->mapTo(root.get(), QPoint(selected->width() / 2 - 22, 20));
        EXPECT_EQ(image.pixelColor(pill).rgb(), t.color(t.colors.secondaryContainer).rgb());
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
