/*
 * Drives the whole program window through its sharing paths: from the projects sidebar and the
 * canvas pill to the confirm and manage dialogs, and from a received invite link to the joined
 * project. The helpers find visible widgets by type, text or object name and send them mouse
 * events, so the menus, buttons and pill answer as they would to a user. The second fixture puts
 * another person with a model of her own on the same server. What she changes has to travel
 * through the server to this window, so the tests poll for it with `waitFor`, with a longer limit
 * of 20'000 where a server answer is awaited.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QScrollArea>

#include "app/sharing_fixture.h"
#include "cloud_app_fixture.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "models/task.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/project_sidebar.h"
#include "pages/projects/projects_page.h"
#include "pages/shell/inbox_button.h"
#include "pages/shell/nav_destination.h"
#include "util/dates.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/sharing/manage_share_dialog.h"
#include "widgets/sharing/share_views.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

// A popped-up menu is a window of its own, so it is looked for among the application's top-level
// widgets rather than under the page. Menus that still exist but are hidden are passed over, so
// one used earlier is not taken for the one just opened. Null means that none is showing yet,
// which lets callers poll on it.
QMenu* poppedUpMenu() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
  return nullptr;
}

// The projects page of the running program: its sidebar's row menu and the
// canvas pill lead to sharing.
class ShareEntryPointsTest : public CloudAppTest {
 protected:
  // The rail button is clicked only while it is visible, which is why the pages above the rail are
  // popped first. The loop asks for the new top on each turn and ends when the depth reaches zero.
  // Null comes back when no projects page exists afterwards.
  ProjectsPage* openProjects() {
    // Back from the settings pages the sign-in left open, to the rail.
    while (navigator->depth() > 0) navigator->popPage(navigator->top());
    root->paintNow();
    for (NavDestination* b : root->findChildren<NavDestination*>())
      if (b->text() == QStringLiteral("Projects") && b->isVisible()) click(b);
    // Runs what the click has queued, so that a page built in answer to it can be found below.
    QApplication::processEvents();
    return root->findChild<ProjectsPage*>();
  }
  // Matches the title the row draws, and takes the first visible row with it, so two projects of
  // one title are not told apart. The pointer belongs to the page: look the row up again after a
  // change that may have rebuilt the sidebar.
  ProjectRow* row(ProjectsPage* page, const QString& title) {
    QApplication::processEvents();
    for (ProjectRow* r : page->findChildren<ProjectRow*>())
      if (r->isVisible() && r->look().title == title) return r;
    return nullptr;
  }
  // Opens the row's menu and picks `entry`; false when the menu lacks it.
  bool pickFromRowMenu(ProjectRow* r, const QString& entry) {
    // The menu button is found by object name and pressed only while visible. Without one no menu
    // opens, the wait below runs out and the result is false.
    for (QToolButton* b : r->findChildren<QToolButton*>())
      if (b->isVisible() && b->objectName() == QStringLiteral("rowMenu")) QTest::mouseClick(b, Qt::LeftButton);
    QMenu* menu = nullptr;
    // The assignment inside the condition keeps the menu found by the last poll. The result of
    // `waitFor` is not needed, since a null `menu` says the same.
    waitFor([&] { return (menu = poppedUpMenu()) != nullptr; });
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
      if (action->text() != entry) continue;
      // Clicks the place where the entry is drawn instead of triggering the action, so the menu's
      // own mouse handling, closing included, takes part.
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return true;
    }
    // A menu left open would go on taking the mouse input and would be the one the next search
    // finds, so it is closed before the missing entry is reported.
    menu->close();
    return false;
  }
  // Compares the whole text, so a label that merely contains it does not count. It looks once
  // without running events; text that arrives later needs a wait around the call.
  static bool shows(QWidget* dialog, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->isVisible() && label->text() == text) return true;
    return false;
  }
  // Null is the expected answer for a personal project and also the state to poll through after
  // sharing. The window is painted on each call, so polling with it keeps the window drawn.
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
  // The task lies two levels below the project: `dig` belongs to `beds`, and `beds` lies on
  // `garden`. Its share id, checked later, therefore shows that sharing a project reaches the
  // tasks through the goals.
  const auto beds = root->appState().createGoal(garden->id, 0, 0);
  const auto dig = root->appState().addTask(QStringLiteral("Dig"), {}, beds->id);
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
  // It says what the share takes along: the goals' tasks go with them.
  EXPECT_TRUE(shows(confirm, QStringLiteral(
      "Moves this project (its goals, sub-canvases and their tasks too) into a shared space you "
      "own. People you invite can accept or decline it; once they accept, you edit it together. "
      "Repeating, batched and habit tasks stay personal.")));
  click(button(confirm, QStringLiteral("Share")));
  auto* manage = dialogNamed<QDialog>("manageShareDialog");
  ASSERT_TRUE(manage);
  // Both share ids are read through the pointers taken before sharing, so the command has to
  // change these objects in place. A task replaced by a new object would still show no share here.
  ASSERT_TRUE(garden->shareId);
  EXPECT_EQ(dig->shareId, garden->shareId);
  saveSnapshot(root->grab().toImage(), QStringLiteral("share_from_sidebar"));
  manage->reject();
  // The dialog has to be off the screen before the next step, which looks for a dialog of the same
  // name and must not meet this one.
  ASSERT_TRUE(waitFor([&] { return !manage->isVisible(); }));

  // Shared now: the pill names it, and both entries open the dialog at once.
  SharedCanvasPill* shownPill = nullptr;
  ASSERT_TRUE(waitFor([&] { return (shownPill = pill(page)) != nullptr; }, 20'000));
  // The project's name may reach the pill after the pill itself has appeared, so it gets a wait of
  // its own.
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
  // Sharing swaps the menu entry: "Share…" is gone and "Sharing…" stands in its place. The failed
  // pick closes its menu, and the next pick looks the row up afresh.
  EXPECT_FALSE(pickFromRowMenu(gardenRow, QStringLiteral("Share…")));
  ASSERT_TRUE(pickFromRowMenu(row(page, QStringLiteral("Garden")), QStringLiteral("Sharing…")));
  manage = dialogNamed<QDialog>("manageShareDialog");
  ASSERT_TRUE(manage);
  manage->reject();
  ASSERT_TRUE(waitFor([&] { return !manage->isVisible(); }));

  // Its owner deletes it for everyone; leaving is for its members.
  EXPECT_FALSE(pickFromRowMenu(row(page, QStringLiteral("Garden")), QStringLiteral("Leave")));
  ASSERT_TRUE(pickFromRowMenu(row(page, QStringLiteral("Garden")), QStringLiteral("Delete")));
  confirm = dialogNamed<QDialog>("confirmDialog");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(shows(confirm, QStringLiteral("Delete \"Garden\" for everyone?")));
  EXPECT_TRUE(shows(confirm,
                    QStringLiteral("This deletes the shared project and all of its goals for every member.")));
  // Cancelled on purpose: the pictures below still need the project and its share id. The lookup
  // by id shows that asking alone deletes nothing.
  click(button(confirm, QStringLiteral("Cancel")));
  EXPECT_TRUE(root->appState().canvasById(garden->id));

  // The manage dialog and the inbox as the program draws them.
  eachLook(QStringLiteral("manage_share"), [&] {
    // The command runs until it waits for the dialog. Its task is held in a variable meanwhile and
    // brought to its end by `complete` after the dialog is rejected.
    QCoro::Task<> showing = showManageShareDialog(root.get(), *garden->shareId);
    auto* dialog = dialogNamed<QDialog>("manageShareDialog");
    // The member rows come after the dialog does, so the picture waits for the first visible one.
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
    // An empty picture stands for an inbox that did not open.
    if (!dialog) return QImage();
    const QImage shot = dialog->grab().toImage();
    dialog->reject();
    // Lets the closing finish, so that the next look does not find this dialog under the same
    // name.
    QCoreApplication::processEvents();
    return shot;
  });
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// Bob's program against the server, and Ann, who owns what she shares with
// him, on a second model of her own.
class SharedWithMeTest : public ShareEntryPointsTest {
 protected:
  // A skip inside the base's set-up only returns from that function, so the flag has to be asked
  // here; without it the sign-in would still be tried. Ann is built last, as she needs the server.
  void SetUp() override {
    ShareEntryPointsTest::SetUp();
    if (IsSkipped()) return;
    bobUid = signInAs(QStringLiteral("bob@example.com"), QStringLiteral("secret-1"));
    ASSERT_FALSE(bobUid.isEmpty());
    ann = std::make_unique<SharingPerson>(*server, annSecrets, annTimers, QStringLiteral("ann@example.com"));
  }
  // Ann's destructor waits for her calls to end, which needs the server, so she goes before the
  // base takes its parts down. After a skipped set-up the pointer is empty and `reset` does
  // nothing.
  void TearDown() override {
    ann.reset();
    ShareEntryPointsTest::TearDown();
  }

  SharesService& bobShares() { return root->cloud()->shares(); }
  AppState& bob() { return root->appState(); }
  // Ann's project "Garden" with a goal and a task for today, shared and
  // pushed to the server.
  ShareHead shareGarden() {
    garden = ann->app().createCanvas(QStringLiteral("Garden"));
    beds = ann->app().createGoal(garden->id, 40, 40);
    ann->app().renameGoal(beds, QStringLiteral("Beds"));
    dig = ann->app().addTask(QStringLiteral("Dig"), {}, beds->id);
    ann->app().assignTaskToDate(dig->id, dateOnly(Clock::now()));
    const auto share = complete(ann->service->shareCanvas(garden));
    EXPECT_TRUE(share) << ann->service->error().value_or(QString()).toStdString();
    // Sends Ann's changes now instead of leaving them to her sync engine's own timing; Bob can
    // receive nothing before they are on the server.
    ann->device->syncNow();
    // A failed share gives a head with an empty id, which the tests assert on before they use it.
    return share ? *share : ShareHead{};
  }
  QString snack() const { return SnackBarMessenger::instance().currentText(); }
  // The row arrives by sync, so it is polled for. Comparing the shown canvas with Ann's own
  // `garden->id` works because a shared project keeps its id in the other person's planner. A
  // failed assertion leaves only this helper, not the test that called it.
  void openGarden(ProjectsPage* page) {
    ProjectRow* gardenRow = nullptr;
    ASSERT_TRUE(waitFor([&] { return (gardenRow = row(page, QStringLiteral("Garden"))) != nullptr; }, 20'000));
    QTest::mouseClick(gardenRow, Qt::LeftButton);
    root->paintNow();
    ASSERT_EQ(page->state()->canvasId, garden->id);
  }

  // The order of these members matters: the timers refer to the clock, and `ann` is built from the
  // timers and the secret store. They are declared before her so that they outlive her.
  FakeClock annClock{Clock::now()};
  ManualTimers annTimers{annClock};
  MemorySecretStore annSecrets;
  std::unique_ptr<SharingPerson> ann;
  QString bobUid;
  std::shared_ptr<Canvas> garden;
  std::shared_ptr<Goal> beds;
  std::shared_ptr<Task> dig;
};

const QString kViewOnlyRefusal = QStringLiteral("View only — ask the owner for edit access.");

TEST_F(SharedWithMeTest, AViewersEditsAreRefusedWithTheReasonAndThePillKeepsItsSize) {
  const ShareHead share = shareGarden();
  ASSERT_FALSE(share.id.isEmpty());
  // Invites Bob by uid as a viewer. Until he accepts it is only a pending invitation, so the next
  // step waits for that to arrive before answering it.
  ASSERT_TRUE(complete(ann->service->addMember(share.id, bobUid, QStringLiteral("viewer"))));
  ASSERT_TRUE(waitFor([&] { return bobShares().pendingProjectInvites().size() == 1; }, 20'000));
  ASSERT_TRUE(complete(bobShares().acceptInvite(share.id)));
  // The goal and the task must both be here, since the refused edits below look them up by id in
  // Bob's model.
  ASSERT_TRUE(waitFor([&] { return bob().taskById(dig->id) && bob().goalById(beds->id); }, 20'000));
  EXPECT_FALSE(bob().canEditShare(share.id));

  // On the canvas: no new goal, no move, and each time the reason.
  ProjectsPage* page = openProjects();
  ASSERT_TRUE(page);
  openGarden(page);
  CanvasScene& scene = *page->scene();
  const qsizetype goals = bob().goals().size();
  // A point on the canvas away from the goal at (40, 40), turned into the scene's own pixels by
  // the page state, so it holds for the current pan and zoom.
  const QPoint empty = page->state()->canvasToLocal(QPointF(600, 400)).toPoint();
  // The click, the double-click and the last release give the order of events in which a real
  // double-click reaches a widget.
  QTest::mouseClick(&scene, Qt::LeftButton, {}, empty);
  QTest::mouseDClick(&scene, Qt::LeftButton, {}, empty);
  QTest::mouseRelease(&scene, Qt::LeftButton, {}, empty);
  EXPECT_EQ(snack(), kViewOnlyRefusal);
  EXPECT_EQ(bob().goals().size(), goals);
  // Emptied because the next refusal has the same text; a message left over from this one would
  // satisfy that check by itself.
  SnackBarMessenger::instance().clear();

  root->paintNow();
  const std::optional<QRectF> goalCard = scene.cardRect(beds->id);
  ASSERT_TRUE(goalCard);
  const QPoint grab = goalCard->center().toPoint();
  QTest::mousePress(&scene, Qt::LeftButton, {}, grab);
  // Moves in two steps, first 40 pixels and then on to (160, 80), so there is one movement to
  // start a drag and another to carry it on.
  QTest::mouseMove(&scene, grab + QPoint(40, 0));
  QTest::mouseMove(&scene, grab + QPoint(160, 80));
  QTest::mouseRelease(&scene, Qt::LeftButton, {}, grab + QPoint(160, 80));
  EXPECT_EQ(snack(), kViewOnlyRefusal);
  // (40, 40) is where Ann's `createGoal` put the goal, so the refused drag left no trace in the
  // model.
  EXPECT_EQ(QPointF(bob().goalById(beds->id)->x, bob().goalById(beds->id)->y), QPointF(40, 40));
  SnackBarMessenger::instance().clear();

  // The pill reads "View only" and keeps its size through a share change.
  SharedCanvasPill* shownPill = nullptr;
  // The pill is assigned first and then asked for its label, so a pill that is shown before the
  // role is known keeps the wait going.
  ASSERT_TRUE(waitFor([&] { return (shownPill = pill(page)) && shownPill->findChild<QLabel*>(QStringLiteral("pillViewOnly")); }));
  const QSize before = shownPill->size();
  EXPECT_GT(before.width(), 100);
  // Ann, Bob and this added uid make the 3 avatars awaited below, although the third has answered
  // nothing yet.
  ASSERT_TRUE(complete(ann->service->addMember(share.id, QStringLiteral("cy-xxxxxxxxxxxxxxxxxxxxx"))));
  ASSERT_TRUE(waitFor([&] { return shownPill->avatarCount() == 3; }, 20'000));
  root->paintNow();
  EXPECT_EQ(shownPill->height(), before.height());
  EXPECT_GT(shownPill->width(), before.width()) << "one more avatar";
  // `QRect::right()` is the last column inside the rectangle, hence the extra 1. With a margin of
  // 10 in a scene 800 wide it would be 789. The pill has grown, so it must have grown to the left.
  EXPECT_EQ(shownPill->geometry().right(), scene.width() - tokens::kSpaceMd - 1) << "still in its corner";
  saveSnapshot(root->grab().toImage(), QStringLiteral("view_only_canvas"));

  // Plan: ticking the shared task and dragging it onto the schedule.
  root->dragManager().setSteppedTime(true);
  while (navigator->depth() > 0) navigator->popPage(navigator->top());
  for (NavDestination* b : root->findChildren<NavDestination*>())
    if (b->text() == QStringLiteral("Plan") && b->isVisible()) QTest::mouseClick(b, Qt::LeftButton);
  root->paintNow();
  TaskCard* card = nullptr;
  ASSERT_TRUE(waitFor([&] {
    card = root->findChild<TaskCard*>(QStringLiteral("taskCard-") + dig->id);
    return card && card->isVisible();
  }));
  QTest::mouseClick(card, Qt::LeftButton, {}, card->checkBoxRect().center());
  EXPECT_EQ(snack(), kViewOnlyRefusal);
  EXPECT_FALSE(bob().taskById(dig->id)->isCompleted);
  SnackBarMessenger::instance().clear();

  ScheduleView* view = nullptr;
  for (ScheduleView* v : root->findChildren<ScheduleView*>())
    if (v->isVisible()) view = v;
  ASSERT_TRUE(view);
  // Rendering the view brings its layout up to date, so the viewport's size used for the drop
  // point is the real one.
  view->grab();
  QWidget* viewport = view->scrollArea()->viewport();
  const QPoint onGrid(viewport->width() / 2, viewport->height() / 2);
  const QPoint press(card->width() / 2, card->height() / 2);
  QTest::mousePress(card, Qt::LeftButton, {}, press);
  // A movement shorter than `startDragDistance()` still counts as a click. Three times that
  // distance is clearly a drag: 30 pixels where the threshold is 10.
  QTest::mouseMove(card, press + QPoint(3 * QApplication::startDragDistance(), 0));
  // The card that was pressed goes on receiving the mouse events, in its own coordinates. The drop
  // point is therefore taken from the viewport to the screen and from there to the card.
  const QPoint over = card->mapFromGlobal(viewport->mapToGlobal(onGrid));
  QTest::mouseMove(card, over);
  // Checked before the release: without a running drag, the missing event below would prove
  // nothing about the refusal.
  ASSERT_TRUE(root->dragManager().dragging());
  QTest::mouseRelease(card, Qt::LeftButton, {}, over);
  QApplication::processEvents();
  EXPECT_EQ(snack(), kViewOnlyRefusal);
  for (const auto& event : bob().eventStore().live()) EXPECT_FALSE(event->taskIds.contains(dig->id));
  SnackBarMessenger::instance().clear();
}

TEST_F(SharedWithMeTest, ABrokenInviteLinkSaysSoAndJoiningOpensTheJoinedProject) {
  // A link whose token is not of the invitations' shape.
  emit root->argumentsReceived({QStringLiteral("lumenfold://i/garbage")});
  auto* dialog = dialogNamed<QDialog>("inviteReceiveDialog");
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(shows(dialog, QStringLiteral("Link unavailable")));
  EXPECT_TRUE(shows(dialog, QStringLiteral(
      "This invite link is no longer available — it may have been reset, or the link is wrong.")));
  click(button(dialog, QStringLiteral("Close")));
  ASSERT_TRUE(waitFor([&] { return !dialog->isVisible(); }));

  // Bob's own project is the one his Projects page shows.
  const auto kitchen = bob().createCanvas(QStringLiteral("Kitchen"));
  ProjectsPage* page = openProjects();
  ASSERT_TRUE(page);
  root->paintNow();
  // The starting state for the last check: the page shows Kitchen, so a later change to Garden can
  // be put down to joining.
  ASSERT_EQ(page->state()->canvasId, kitchen->id);
  const ShareHead share = shareGarden();
  ASSERT_FALSE(share.id.isEmpty());
  const std::optional<QString> link = complete(ann->service->ensureInviteLink(share.id));
  ASSERT_TRUE(link);

  emit root->argumentsReceived({QStringLiteral("lumenfold://i/") + link->section(u'/', -1)});
  dialog = dialogNamed<QDialog>("inviteReceiveDialog");
  ASSERT_TRUE(dialog);
  QAbstractButton* join = nullptr;
  // The dialog opens before it can offer "Join", so the button is polled for and kept from the
  // poll that finds it.
  ASSERT_TRUE(waitFor([&] { return (join = button(dialog, QStringLiteral("Join"))) != nullptr; }, 20'000));
  EXPECT_TRUE(shows(dialog, QStringLiteral("Garden")));
  click(join);
  ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }, 20'000));
  EXPECT_EQ(snack(), QStringLiteral("Joined \"Garden\""));
  EXPECT_EQ(root->router().current().surface, AppSurface::Projects);
  // The router already says Projects, but the page may change its canvas later, so the wait goes
  // by the page's own state.
  ASSERT_TRUE(waitFor([&] {
    root->paintNow();
    return page->state()->canvasId == garden->id;
  }, 20'000)) << "the project just joined, not Kitchen";
  saveSnapshot(root->grab().toImage(), QStringLiteral("joined_project"));
}

}  // namespace
}  // namespace lumenfold::test
