/*
 * Drives the narrow-window shell inside a complete planner root and checks which shell a window
 * size gets, what each tab shows, and what survives a tab change or a resize. The fixture owns one
 * root under a fixed clock and time zone, and showShell() puts the shell screen up and returns the
 * mobile shell. Tests act through mouse clicks, window resizes and a few direct router calls, then
 * read the outcome from the router, the tab pages, the settings or the painted pixels. A shell
 * pointer must be fetched again after a resize, because crossing to the other layout deletes the
 * shell it pointed to.
 */
#include "pages/shell/mobile_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "pages/active/current_event_panel.h"
#include "pages/mobile/mobile_planner.h"
#include "pages/mobile/mobile_tasks_page.h"
#include "pages/mobile/today_tab.h"
#include "pages/projects/projects_page.h"
#include "pages/reflection/mobile_reflect_page.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/nav_destination.h"
#include "pages/shell/root_shell.h"
#include "pages/templates/templates_page.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class MobileShellTest : public ::testing::Test {
 protected:
  // The duration factor is shared beyond this fixture, so the destructor puts 1 back. Member
  // initialisers run before this body, so the root is already built when the factor drops to 0.
  MobileShellTest() { animation::setDurationFactor(0); }
  ~MobileShellTest() override {
    // The root goes first, and its leftover events are handled while the factor is still 0 and the
    // clock and zone still exist.
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  AppRouter& router() { return root->router(); }
  // Null while the root shows a screen other than the shell.
  RootShell* rootShell() { return qobject_cast<RootShell*>(root->screen()); }

  // Returns null when the window's shape gives the desktop shell, so callers assert the result
  // before using it.
  MobileShell* showShell() {
    root->showScreen(ScreenKind::shell);
    root->show();
    root->paintNow();
    return rootShell() ? rootShell()->mobileShell() : nullptr;
  }

  // Resizes the window and lets the old shell go.
  void resize(int width, int height) {
    root->resize(width, height);
    QApplication::processEvents();
    // processEvents() alone does not run deletions deferred outside an event loop. Sending them
    // explicitly, with null meaning every receiver, is what destroys the replaced shell before the
    // test looks.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->paintNow();
  }

  // Finds the tab by its visible text. An unknown label records a failure but does not stop the
  // calling test.
  static void tap(MobileShell* shell, const QString& label) {
    for (NavDestination* d : shell->destinations()) {
      if (d->text() == label) return QTest::mouseClick(d, Qt::LeftButton);
    }
    ADD_FAILURE() << "no tab " << label.toStdString();
  }

  static QToolButton* modeSegment(MobileShell* shell, const QString& tip) {
    for (QToolButton* b : shell->modeSwitcher()->findChildren<QToolButton*>())
      if (b->toolTip() == tip) return b;
    return nullptr;
  }

  // The order of these three members matters: the zone must be set before the clock's local noon
  // is computed, and the root is built last so that it starts under both. Destruction runs the
  // other way round.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({390, 844});
};

TEST_F(MobileShellTest, TheWindowsShapeChoosesTheShell) {
  struct Case {
    QSize size;
    bool mobile;
  };
  // Width alone does not decide: at 600 wide, a height of 700 gives the mobile shell while 660
  // gives the desktop one.
  for (const Case& c : {Case{{599, 800}, true}, Case{{600, 700}, true}, Case{{600, 660}, false},
                        Case{{1280, 800}, false}, Case{{390, 844}, true}}) {
    resize(c.size.width(), c.size.height());
    root->showScreen(ScreenKind::shell);
    root->show();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rootShell()->mobileShell() != nullptr, c.mobile) << c.size.width() << "x" << c.size.height();
    // Together with the check before it, this requires exactly one of the two shells to exist.
    EXPECT_EQ(rootShell()->homeShell() != nullptr, !c.mobile);
  }
}

TEST_F(MobileShellTest, CrossingTheThresholdKeepsTheRouteAndOnlyTheNewShellsHandlers) {
  resize(700, 500);
  root->showScreen(ScreenKind::shell);
  root->show();
  // A QPointer turns null when its object is destroyed, so it can prove later that the desktop
  // shell was deleted and not just hidden.
  QPointer<HomeShell> desktop = rootShell()->homeShell();
  ASSERT_TRUE(desktop);
  router().go(AppRoute::of(AppSurface::Reflect));

  resize(500, 800);
  EXPECT_FALSE(desktop) << "the old shell is gone";
  MobileShell* shell = rootShell()->mobileShell();
  ASSERT_TRUE(shell);
  EXPECT_EQ(router().current().surface, AppSurface::Reflect);
  // The two shells number their destinations differently: Reflect is tab 5 here and index 3 in the
  // desktop shell below. The route is therefore what carries over, not an index.
  EXPECT_EQ(shell->currentTab(), 5);
  EXPECT_DOUBLE_EQ(ThemeScope::of(shell).textScaler.factor, 0.94);
  EXPECT_TRUE(qobject_cast<MobileReflectPage*>(shell->tabPage(5))->isVisible());
  // Each handler must name the new shell as its owner. The check would fail if the old shell,
  // while being torn down, cleared what the new one had registered.
  for (const void* owner : {router().eventEditorHandler.owner(), router().accountabilityHandler.owner(),
                            router().goalCompletionHandler.owner(), router().taskDoneEarlyHandler.owner()})
    EXPECT_EQ(owner, shell);

  // A settings page pushed over the shell stays over the new one.
  rootShell()->navigator()->push(new QWidget);
  resize(900, 600);
  ASSERT_TRUE(rootShell()->homeShell());
  // Depth counts the pages above the shell, so 1 is the plain widget pushed before the resize.
  EXPECT_EQ(rootShell()->navigator()->depth(), 1);
  EXPECT_EQ(router().eventEditorHandler.owner(), rootShell()->homeShell());
  EXPECT_EQ(rootShell()->homeShell()->selectedIndex(), 3);
  EXPECT_DOUBLE_EQ(ThemeScope::of(rootShell()->homeShell()).textScaler.factor, 1.0);
}

TEST_F(MobileShellTest, EachTabShowsItsSurfacesPageAndOnlyScheduleShowsTheSwitcher) {
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  struct Row {
    const char* label;
    AppSurface surface;
    const QMetaObject* page;
  };
  // The rows are not in tab order, which is why the index comes from mobileTabIndex() and not from
  // the loop.
  const Row rows[] = {
      {"Schedule", AppSurface::Calendar, &TodayTab::staticMetaObject},
      {"Plan", AppSurface::Plan, &MobilePlanner::staticMetaObject},
      {"Tasks", AppSurface::Tasks, &MobileTasksPage::staticMetaObject},
      {"Projects", AppSurface::Projects, &ProjectsPage::staticMetaObject},
      {"Reflect", AppSurface::Reflect, &MobileReflectPage::staticMetaObject},
      {"Now", AppSurface::Active, &CurrentEventPanel::staticMetaObject},
  };
  std::vector<QWidget*> pages;
  for (const Row& row : rows) {
    tap(shell, row.label);
    EXPECT_EQ(router().current().surface, row.surface) << row.label;
    const int index = mobileTabIndex(row.surface);
    EXPECT_EQ(shell->currentTab(), index);
    QWidget* page = shell->tabPage(index);
    // Comparing meta-objects demands the exact class, where qobject_cast would also accept a
    // subclass.
    EXPECT_EQ(page->metaObject(), row.page) << row.label;
    EXPECT_TRUE(page->isVisible()) << row.label;
    EXPECT_TRUE(shell->destinations()[index]->selected());
    EXPECT_EQ(shell->modeSwitcher()->isVisible(), row.surface == AppSurface::Calendar) << row.label;
    pages.push_back(page);
  }
  // Every page stays the same one across visits.
  tap(shell, "Plan");
  // Plan is the second row, so its page was stored as pages[1], while its tab index is 2.
  EXPECT_EQ(shell->tabPage(2), pages[1]);

  // An inbox item that opens a day goes to the Plan tab on that day.
  router().openScheduleDay(DateTime::local(2026, 3, 14));
  EXPECT_EQ(shell->currentTab(), 2);
  EXPECT_EQ(qobject_cast<MobilePlanner*>(shell->tabPage(2))->anchorDay(), CalendarDay(2026, 3, 14));
}

TEST_F(MobileShellTest, TheScheduleModeIsTheShellsAndOutlivesOtherTabs) {
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  tap(shell, "Schedule");
  // This pointer stays usable through the tab changes below because the shell keeps its pages.
  auto* today = qobject_cast<TodayTab*>(shell->tabPage(1));
  for (const char* tip : {"Day view", "3-day view", "7-day view", "Month view"})
    EXPECT_TRUE(modeSegment(shell, tip)) << tip;
  QTest::mouseClick(modeSegment(shell, "3-day view"), Qt::LeftButton);
  EXPECT_EQ(shell->scheduleMode(), TodayMode::threeDay);
  EXPECT_EQ(today->mode(), TodayMode::threeDay);

  tap(shell, "Tasks");
  tap(shell, "Schedule");
  EXPECT_EQ(today->mode(), TodayMode::threeDay);
  EXPECT_TRUE(modeSegment(shell, "3-day view")->isChecked());

  // The tab asks for a mode of its own (the month's day): the switcher follows.
  emit today->modeChanged(TodayMode::day);
  // The signal is emitted from outside the tab, so this tests the shell's reaction alone: it takes
  // the mode and moves the check from 3-day to Day.
  EXPECT_EQ(shell->scheduleMode(), TodayMode::day);
  EXPECT_TRUE(modeSegment(shell, "Day view")->isChecked());
}

TEST_F(MobileShellTest, TheTemplatesButtonShowsOnTasksOnlyAndPushesThePage) {
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  for (const char* label : {"Now", "Schedule", "Plan", "Projects", "Reflect"}) {
    tap(shell, label);
    EXPECT_FALSE(shell->templatesButton()->isVisible()) << label;
  }
  tap(shell, "Tasks");
  ASSERT_TRUE(shell->templatesButton()->isVisible());
  EXPECT_EQ(shell->templatesButton()->toolTip(), QStringLiteral("Templates"));
  QTest::mouseClick(shell->templatesButton(), Qt::LeftButton);
  QApplication::processEvents();
  PageNavigator* navigator = rootShell()->navigator();
  EXPECT_EQ(navigator->depth(), 1);
  // findChild() searches descendants only, so the cast covers the case where the pushed page is
  // itself the templates page.
  EXPECT_TRUE(navigator->top()->findChild<TemplatesPage*>() ||
              qobject_cast<TemplatesPage*>(navigator->top()));
}

TEST_F(MobileShellTest, TypedCaptureTextSurvivesATabChange) {
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  tap(shell, "Tasks");
  auto* tasks = qobject_cast<MobileTasksPage*>(shell->tabPage(3));
  QTest::mouseClick(tasks->captureField(), Qt::LeftButton);
  QTest::keyClicks(tasks->captureField(), QStringLiteral("Buy stamps"));
  tap(shell, "Plan");
  tap(shell, "Tasks");
  EXPECT_EQ(tasks->captureField()->text(), QStringLiteral("Buy stamps"));
}

TEST_F(MobileShellTest, TheChainDragToggleFollowsTheSetting) {
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  QToolButton* toggle = shell->chainDragToggle();
  // The starting value is read, not assumed, so the test holds for either default, and the second
  // click must bring it back.
  const bool was = root->settings().chainDragMode();
  QTest::mouseClick(toggle, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(root->settings().chainDragMode(), !was);
  EXPECT_EQ(toggle->isChecked(), !was);
  EXPECT_EQ(toggle->toolTip(),
            !was ? QStringLiteral("Chain drags ON — dragging an event pushes/pulls the events after it")
                 : QStringLiteral("Chain drags OFF — drags move one event"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(root->settings().chainDragMode(), was);
}

TEST_F(MobileShellTest, PaintsEveryTabInEachLookAndWidth) {
  // The records exist before the shell is shown. With the clock at noon, one event starts before
  // now and one after, and the second task has no day.
  root->appState().addEvent(45, QStringLiteral("Standup"), DateTime::local(2026, 3, 10, 9));
  root->appState().addEvent(90, QStringLiteral("Deep work"), DateTime::local(2026, 3, 10, 13));
  root->appState().addTask(QStringLiteral("Write the report"), DateTime::local(2026, 3, 10));
  root->appState().addTask(QStringLiteral("Call Bea"));
  MobileShell* shell = showShell();
  ASSERT_TRUE(shell);
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    // Both sizes give the mobile shell.
    for (const QSize size : {QSize(390, 844), QSize(599, 900)}) {
      resize(size.width(), size.height());
      shell = rootShell()->mobileShell();
      for (const char* label : {"Now", "Schedule", "Plan", "Tasks", "Projects", "Reflect"}) {
        tap(shell, label);
        root->paintNow();
        const QImage image = root->grab().toImage();
        // Builds names such as mobile_Now_light_390.
        saveSnapshot(image, QStringLiteral("mobile_%1_%2_%3")
                                .arg(QString::fromUtf8(label))
                                .arg(mode == ThemeMode::dark ? "dark" : "light")
                                .arg(size.width()));
        const Theme& t = root->theme();
        // The selected tab's pill.
        NavDestination* selected = shell->destinations()[shell->currentTab()];
        // The sample lies 26 to the left of the tab's centre and 20 down, mapped to the root
        // because the grab covers the whole root. Using the mapped point as an image pixel relies
        // on a device pixel ratio of 1.
        const QPoint pill = selected->mapTo(root.get(), QPoint(selected->width() / 2 - 26, 20));
        EXPECT_EQ(image.pixelColor(pill).rgb(), t.color(t.colors.secondaryContainer).rgb()) << label;
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
