#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <memory>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/projects_page.h"
#include "pages/shell/home_shell.h"
#include "pages/shell/nav_destination.h"
#include "pages/shell/root_shell.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/snack_bar.h"

namespace lumenfold::test {

// The production root in Berlin at noon on Tuesday 10 March 2026, with
// `openProjects` clicking the rail's "Projects".
class ProjectsHarness : public ::testing::Test {
 protected:
  ProjectsHarness() {
    animation::setDurationFactor(0);
    app.undo().enable();
  }
  ~ProjectsHarness() override {
    SnackBarMessenger::instance().clear();
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  ProjectsPage* openProjects() {
    auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
    if (!shell) return nullptr;
    root->show();
    root->paintNow();
    // The rail's destination, or the bottom bar's in a narrow window.
    for (NavDestination* b : shell->findChildren<NavDestination*>())
      if (b->text() == QStringLiteral("Projects") && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
    root->paintNow();
    page = root->findChild<ProjectsPage*>();
    return page;
  }

  // Resizes the window; across 600 px the shells swap and the page shown
  // is a new one.
  ProjectsPage* resizeWindow(int width, int height) {
    // What the page still has to tell the router goes first.
    QApplication::processEvents();
    root->resize(width, height);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->paintNow();
    for (ProjectsPage* shown : root->findChildren<ProjectsPage*>())
      if (shown->isVisible()) page = shown;
    return page;
  }

  ProjectsPage* resizeWindow(QSize size) { return resizeWindow(size.width(), size.height()); }

  std::shared_ptr<Goal> goalAt(const std::shared_ptr<Canvas>& canvas, double x, double y,
                               const QString& name = QStringLiteral("Goal")) {
    std::shared_ptr<Goal> goal = app.createGoal(canvas->id, x, y);
    app.renameGoal(goal, name);
    return goal;
  }

  ProjectsPageState& state() { return *page->state(); }
  CanvasScene& scene() { return *page->scene(); }

  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1280, 800});
  AppState& app = root->appState();
  ProjectsPage* page = nullptr;
};

}  // namespace lumenfold::test
