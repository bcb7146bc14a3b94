#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/event.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/nav_destination.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {

// The production root in Berlin at noon on Tuesday 10 March 2026, its drag
// timers stepped by hand; `openAgenda` goes Plan → Agenda in the shell.
class AgendaHarness : public ::testing::Test {
 protected:
  AgendaHarness() {
    animation::setDurationFactor(0);
    root->dragManager().setSteppedTime(true);
    app.undo().enable();
  }
  ~AgendaHarness() override {
    QTest::mouseRelease(root.get(), Qt::LeftButton);
    // The planning mode outlives the view: leave the next test the Agenda.
    if (QAbstractButton* agenda = segment(QStringLiteral("Agenda")))
      QTest::mouseClick(agenda, Qt::LeftButton);
    SnackBarMessenger::instance().clear();
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  void openAgenda() {
    auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    ASSERT_TRUE(shell);
    root->show();
    root->paintNow();
    // The rail's destination, or the bottom bar's in a narrow window.
    for (NavDestination* b : shell->findChildren<NavDestination*>())
      if (b->text() == QStringLiteral("Plan") && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_EQ(root->router().current(), AppRoute::of(AppSurface::Plan));
    root->paintNow();
  }

  // A shown segment of Plan's mode toggle.
  QAbstractButton* segment(const QString& text) const {
    for (QToolButton* b : root->findChildren<QToolButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  // Plan, then the mode of the segment.
  void openPlanMode(const QString& text) {
    openAgenda();
    QAbstractButton* mode = segment(text);
    ASSERT_TRUE(mode);
    QTest::mouseClick(mode, Qt::LeftButton);
  }

  // The Agenda's schedule, scrolled to 8:00.
  void openSchedule() {
    openAgenda();
    for (ScheduleView* v : root->findChildren<ScheduleView*>())
      if (v->isVisible()) view = v;
    ASSERT_TRUE(view);
    view->scrollArea()->verticalScrollBar()->setValue(
        static_cast<int>(view->geometry().minutesToY(8 * 60)));
    // Tiles hit-test the layout of their last paint.
    view->grab();
  }

  // Clicks the body of an event's tile in the first column of `view`.
  void clickTile(const Event& event) {
    const ScheduleGeometry& g = view->geometry();
    const QPoint onTile = QPointF(view->slotRect(0, event.id).first + 40,
                                  g.minutesToY(g.winMinutes(event.start)) + 12)
                              .toPoint();
    QTest::mouseClick(view->content(), Qt::LeftButton, {}, onTile);
  }

  TaskCard* card(const QString& id) const {
    return root->findChild<TaskCard*>(QStringLiteral("taskCard-") + id);
  }

  static inline const DateTime kDay = DateTime::local(2026, 3, 10);
  ScheduleView* view = nullptr;
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1280, 800});
  AppState& app = root->appState();
};

}  // namespace lumenfold::test
