#include <gtest/gtest.h>

#include <QMenu>

#include "cloud_app_fixture.h"
#include "models/canvas.h"
#include "pages/projects/project_sidebar.h"
#include "pages/projects/projects_page.h"
#include "pages/shell/inbox_button.h"
#include "pages/shell/nav_destination.h"
#include "widgets/sharing/manage_share_dialog.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold::test {
namespace {

QMenu* poppedUpMenu() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
  return nullptr;
}

// The projects page of the running program: its sidebar's row menu and the
// canvas pill lead to sharing.
class ShareEntryPointsTest : public CloudAppTest {
 protected:
  ProjectsPage* openProjects() {
    // Back from the settings pages the sign-in left open, to the rail.
    while (navigator->depth() > 0) navigator->popPage(navigator->top());
    root->paintNow();
    for (NavDestination* b : root->findChildren<NavDestination*>())
      if (b->text() == QStringLiteral("Projects") && b->isVisible()) click(b);
    QApplication::processEvents();
    return root->findChild<ProjectsPage*>();
  }
  ProjectRow* row(ProjectsPage* page, const QString& title) {
    QApplication::processEvents();
    for (ProjectRow* r : page->findChildren<ProjectRow*>())
      if (r->isVisible() && r->look().title == title) return r;
    return nullptr;
  }
  // Opens the row's menu and picks `entry`; false when the menu lacks it.
  bool pickFromRowMenu(ProjectRow* r, const QString& entry) {
    for (QToolButton* b : r->findChildren<QToolButton*>())
      if (b->isVisible() && b->objectName() == QStringLiteral("rowMenu")) QTest::mouseClick(b, Qt::LeftButton);
    QMenu* menu = nullptr;
    waitFor([&] { return (menu = poppedUpMenu()) != nullptr; });
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
      if (action->text() != entry) continue;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return true;
    }
    menu->close();
    return false;
  }
  SharedCanvasPill* pill(ProjectsPage* page) {
    root->paintNow();
    for (SharedCanvasPill* p : page->findChildren<SharedCanvasPill*>())
      if (p->isVisible()) return p;
    return nullptr;
  }
};

TEST_F(ShareEntryPointsTest, TheSidebarSharesAProjectAndThePillManagesIt) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  const auto garden = root->appState().createCanvas(QStringLiteral("Garden"));
  root->router().seedLastCanvas(garden->id);
  ProjectsPage* page = openProjects();
  ASSERT_TRUE(page);
  ProjectRow* gardenRow = row(page, QStringLiteral("Garden"));
  ASSERT_TRUE(gardenRow);
  EXPECT_FALSE(pill(page)) << "a personal project has no pill";

  // "Share…" asks first, then opens the manage dialog of the new share.
  ASSERT_TRUE(pickFromRowMenu(gardenRow, QStringLiteral("Share…")));
  auto* confirm = dialogNamed<QDialog>("confirmDialog");
  ASSERT_TRUE(confirm);
  click(button(confirm, QStringLiteral("Share")));
  auto* manage = dialogNamed<QDialog>("manageShareDialog");
  ASSERT_TRUE(manage);
  ASSERT_TRUE(garden->shareId);
  saveSnapshot(root->grab().toImage(), QStringLiteral("share_from_sidebar"));
  manage->reject();
  ASSERT_TRUE(waitFor([&] { return !manage->isVisible(); }));

  // Shared now: the pill names it, and both entries open the dialog at once.
  SharedCanvasPill* shownPill = nullptr;
  ASSERT_TRUE(waitFor([&] { return (shownPill = pill(page)) != nullptr; }, 20'000));
  ASSERT_TRUE(waitFor([&] {
    for (QLabel* label : shownPill->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == QStringLiteral("Garden")) return true;
    return false;
  }, 20'000));
  saveSnapshot(root->grab().toImage(), QStringLiteral("shared_project_pill"));
  QTest::mouseClick(shownPill, Qt::LeftButton);
  manage = dialogNamed<QDialog>("manageShareDialog");
  ASSERT_TRUE(manage) << "the pill opens the dialog without asking";
  manage->reject();
  ASSERT_TRUE(waitFor([&] { return !manage->isVisible(); }));
  gardenRow = row(page, QStringLiteral("Garden"));
  ASSERT_TRUE(gardenRow);
  EXPECT_FALSE(pickFromRowMenu(gardenRow, QStringLiteral("Share…")));
  ASSERT_TRUE(pickFromRowMenu(row(page, QStringLiteral("Garden")), QStringLiteral("Sharing…")));
  manage = dialogNamed<QDialog>("manageShareDialog");
  ASSERT_TRUE(manage);
  manage->reject();

  // The manage dialog and the inbox as the program draws them.
  eachLook(QStringLiteral("manage_share"), [&] {
    QCoro::Task<> showing = showManageShareDialog(root.get(), *garden->shareId);
    auto* dialog = dialogNamed<QDialog>("manageShareDialog");
    waitFor([&] {
      for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("memberRow")))
        if (row->isVisible()) return true;
      return false;
    }, 20'000);
    const QImage shot = dialog->grab().toImage();
    dialog->reject();
    complete(std::move(showing));
    return shot;
  });
  eachLook(QStringLiteral("inbox"), [&] {
    for (InboxButton* inbox : root->findChildren<InboxButton*>())
      if (inbox->isVisible()) QTest::mouseClick(inbox, Qt::LeftButton);
    auto* dialog = dialogNamed<QDialog>("inboxDialog");
    if (!dialog) return QImage();
    const QImage shot = dialog->grab().toImage();
    dialog->reject();
    QCoreApplication::processEvents();
    return shot;
  });
}

}  // namespace
}  // namespace lumenfold::test
