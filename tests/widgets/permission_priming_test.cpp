/*
 * Runs the permission priming twice over a shown planner root on a temporary data directory, and
 * checks that no dialog appears and no primed_notifications setting is stored.
 */
#include "pages/shell/permission_priming.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>

#include "app/planner_root.h"
#include "state/app_state/app_state.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

TEST(PermissionPriming, TheDesktopIsNeitherAskedNorMarkedAsAsked) {
  QTemporaryDir dir;
  qputenv("APPDATA", dir.path().toUtf8());
  auto root = makePlannerRoot();
  QCoro::waitFor(root->appState().load());
  root->show();
  for (int run = 0; run < 2; ++run) QCoro::waitFor(runPermissionPriming(root.get()));
  QApplication::processEvents();
  for (QWidget* top : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QDialog*>(top) && top->isVisible()) << "no dialog on the desktop";
  EXPECT_EQ(QCoro::waitFor(root->appState().getSetting(QStringLiteral("primed_notifications"))),
            std::nullopt);
  // The root goes while APPDATA still names the directory, which `dir` removes only when the test
  // ends.
  root.reset();
  qunsetenv("APPDATA");
}

}  // namespace
