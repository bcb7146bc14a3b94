/*
 * Puts one, two or three signed-in people on one server and checks what each sees when another
 * shares, invites, assigns, announces or leaves. A change is made through a window or a service,
 * `spin` or `until` runs until its answer has arrived, and then dialogs, pills, cards or the model
 * are read. Dialog commands are coroutines: their task is held while the dialog is open and
 * finished with `complete` once it is closed. Views rebuild themselves as data comes in, so rows
 * and labels are usually looked up anew in each poll.
 */
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <tuple>

#include "app/sharing_fixture.h"
#include "models/canvas.h"
#include "models/event.h"
#include "models/goal.h"
#include "pages/projects/canvas_commands.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/projects_page_state.h"
#include "pages/settings/sharing_privacy_section.h"
#include "pages/shell/inbox_button.h"
#include "pg.h"
#include "support/test_support.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_invites.h"
#include "widgets/kit/form_controls.h"
#include "widgets/sharing/goal_assignees.h"
#include "widgets/sharing/manage_share_dialog.h"
#include "widgets/sharing/member_avatar.h"
#include "widgets/sharing/share_views.h"
#include "widgets/sharing/shared_task_views.h"
#include "widgets/tasks/task_card.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// Whether the member's row shows the text; the row is read as found, with
// no turn of the event loop that could drop it.
bool rowShows(QDialog* dialog, const QString& uid, const QString& text);

// Runs a turn of the event loop first, so the row returned is the one shown now. The next turn may
// drop it again, so read it at once. Null while the member has no visible row.
QWidget* memberRow(QDialog* dialog, const QString& uid) {
  SharingScreensTest::turn();
  for (QWidget* row : dialog->findChildren<QWidget*>(QStringLiteral("memberRow"))) {
    if (row->isVisible() && row->property("uid").toString() == uid) return row;
  }
  return nullptr;
}

bool rowShows(QDialog* dialog, const QString& uid, const QString& text) {
  // This call contains the one turn of the event loop here; the labels are read right after it,
  // while the row still exists.
  QWidget* row = memberRow(dialog, uid);
  if (!row) return false;
  for (QLabel* label : row->findChildren<QLabel*>()) {
    if (label->isVisible() && label->text() == text) return true;
  }
  return false;
}

// Follows one share through its whole life: sharing by command, inviting by address, accepting
// from the inbox, a change of role by the owner, and the member's own view of the dialog.
TEST_F(SharingScreensTest, OwnerInvitesByAddressMemberAcceptsAndBecomesViewer) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<SharingPerson*> both{&ann, &bob};
  const auto canvas = ann.app().createCanvas(QStringLiteral("Garden"));

  // The share command asks first, then opens the manage dialog.
  auto sharing = showShareDialog(ann.window.get(), canvas);
  QDialog* confirm = openDialog(QStringLiteral("confirmDialog"));
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(labels(confirm).contains(QStringLiteral("Share “Garden”?")));
  click(button(confirm, QStringLiteral("Share")));
  QDialog* manage = openDialog(QStringLiteral("manageShareDialog"));
  ASSERT_TRUE(manage);
  ASSERT_TRUE(canvas->shareId);
  const QString shareId = *canvas->shareId;
  // The texts come with the share's first rebuild, not always in one turn.
  ASSERT_TRUE(spin([&] {
    // One list serves both comparisons, so the two texts have to be on screen at the same moment.
    const QStringList texts = labels(manage);
    return texts.contains(QStringLiteral("Anyone who opens the invite link joins instantly as an editor.")) &&
           texts.contains(
               QStringLiteral("Use the email they sign in with. They accept or decline on their Projects page."));
  }));
  // Taken as found: a rebuild may replace it a turn later.
  QWidget* ownRow = nullptr;
  ASSERT_TRUE(spin([&] { return (ownRow = memberRow(manage, ann.uid)) != nullptr; }));
  EXPECT_FALSE(ownRow->findChild<QComboBox*>()) << "the owner's own row";

  auto* email = shown<QLineEdit>(manage, QStringLiteral("inviteEmail"));
  ASSERT_TRUE(email);
  QTest::keyClicks(email, QStringLiteral("  Bob@Example.com "));
  click(shown<QPushButton>(manage, QStringLiteral("sendInvite")));
  // Waits for any message and compares it afterwards, so a wrong text is reported as such and not
  // as a wait that ran out.
  ASSERT_TRUE(spin([&] { return !snack().isEmpty(); }));
  EXPECT_EQ(snack(), QStringLiteral("Invitation sent — they'll join as an editor."));
  EXPECT_TRUE(email->text().isEmpty());
  // The row, its "invited" mark and the address may come in different rebuilds, so each is waited
  // for by itself.
  ASSERT_TRUE(spin([&] { return memberRow(manage, bob.uid) != nullptr; }));
  EXPECT_TRUE(spin([&] { return rowShows(manage, bob.uid, QStringLiteral("invited · ")); }));
  ASSERT_TRUE(spin([&] { return rowShows(manage, bob.uid, QStringLiteral("bob@example.com")); }));
  saveSnapshot(manage->grab().toImage(), QStringLiteral("manage_share_owner_light"));
  click(shown<QPushButton>(manage, QStringLiteral("doneButton")));
  // The command waits for its dialog to close, so it can be finished only after "Done" has been
  // pressed.
  complete(std::move(sharing));

  // Bob's inbox shows the dot; he accepts in place.
  InboxButton inboxButton(bob.window.get());
  inboxButton.show();
  ASSERT_TRUE(until([&] { return inboxButton.dotShown(); }, both));
  EXPECT_EQ(inboxButton.toolTip(), QStringLiteral("Inbox (1 new)"));
  click(&inboxButton);
  QDialog* inbox = openDialog(QStringLiteral("inboxDialog"));
  ASSERT_TRUE(inbox);
  EXPECT_FALSE(inboxButton.dotShown()) << "seen on the press";
  EXPECT_EQ(inboxButton.toolTip(), QStringLiteral("Inbox"));
  EXPECT_TRUE(labels(inbox).contains(QStringLiteral("Project invitation: “Garden”")));
  EXPECT_TRUE(labels(inbox).contains(QStringLiteral("Accept to start seeing it, or decline.")));
  saveSnapshot(inbox->grab().toImage(), QStringLiteral("inbox_invitation_light"));
  click(shown<QToolButton>(inbox, QStringLiteral("inboxAccept")));
  ASSERT_TRUE(spin([&] { return labels(inbox).contains(QStringLiteral("You're all caught up.")); }));
  EXPECT_TRUE(inbox->isVisible()) << "the dialog stays open";
  EXPECT_EQ(bob.role(shareId), QStringLiteral("editor"));
  // Accepting leaves the inbox open, so the test has to close it before it goes on to other
  // windows.
  click(shown<QPushButton>(inbox, QStringLiteral("doneButton")));

  // Both pills show both members; neither reads "View only".
  ASSERT_TRUE(until([&] { return ann.service->shareById(shareId)->roleOf(bob.uid) == u"editor"; }, both));
  // Bob's pill is built from the canvas in his own model, which has the same id as Ann's but is
  // another object. It has to be there before `canvasById` is used below.
  ASSERT_TRUE(until([&] { return bob.app().canvasById(canvas->id) != nullptr; }, both));
  // The pills are local variables with a window as parent. Declared after the people, they are
  // destroyed first and leave their window, which therefore does not delete them a second time.
  SharedCanvasPill annPill(*ann.service, canvas, ann.window.get());
  SharedCanvasPill bobPill(*bob.service, bob.app().canvasById(canvas->id), bob.window.get());
  for (SharedCanvasPill* pill : {&annPill, &bobPill}) {
    pill->show();
    EXPECT_EQ(pill->nameText(), QStringLiteral("Garden"));
    EXPECT_EQ(pill->avatarCount(), 2);
    EXPECT_FALSE(pill->viewOnly());
  }

  // Ann makes Bob a viewer from the dialog; Bob's pill turns "View only".
  auto again = showManageShareDialog(ann.window.get(), shareId);
  manage = openDialog(QStringLiteral("manageShareDialog"));
  ASSERT_TRUE(manage);
  QWidget* bobRow = nullptr;
  ASSERT_TRUE(spin([&] { return (bobRow = memberRow(manage, bob.uid)) != nullptr; }));
  auto* choice = bobRow->findChild<QComboBox*>(QStringLiteral("memberRoleChoice"));
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->currentText(), QStringLiteral("editor"));
  // The Down key moves a closed combo box to its next entry. Starting from "editor", one press
  // must land on "viewer".
  choice->setFocus();
  QTest::keyClick(choice, Qt::Key_Down);
  // Read on Bob's side, so the new role has gone from Ann's dialog through the server into his
  // service.
  ASSERT_TRUE(until([&] { return bob.role(shareId) == u"viewer"; }, both));
  ASSERT_TRUE(spin([&] { return shown<QLabel>(&bobPill, QStringLiteral("pillViewOnly")) != nullptr; }));
  EXPECT_TRUE(bobPill.viewOnly());
  EXPECT_FALSE(bob.app().canEditShare(shareId));
  // The pill stands in no layout, so it is fitted by hand to the label it has gained before its
  // picture is taken.
  bobPill.adjustSize();
  saveSnapshot(bobPill.grab().toImage(), QStringLiteral("shared_pill_view_only"));
  manage->reject();
  complete(std::move(again));

  // Bob, a member, sees the roles as text and no invite sections.
  auto memberView = showManageShareDialog(bob.window.get(), shareId);
  QDialog* bobs = openDialog(QStringLiteral("manageShareDialog"));
  ASSERT_TRUE(bobs);
  // Ann's row has to be there first: in a dialog not yet filled, the missing role choice and
  // invite button below would prove nothing.
  ASSERT_TRUE(spin([&] { return memberRow(bobs, ann.uid) != nullptr; }));
  EXPECT_FALSE(shown<QComboBox>(bobs, QStringLiteral("memberRoleChoice")));
  EXPECT_FALSE(shown<QPushButton>(bobs, QStringLiteral("sendInvite")));
  const QStringList texts = labels(bobs);
  EXPECT_TRUE(texts.contains(QStringLiteral("owner")));
  EXPECT_TRUE(texts.contains(QStringLiteral("viewer")));
  bobs->reject();
  complete(std::move(memberView));
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// The running task goes into the caller's variable, because it has to live while the dialog is
// open. Callers close the dialog and then pass the task to `complete`.
QDialog* openManage(SharingPerson& person, const QString& shareId, QCoro::Task<>& task) {
  task = showManageShareDialog(person.window.get(), shareId);
  return SharingScreensTest::openDialog(QStringLiteral("manageShareDialog"));
}

// In a window 400 px wide the manage and inbox dialogs fit it whole.
TEST_F(SharingScreensTest, DialogsFitANarrowWindow) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ann.window->resize(400, 640);
  ann.window->show();
  // The width alone could also pass for a dialog squeezed below what it contains, so the layout's
  // minimum is compared too: contents that need 420 pixels in a dialog of 400 fail the second
  // check.
  const auto fits = [](QDialog* dialog) {
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    EXPECT_LE(dialog->width(), 400);
    EXPECT_LE(dialog->layout()->minimumSize().width(), dialog->width()) << "nothing is cut";
  };
  QCoro::Task<> task;
  QDialog* manage = openManage(ann, share->id, task);
  fits(manage);
  manage->reject();
  complete(std::move(task));

  InboxButton inboxButton(ann.window.get());
  inboxButton.show();
  click(&inboxButton);
  QDialog* inbox = openDialog(QStringLiteral("inboxDialog"));
  fits(inbox);
  inbox->reject();
}

// Takes one open dialog through its answers in turn: an address without an account, an invitation
// by mail and its revocation, the owner's own address, and the invite link before and after a
// reset.
TEST_F(SharingScreensTest, ManageDialogInvitationsLinksAndRefusals) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  const auto canvas = ann.app().createCanvas(QStringLiteral("Choir"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ann.device->syncNow();

  QCoro::Task<> task;
  QDialog* manage = openManage(ann, share->id, task);
  ASSERT_TRUE(manage);
  ASSERT_TRUE(spin([&] { return shown<QLineEdit>(manage, QStringLiteral("inviteEmail")) != nullptr; }));
  auto* email = shown<QLineEdit>(manage, QStringLiteral("inviteEmail"));
  // Types the address, presses Return and waits until the service is idle and has either reported
  // an error or let the field be emptied, the sign of a sent invitation. The wait's own result is
  // not checked; the caller asserts on the outcome it expects.
  const auto send = [&](const QString& address) {
    email->clear();
    QTest::keyClicks(email, address);
    QTest::keyClick(email, Qt::Key_Return);
    spin([&] { return !ann.service->busy() && (ann.service->error() || email->text().isEmpty()); });
    QCoreApplication::processEvents();
  };
  // An empty string means that no error line is shown, or one without text. Each call looks the
  // label up again, as the dialog may have replaced it.
  const auto errorLine = [&]() -> QString {
    auto* line = shown<QLabel>(manage, QStringLiteral("shareError"));
    return line ? line->text() : QString();
  };

  // An address nobody uses turns into the e-mail invitation notice, with
  // no error line; editing the field takes the notice away.
  send(QStringLiteral(" nobody@example.com "));
  ASSERT_TRUE(spin([&] { return shown<QWidget>(manage, QStringLiteral("noAccountNotice")); }));
  EXPECT_TRUE(spin([&] {
    return labels(manage).contains(QStringLiteral(
        "No account uses nobody@example.com yet. Email them an invitation with a join link instead — "
        "it works once they sign up."));
  }));
  EXPECT_TRUE(errorLine().isEmpty());
  // One key is enough to change the address the notice speaks of. The notice goes, and the error
  // line it had stood in for comes forward.
  QTest::keyClick(email, Qt::Key_Backspace);
  EXPECT_FALSE(shown<QWidget>(manage, QStringLiteral("noAccountNotice")));
  EXPECT_TRUE(spin([&] { return errorLine() == QStringLiteral("No account uses that email address."); }));

  // The notice's button mails an invitation, listed until it is revoked.
  send(QStringLiteral("nobody@example.com"));
  ASSERT_TRUE(spin([&] { return shown<QWidget>(manage, QStringLiteral("noAccountNotice")); }));
  click(shown<QPushButton>(manage, QStringLiteral("emailInvitation")));
  ASSERT_TRUE(spin([&] { return shown<QLabel>(manage, QStringLiteral("pendingInviteText")); }));
  // The tip holds the address together with the role the invitation gives.
  EXPECT_EQ(shown<QLabel>(manage, QStringLiteral("pendingInviteText"))->toolTip(),
            QStringLiteral("nobody@example.com · editor"));
  EXPECT_EQ(snack(), QStringLiteral("Invitation emailed — the link joins them as an editor."));
  EXPECT_TRUE(email->text().isEmpty());
  saveSnapshot(manage->grab().toImage(), QStringLiteral("manage_share_pending_light"));
  click(shown<QToolButton>(manage, QStringLiteral("revokeInvite")));
  // The line stays until the revocation has been answered, so its absence is polled for.
  ASSERT_TRUE(spin([&] { return !shown<QLabel>(manage, QStringLiteral("pendingInviteText")); }));

  // One's own address shows the service's refusal and no notice.
  send(QStringLiteral("ANN@example.com"));
  // The capitals in the typed address make no difference: it is still recognised as Ann's own.
  EXPECT_TRUE(spin([&] { return errorLine() == QStringLiteral("That's your own email address."); }));
  EXPECT_FALSE(shown<QWidget>(manage, QStringLiteral("noAccountNotice")));

  // The link: the same twice, a new one after a reset.
  QClipboard* clipboard = QApplication::clipboard();
  // The clipboard belongs to the whole application. It is emptied before each copy, so text found
  // in it afterwards comes from the press just made.
  clipboard->clear();
  SnackBarMessenger::instance().clear();
  click(shown<QPushButton>(manage, QStringLiteral("copyInviteLink")));
  ASSERT_TRUE(spin([&] { return !clipboard->text().isEmpty(); }));
  const QString first = clipboard->text();
  EXPECT_TRUE(first.startsWith(QStringLiteral("https://lumenfold.app/i/")));
  EXPECT_EQ(snack(), QStringLiteral("Invite link copied"));
  clipboard->clear();
  // The button can be disabled while the previous copy is still being dealt with, and `click`
  // asserts that it is enabled.
  ASSERT_TRUE(spin([&] { return shown<QPushButton>(manage, QStringLiteral("copyInviteLink"))->isEnabled(); }));
  click(shown<QPushButton>(manage, QStringLiteral("copyInviteLink")));
  ASSERT_TRUE(spin([&] { return !clipboard->text().isEmpty(); }));
  EXPECT_EQ(clipboard->text(), first);
  click(shown<QToolButton>(manage, QStringLiteral("resetInviteLink")));
  QDialog* confirm = openDialog(QStringLiteral("confirmDialog"));
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(labels(confirm).contains(QStringLiteral("Reset the invite link?")));
  SnackBarMessenger::instance().clear();
  click(button(confirm, QStringLiteral("Reset link")));
  ASSERT_TRUE(spin([&] { return snack() == QStringLiteral("Invite link reset"); }));
  // The old link is still on the clipboard and would end the next wait at once, so that the
  // comparison would meet the old link instead of the new one.
  clipboard->clear();
  click(shown<QPushButton>(manage, QStringLiteral("copyInviteLink")));
  ASSERT_TRUE(spin([&] { return !clipboard->text().isEmpty(); }));
  EXPECT_NE(clipboard->text(), first);
  manage->reject();
  complete(std::move(task));
}

// An event differs from a project in its default role and its wording: the link joins people as
// viewers, and the invitation is answered on the schedule.
TEST_F(SharingScreensTest, AnEventShareReadsAsAViewersShare) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"), Brightness::Dark);
  const auto event = ann.app().addEvent(60, QStringLiteral("Lunch"), DateTime::local(2026, 3, 12, 12));
  const auto share = complete(ann.service->shareEvent(event));
  ASSERT_TRUE(share);
  QCoro::Task<> task;
  QDialog* manage = openManage(ann, share->id, task);
  ASSERT_TRUE(manage);
  // The role choice shows a turn after the address field, and the texts
  // come with the share's first rebuild.
  ASSERT_TRUE(spin([&] {
    return shown<QLineEdit>(manage, QStringLiteral("inviteEmail")) &&
           shown<QToolButton>(manage, QStringLiteral("inviteAsViewer")) &&
           shown<QToolButton>(manage, QStringLiteral("inviteAsEditor"));
  }));
  EXPECT_TRUE(spin([&] {
    const QStringList texts = labels(manage);
    return texts.contains(QStringLiteral("Anyone who opens the invite link joins instantly as a viewer.")) &&
           texts.contains(QStringLiteral(
               "Use the email they sign in with. They accept or decline right on their schedule."));
  }));
  // The two buttons exclude each other, so both are read: "viewer" is chosen beforehand and
  // "editor" is not.
  EXPECT_TRUE(shown<QToolButton>(manage, QStringLiteral("inviteAsViewer"))->isChecked());
  EXPECT_FALSE(shown<QToolButton>(manage, QStringLiteral("inviteAsEditor"))->isChecked());
  saveSnapshot(manage->grab().toImage(), QStringLiteral("manage_share_event_dark"));
  manage->reject();
  complete(std::move(task));
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// Ann owns a shared project with Bob as an accepted editor.
struct SharedProject {
  std::shared_ptr<Canvas> canvas;
  // Empty when sharing failed. The tests assert on it before they use the rest.
  QString shareId;
};

// Goes the whole way from a new project to an accepted editor. It returns a value, so gtest's
// fatal assertions cannot be used and failures are recorded with `EXPECT`. The wait for exactly
// one pending invitation requires that Bob has no other one open; each call answers its own, so
// calls can follow one another.
SharedProject shareWithBob(SharingScreensTest& test, SharingPerson& ann, SharingPerson& bob,
                           const QString& name) {
  SharedProject out;
  out.canvas = ann.app().createCanvas(name);
  const auto share = complete(ann.service->shareCanvas(out.canvas));
  if (!share) return out;
  out.shareId = share->id;
  EXPECT_TRUE(complete(ann.service->addMemberByEmail(share->id, QStringLiteral("bob@example.com"))));
  EXPECT_TRUE(test.until([&] { return bob.service->pendingInvites().size() == 1; }, {&ann, &bob}));
  EXPECT_TRUE(complete(bob.service->acceptInvite(share->id)));
  // Waits for Ann's side to see the accepted role, since the tests go on to work from her service.
  EXPECT_TRUE(test.until([&] { return ann.service->shareById(share->id)->roleOf(bob.uid) == u"editor"; },
                         {&ann, &bob}));
  return out;
}

// Menus are top-level windows, so they are searched for there and not under a person's window.
// Null while none is open, which makes the call fit for polling.
QMenu* shownMenu() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) return menu;
  }
  return nullptr;
}

// The projects page's "Delete" on a shared project: its owner deletes the
// share for everyone, a member leaves it; both ask first.
TEST_F(SharingScreensTest, DeletingASharedProjectDeletesItForEveryoneOrLeavesIt) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const std::vector<SharingPerson*> both{&ann, &bob};
  const SharedProject choir = shareWithBob(*this, ann, bob, QStringLiteral("Choir"));
  const SharedProject orchard = shareWithBob(*this, ann, bob, QStringLiteral("Orchard"));
  ASSERT_FALSE(choir.shareId.isEmpty());
  ASSERT_FALSE(orchard.shareId.isEmpty());
  // `deleteCanvas` below gets the canvas from the acting person's own model, so Bob must have
  // received both projects before the first case starts.
  ASSERT_TRUE(until([&] {
    return bob.app().canvasById(choir.canvas->id) && bob.app().canvasById(orchard.canvas->id);
  }, both));

  // Each case uses a project of its own, so Bob's leaving one does not disturb Ann's deletion of
  // the other.
  struct Case {
    const char* what;
    SharingPerson* person;
    SharedProject project;
    QString title;
    QString message;
    QString confirm;
  };
  const Case cases[] = {
      {"a member leaves", &bob, choir, QStringLiteral("Leave \"Choir\"?"),
       QStringLiteral("You'll lose access to this shared project — it stays with its owner. You "
                      "can be invited again later."),
       QStringLiteral("Leave")},
      {"the owner deletes for everyone", &ann, orchard,
       QStringLiteral("Delete \"Orchard\" for everyone?"),
       QStringLiteral("This deletes the shared project and all of its goals for every member."),
       QStringLiteral("Delete")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SharingPerson& person = *c.person;
    const QString canvasId = c.project.canvas->id;
    // A page state opened on the very project to be deleted, so that the check after the loop can
    // tell whether the command moves the page away from it.
    ProjectsPageState state(canvasId);
    CanvasCommands commands(person.window.get(), person.app(), state);
    // Cancel first: nothing changes.
    for (const QString& answer : {QStringLiteral("Cancel"), c.confirm}) {
      // The canvas is looked up by id for each answer, in this person's model: for Bob that is his
      // copy, not the object of Ann's kept in `c.project`.
      QCoro::Task<> deleting = commands.deleteCanvas(person.app().canvasById(canvasId));
      QDialog* confirm = openDialog(QStringLiteral("confirmDialog"));
      ASSERT_TRUE(confirm);
      const QStringList texts = labels(confirm);
      EXPECT_TRUE(texts.contains(c.title)) << texts.join(" | ").toStdString();
      EXPECT_TRUE(texts.contains(c.message));
      click(button(confirm, answer));
      // The command ends after the answer has been clicked; what follows reads a finished deletion
      // or a finished refusal.
      complete(std::move(deleting));
      // After "Cancel" the page, the person's planner and the share must be as before. The share
      // is asked of Ann's service in both cases, as she owns both projects.
      if (answer == QStringLiteral("Cancel")) {
        EXPECT_EQ(state.canvasId, canvasId);
        EXPECT_TRUE(person.app().canvasById(canvasId));
        EXPECT_TRUE(ann.service->shareById(c.project.shareId));
      }
    }
    EXPECT_FALSE(state.canvasId) << "the page shows another canvas";
    // Bob is the member in both cases: in the first he has left the project himself, in the second
    // its owner has deleted it under him.
    EXPECT_TRUE(until([&] { return !bob.app().canvasById(canvasId); }, both))
        << "gone from the member's planner";
    EXPECT_EQ(snack(), QString()) << "no failure to tell";
  }
  // Bob left the choir, which Ann keeps; the orchard is gone for both.
  EXPECT_TRUE(until([&] {
    const auto share = ann.service->shareById(choir.shareId);
    return share && !share->roleOf(bob.uid) && !ann.service->shareById(orchard.shareId);
  }, both));
  // Bob's leaving must not reach Ann's own project: it stays in her planner, while the orchard she
  // deleted has to go.
  EXPECT_TRUE(ann.app().canvasById(choir.canvas->id));
  EXPECT_TRUE(until([&] { return !ann.app().canvasById(orchard.canvas->id); }, both));
}

// Starts from a mixed selection, with Bob on one goal of three, and follows the counts in the undo
// labels: they show which goals a pick changes and that it makes a single step.
TEST_F(SharingScreensTest, AssigningGoalsIsOneUndoStep) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const SharedProject project = shareWithBob(*this, ann, bob, QStringLiteral("House"));
  ASSERT_FALSE(project.shareId.isEmpty());
  ann.app().undo().enable();
  std::vector<std::shared_ptr<Goal>> goals;
  for (int i = 0; i < 3; ++i) goals.push_back(ann.app().createGoal(project.canvas->id, 200.0 * i, 0));
  // A link to the first goal counts as that goal.
  const auto other = ann.app().createCanvas(QStringLiteral("Elsewhere"));
  Q_UNUSED(other);
  // Bob gets the first goal beforehand, so the selection below is neither wholly his nor wholly
  // without him.
  ann.app().toggleGoalAssignee(goals[0], bob.uid);
  ASSERT_TRUE(goals[0]->assigneeUids.contains(bob.uid));

  std::vector<AssigneeChoice> choices = assigneeChoices(ann.app(), *ann.service, goals);
  ASSERT_EQ(choices.size(), 2u) << "the owner and Bob";
  // Worked out anew on each call, because a choice is a copy of the state at that moment. An empty
  // choice means that Bob is not offered at all, and the checks of its three goals then fail.
  const auto bobsChoice = [&]() -> AssigneeChoice {
    for (const AssigneeChoice& c : assigneeChoices(ann.app(), *ann.service, goals))
      if (c.uid == bob.uid) return c;
    return {};
  };
  // With one goal of three Bob is not ticked; further down, with all three, he is. The choice
  // still covers all three goals.
  EXPECT_FALSE(bobsChoice().ticked);
  EXPECT_EQ(bobsChoice().goals.size(), 3u);

  // Picking Bob assigns the two others in one step.
  auto menuTask = showAssignGoalMenu(ann.window.get(), ann.app(), ann.service.get(), goals, QPoint(40, 40));
  ASSERT_TRUE(spin([] { return shownMenu() != nullptr; }));
  QMenu* menu = shownMenu();
  QAction* row = nullptr;
  // Bob has set no display name, so his entry in the menu reads as his address.
  for (QAction* action : menu->actions())
    if (action->text() == QStringLiteral("bob@example.com")) row = action;
  ASSERT_TRUE(row);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(row).center());
  // The last goal was not Bob's before, so finding him there shows that the pick has been carried
  // out.
  ASSERT_TRUE(spin([&] { return goals[2]->assigneeUids.contains(bob.uid); }));
  // The first goal had Bob already and is not counted: 3 selected less 1 gives 2.
  EXPECT_EQ(ann.app().undo().undoLabel(), QStringLiteral("Assign 2 goals"));
  EXPECT_TRUE(bobsChoice().ticked);

  // Ticked, the pick takes all three away in one step.
  ann.app().setGoalsAssignee(bobsChoice().goals, bob.uid, false);
  // Now all three goals had him, so the label counts 3.
  EXPECT_EQ(ann.app().undo().undoLabel(), QStringLiteral("Unassign 3 goals"));
  for (const auto& goal : goals) EXPECT_FALSE(goal->assigneeUids.contains(bob.uid));
  // A single undo has to bring Bob back to all three goals; were they separate steps, only one
  // goal would have him again.
  ann.app().undo().undo();
  for (const auto& goal : goals) EXPECT_TRUE(goal->assigneeUids.contains(bob.uid));

  // The stack shows members only; a personal goal offers nobody.
  GoalAssigneeStack stack(*ann.service, goals[0], ann.window.get());
  EXPECT_EQ(stack.shownUids(), QStringList{bob.uid});
  // This goal lies on the canvas that was never shared, so there are no members to choose from.
  const auto personal = ann.app().createGoal(other->id, 0, 0);
  EXPECT_TRUE(assigneeChoices(ann.app(), *ann.service, {personal}).empty());
  ASSERT_TRUE(complete(ann.service->removeMember(project.shareId, bob.uid)));
  // It is the same stack as before, built while Bob was a member. It has to follow the change of
  // members by itself and hide once nobody is left to show.
  EXPECT_TRUE(stack.shownUids().isEmpty());
  EXPECT_FALSE(stack.isVisible());
}

// Checks how people appear on task cards and on the canvas, and that in both places the share's
// members limit who is shown.
TEST_F(SharingScreensTest, CardsOfSharedTasksAndAssignedGoalsShowTheirPeople) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  const SharedProject project = shareWithBob(*this, ann, bob, QStringLiteral("House"));
  ASSERT_FALSE(project.shareId.isEmpty());
  // The cards below are given only a task, so the model is provided on the window that contains
  // them.
  AppScope::provide(ann.window.get(), &ann.app());

  // Task cards: only the shared one carries the badge, at its name row's end.
  const QString name = QStringLiteral("Paint the fence around the garden");
  // Both tasks have the same name, so the two cards differ only in the sharing of one of them.
  const auto shared = ann.app().addTask(name);
  const auto personal = ann.app().addTask(name);
  ASSERT_TRUE(complete(ann.service->shareTask(shared)));
  auto* list = new QWidget(ann.window.get());
  auto* column = new QVBoxLayout(list);
  auto* sharedCard = new TaskCard({.task = shared});
  auto* personalCard = new TaskCard({.task = personal});
  column->addWidget(sharedCard);
  column->addWidget(personalCard);
  column->addStretch();
  // The long name in a column 300 wide leaves the badge little room, which is the case the two
  // geometry checks below are about.
  list->setGeometry(0, 0, 300, 320);
  list->show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(personalCard->findChild<SharedTaskBadge*>());
  auto* badge = sharedCard->findChild<SharedTaskBadge*>();
  ASSERT_TRUE(badge);
  EXPECT_TRUE(badge->isVisible());
  EXPECT_TRUE(badge->shownUids().isEmpty());
  EXPECT_EQ(badge->findChild<QLabel*>(QStringLiteral("sharedTaskMark"))->toolTip(),
            QStringLiteral("Shared task — unclaimed (assign or schedule it to claim it)"));
  EXPECT_LE(badge->geometry().right(), sharedCard->width());
  EXPECT_LT(badge->geometry().top(), sharedCard->checkBoxRect().bottom()) << "on the name row";
  saveSnapshot(list->grab().toImage(), QStringLiteral("shared_task_card_unclaimed"));

  // A claimer who is no member is not shown.
  shared->claimedBy = {ann.uid, QStringLiteral("someone-who-left")};
  // Writing `claimedBy` straight into the object tells no one. `touch` announces the change, and
  // the badge can then read the claimers again.
  ann.app().touch({shared});
  // Two uids were written, but the second belongs to no member, so only Ann's is left.
  ASSERT_TRUE(spin([&] { return badge->shownUids() == QStringList{ann.uid}; }));
  EXPECT_EQ(shown<QLabel>(badge, QStringLiteral("sharedTaskMark"))->toolTip(), QStringLiteral("Shared task"));
  saveSnapshot(list->grab().toImage(), QStringLiteral("shared_task_card_claimed"));

  // The canvas: an assigned goal's card shows its assignee, with its tip.
  const auto goal = ann.app().createGoal(project.canvas->id, 0, 0);
  ann.app().renameGoal(goal, QStringLiteral("Fix the roof before winter comes"));
  ann.app().toggleGoalAssignee(goal, bob.uid);
  ProjectsPageState state(project.canvas->id);
  auto* scene = new CanvasScene(ann.app(), state, ann.window.get());
  scene->setGeometry(0, 0, 520, 360);
  scene->show();
  scene->rebuild();
  QCoreApplication::processEvents();
  const std::optional<QRectF> box = scene->cardRect(goal->id);
  ASSERT_TRUE(box);
  GoalAssigneeFaces faces(*ann.service);
  // The layout is worked out here once more from the scene's height for this goal and the same
  // faces, to learn where on the card the assignee lies.
  const GoalCardLayout card =
      layOutGoalCard(ann.app(), ann.themes->theme(), goal, scene->heightOf(goal->id), {}, faces.runFor(*goal));
  ASSERT_EQ(card.assignees.size(), 1u);
  // The box is measured inside the unscaled card, so its centre is multiplied by the zoom before
  // the card's corner is added. With the card at (100, 50), a centre of (200, 30) and a zoom of
  // 0.5, the pointer is at (200, 65).
  const QPoint at = (box->topLeft() + card.assigneeBox.center() * state.zoom).toPoint();
  // Sends the tool tip request directly, so the test does not depend on the hover delay.
  QHelpEvent help(QEvent::ToolTip, at, scene->mapToGlobal(at));
  QCoreApplication::sendEvent(scene, &help);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Assigned goal"));
  QToolTip::hideText();
  saveSnapshot(scene->grab().toImage(), QStringLiteral("goal_card_assignee"));

  // The card's menu leads to the members: Ann takes the goal too.
  const auto pick = [](QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
      if (action->text() != text) continue;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return true;
    }
    return false;
  };
  QTest::mouseClick(scene, Qt::RightButton, {}, box->center().toPoint());
  ASSERT_TRUE(spin([] { return shownMenu() != nullptr; }));
  ASSERT_TRUE(pick(shownMenu(), QStringLiteral("Assign to…")));
  // While the first menu is still the one showing, it has no entry with her short id and the pick
  // fails, so polling bridges the change to the second menu. The click happens once, as success
  // ends the wait.
  ASSERT_TRUE(spin([&] {
    QMenu* members = shownMenu();
    // Her own profile was never written: she goes by the short id.
    return members && pick(members, ann.uid.left(6));
  }));
  ASSERT_TRUE(spin([&] { return goal->assigneeUids.contains(ann.uid); }));
  // Bob was assigned above and Ann has just joined him, which makes two faces.
  EXPECT_EQ(faces.runFor(*goal).faces.size(), 2u);

  // Five assignees of a share not known here: three faces and "+2".
  const auto unknown = ann.app().createGoal(project.canvas->id, 300, 0);
  // Ann's service knows no share of this id and so no member list to compare with; the five uids
  // are counted as they stand.
  unknown->shareId = QStringLiteral("not-here");
  unknown->assigneeUids = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                           QStringLiteral("e")};
  // Three faces are drawn at most here, and the rest becomes a number: 5 − 3 = 2.
  const AvatarRun five = faces.runFor(*unknown);
  EXPECT_EQ(five.faces.size(), 3u);
  EXPECT_EQ(five.more, 2);

  // Bob leaves: his face goes from the card, Ann's stays.
  ASSERT_TRUE(complete(ann.service->removeMember(project.shareId, bob.uid)));
  // The same rule is asked twice, once through the list of shown assignees and once through the
  // card's layout, so the two cannot drift apart unnoticed.
  EXPECT_EQ(shownAssignees(*ann.service, *goal), QStringList{ann.uid});
  EXPECT_EQ(layOutGoalCard(ann.app(), ann.themes->theme(), goal, scene->heightOf(goal->id), {},
                           faces.runFor(*goal))
                .assignees.size(),
            1u);
}

TEST_F(SharingScreensTest, AnEventInvitationPreviewedAndAcceptedLandsAtTheLocalTime) {
  // Declared before the people, so the time zone stays in force until both are gone.
  ScopedTimeZone berlin("Europe/Berlin");
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  // The arguments are the length in minutes, the title and the start. In June Berlin is two hours
  // ahead of UTC, so 07:00 UTC is 09:00 there, the hour expected in the invitation, the preview
  // and Bob's schedule.
  const auto event = ann.app().addEvent(45, QStringLiteral("Standup"), DateTime::utc(2026, 6, 12, 7));
  // Set before the share is made, so the place travels with the event and can be read in the
  // preview.
  event->location = QStringLiteral("Room 4");
  const auto share = complete(ann.service->shareEvent(event));
  ASSERT_TRUE(share);
  ASSERT_TRUE(complete(ann.service->addMemberByEmail(share->id, QStringLiteral("bob@example.com"))));
  ASSERT_TRUE(until([&] { return bob.service->pendingEventInvites().size() == 1; }, {&ann, &bob}));

  auto* invites = EventInvites::maybeOf(bob.window.get());
  ASSERT_TRUE(invites);
  const QList<EventInvite> pending = invites->pendingEventInvites();
  ASSERT_EQ(pending.size(), 1);
  // The slot is optional, so it is asserted before its start and length are read.
  ASSERT_TRUE(pending[0].slot);
  EXPECT_EQ(pending[0].slot->start, DateTime::local(2026, 6, 12, 9));
  EXPECT_EQ(pending[0].slot->minutes, 45);

  auto previewing = invites->showSharedEventPreview(bob.window.get(), share->id);
  QDialog* preview = openDialog(QStringLiteral("sharedEventPreview"));
  ASSERT_TRUE(preview);
  const DateTime nine = DateTime::local(2026, 6, 12, 9);
  // The expected line is put together with the program's own format functions: what is tested is
  // the day and the range from 9:00 to 9:45, not the way dates are written.
  EXPECT_TRUE(labels(preview).contains(fmtFullDate(nine) + QStringLiteral(" · ") +
                                       fmtTimeRange(nine, DateTime::local(2026, 6, 12, 9, 45))));
  EXPECT_TRUE(labels(preview).contains(QStringLiteral("Room 4")));
  // The owner's label may come after the event's own data, so it is polled for.
  ASSERT_TRUE(spin([&] { return labels(preview).contains(QStringLiteral("Invited by ann@example.com")); }));
  saveSnapshot(preview->grab().toImage(), QStringLiteral("event_invite_preview_light"));
  click(shown<QPushButton>(preview, QStringLiteral("acceptInvite")));
  complete(std::move(previewing));
  EXPECT_FALSE(preview->isVisible()) << "closed before the answer";
  // The preview closes before the server has answered; the event's arrival in Bob's store is what
  // shows that the invitation was accepted.
  ASSERT_TRUE(until([&] { return bob.app().eventStore().byId(event->id) != nullptr; }, {&ann, &bob}));
  EXPECT_EQ(bob.role(share->id), QStringLiteral("viewer"));
  // Compared in local time, whichever zone the stored start is expressed in.
  EXPECT_EQ(bob.app().eventStore().byId(event->id)->start.toLocal(), nine);
  EXPECT_TRUE(invites->pendingEventInvites().isEmpty());
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// What the server's operator does: an announcement written straight into
// the database.
void announce(ServerHarness& server, const QString& id, const std::string& fields, int second) {
  server::PgConnection db(server.conninfo());
  // `fields` is the inside of a JSON object without its braces; the comma is added only when there
  // is something before it. `second` is added to a fixed time, so a larger number means a newer
  // announcement: 3 gives 1780000003.
  const std::string data = "{" + fields + (fields.empty() ? "" : ",") +
                           R"("createdAt":{"$timestamp":{"seconds":)" + std::to_string(1'780'000'000 + second) +
                           R"(,"nanoseconds":0}}})";
  // The row takes its `seq` from the database sequence `doc_seq`, so inserted rows get rising
  // numbers.
  db.exec(("INSERT INTO docs_broadcasts (parent, id, data, seq, committed_at) VALUES ('broadcasts', '" +
           id.toStdString() + "', '" + data + "'::jsonb, nextval('doc_seq'), now())")
              .c_str());
}

// Fills the inbox from three sources, a task invitation, an event invitation and announcements,
// and follows the unread count as invitations are declined, the inbox is opened and a new
// announcement arrives.
TEST_F(SharingScreensTest, InboxAnnouncementsInvitationsAndWhatWasSeen) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"), Brightness::Dark);
  // The ids are padded to two digits, so 5 gives "m05", and they rise with the time: m24 is the
  // newest. That one has a body but no title, which tests the title the inbox puts in its place.
  for (int i = 0; i < 25; ++i) {
    announce(*server, QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')),
             i == 24 ? R"("body":"Read me")" : R"("title":"Note )" + std::to_string(i) + R"(")", i);
  }
  {
    // Without "createdAt" it is never listed.
    server::PgConnection db(server->conninfo());
    db.exec("INSERT INTO docs_broadcasts (parent, id, data, seq, committed_at) VALUES "
            "('broadcasts', 'undated', '{\"title\":\"Old\"}'::jsonb, nextval('doc_seq'), now())");
  }
  // Clients only read them.
  EXPECT_THROW(complete(bob.device->scripted.commit(
                   {DocumentWrite{QStringLiteral("broadcasts"), QStringLiteral("mine"), Json{{"title", "x"}}}})),
               std::exception);

  const auto task = ann.app().addTask(QStringLiteral("Paint the fence"));
  const auto taskShare = complete(ann.service->shareTask(task));
  ASSERT_TRUE(taskShare);
  ASSERT_TRUE(complete(ann.service->addMemberByEmail(taskShare->id, QStringLiteral("bob@example.com"))));
  const auto event = ann.app().addEvent(30, QStringLiteral("Call"), DateTime::utc(2026, 3, 20, 9));
  const auto eventShare = complete(ann.service->shareEvent(event));
  ASSERT_TRUE(eventShare);
  ASSERT_TRUE(complete(ann.service->addMemberByEmail(eventShare->id, QStringLiteral("bob@example.com"))));
  // One task and one event invitation are expected; both have to be here before the list below is
  // counted.
  ASSERT_TRUE(until([&] { return bob.service->pendingInvites().size() == 2; }, {&ann, &bob}));
  // The announcements were written after Bob's inbox had started, so they are read now by an
  // explicit refresh.
  complete(bob.inbox->refreshMessages());
  {
    // Only the newest twenty are read.
    CostMeter meter;
    // A gateway with a meter of its own, so the count covers this one fetch: 20 documents read,
    // although 25 dated announcements are stored.
    CloudBroadcastGateway newest(meter, bob.device->scripted);
    const std::vector<BroadcastMessage> read = complete(newest.fetch());
    EXPECT_EQ(meter.runReads(), 20);
    ASSERT_EQ(read.size(), 20u);
    EXPECT_EQ(read.front().id, QStringLiteral("m24"));
  }

  const std::vector<InboxItem> items = bob.inbox->items();
  ASSERT_EQ(items.size(), 22u) << "two invitations, then the 20 newest announcements";
  EXPECT_EQ(items[0].kind, InboxItemKind::shareInvite);
  EXPECT_EQ(items[1].kind, InboxItemKind::shareInvite);
  // The titles are gathered into one list because the test does not depend on which of the two
  // invitations comes first.
  QStringList titles;
  for (const InboxItem& item : items) titles << item.title;
  EXPECT_TRUE(titles.contains(QStringLiteral("Task invitation: “Paint the fence”")));
  EXPECT_TRUE(titles.contains(QStringLiteral("Event invitation: “Call”")));
  // The two invitations fill places 0 and 1, so the newest announcement is at 2. Without a title
  // of its own it is headed "Announcement", with its body below.
  EXPECT_EQ(items[2].id, QStringLiteral("msg:m24"));
  EXPECT_EQ(items[2].title, QStringLiteral("Announcement"));
  EXPECT_EQ(items[2].subtitle, QStringLiteral("Read me"));
  EXPECT_EQ(items[3].title, QStringLiteral("Note 23"));
  EXPECT_FALSE(items[3].subtitle);
  // Twenty announcements from m24 downwards end at m05, as 24 − 19 = 5; m00 to m04 are left out.
  EXPECT_EQ(items.back().id, QStringLiteral("msg:m05"));
  EXPECT_EQ(bob.inbox->unreadCount(), 22);

  // The task invitation waits above the task list; its preview answers.
  TaskInviteList list(bob.window.get());
  list.show();
  // The card is added after the list is shown, so it is waited for before its owner line is read.
  ASSERT_TRUE(spin([&] { return list.findChild<TaskInviteCard*>() != nullptr; }));
  auto* card = list.findChild<TaskInviteCard*>();
  ASSERT_TRUE(spin([&] {
    return shown<QLabel>(card, QStringLiteral("taskInviteOwner"))->text() ==
           QStringLiteral("Task shared by ann@example.com");
  }));
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, card->height() / 2));
  QDialog* preview = openDialog(QStringLiteral("sharedTaskPreview"));
  ASSERT_TRUE(preview);
  ASSERT_TRUE(shown<QLabel>(preview, QStringLiteral("previewDetails")));
  EXPECT_EQ(shown<QLabel>(preview, QStringLiteral("previewDetails"))->text(),
            QStringLiteral("Estimated: ") + QString::number(task->estimatedMinutes) + QStringLiteral("m"))
      << "no due date";
  click(shown<QPushButton>(preview, QStringLiteral("declineInvite")));
  // Declining leaves the event invitation untouched; only the task invitations are asked for here.
  ASSERT_TRUE(spin([&] { return bob.service->pendingTaskInvites().empty(); }));
  ASSERT_TRUE(spin([&] { return list.isHidden(); })) << "no invitation, no space";

  // Pressing marks all seen and writes the ids, invitations first.
  InboxButton inboxButton(bob.window.get());
  inboxButton.show();
  click(&inboxButton);
  QDialog* dialog = openDialog(QStringLiteral("inboxDialog"));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(bob.inbox->unreadCount(), 0);
  // The seen ids are stored under a key made from Bob's uid. They are read back from his settings,
  // so the check covers what was written and not just the count in memory.
  const std::optional<QString> stored = complete(bob.app().getSetting(InboxService::seenKey(bob.uid)));
  ASSERT_TRUE(stored);
  const Json seen = Json::parse(stored->toStdString());
  // The declined task invitation has dropped out of the 22 items, which leaves one invitation and
  // 20 announcements.
  ASSERT_EQ(seen.size(), 21u);
  EXPECT_EQ(seen[0], "invite:" + eventShare->id.toStdString()) << "invitations first";
  EXPECT_EQ(seen[1], "msg:m24");
  saveSnapshot(dialog->grab().toImage(), QStringLiteral("inbox_announcements_dark"));

  // An event invitation opens the planner on its day.
  QWidget* eventTile = nullptr;
  // A tile carries its item's id as a property. An invitation's id is "invite:" followed by the
  // share id, so the tile is found without relying on its text or place.
  for (QWidget* tile : dialog->findChildren<QWidget*>(QStringLiteral("inboxTile")))
    if (tile->property("itemId").toString() == QStringLiteral("invite:") + eventShare->id) eventTile = tile;
  ASSERT_TRUE(eventTile);
  QTest::mouseClick(eventTile, Qt::LeftButton, {}, QPoint(40, eventTile->height() / 2));
  ASSERT_TRUE(spin([&] { return !dialog->isVisible(); }));
  // This is the router published on Bob's window, through which the tile has switched the surface.
  EXPECT_EQ(bob.router.current().surface, AppSurface::Plan);

  // A new announcement counts as unread until the next press.
  announce(*server, QStringLiteral("m99"), R"("title":"Fresh")", 99);
  complete(bob.inbox->refreshMessages());
  // The announcements seen before are in the refreshed list too, but their ids are stored as seen,
  // so only m99 counts.
  EXPECT_EQ(bob.inbox->unreadCount(), 1);
  EXPECT_TRUE(inboxButton.dotShown());
}

TEST_F(SharingScreensTest, DecliningOnTheInvitationPanel) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"), Brightness::Dark);
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"), Brightness::Dark);
  const auto canvas = ann.app().createCanvas(QStringLiteral("Orchard"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ASSERT_TRUE(complete(ann.service->addMemberByEmail(share->id, QStringLiteral("bob@example.com"))));
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, {&ann, &bob}));
  // Three states: empty until the panel reports, then true or false. The test can thus tell a
  // refusal from an answer that has not come.
  std::optional<bool> answered;
  auto* panel = new InvitationPanel(*bob.service->pendingProjectInvites().front(), *bob.service,
                                    [&](bool accepted) { answered = accepted; }, bob.window.get());
  panel->resize(bob.window->size());
  panel->show();
  // The project's name is there as soon as the panel is shown, while the owner's address has to be
  // waited for.
  EXPECT_EQ(shown<QLabel>(panel, QStringLiteral("invitationName"))->text(), QStringLiteral("Orchard"));
  ASSERT_TRUE(spin([&] {
    return shown<QLabel>(panel, QStringLiteral("invitationOwner"))->text() ==
           QStringLiteral("Shared by ann@example.com");
  }));
  saveSnapshot(panel->grab().toImage(), QStringLiteral("invitation_panel_dark"));
  click(panel->declineButton());
  ASSERT_TRUE(spin([&] { return answered.has_value(); }));
  EXPECT_FALSE(*answered);
  EXPECT_TRUE(bob.service->pendingProjectInvites().empty());
  // The refusal has to reach Ann as well: her share must no longer give Bob a role.
  ASSERT_TRUE(until([&] { return !ann.service->shareById(share->id)->roleOf(bob.uid); }, {&ann, &bob}));
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// One ordinary photo passes unchanged in size; the other inputs must be refused with an empty
// result, whether too large, not a picture or empty.
TEST(ProfilePhotoTest, OtherMembersPhotosAreBoundedBeforeDecoding) {
  QImage small(300, 200, QImage::Format_RGB32);
  small.fill(Qt::darkGreen);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(small.save(&buffer, "JPEG", 85));
  const std::optional<QImage> decoded = decodeProfilePhoto(jpeg);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->size(), QSize(300, 200));

  // A header that claims a huge picture is refused from its size alone.
  const QByteArray huge = QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, '\x7f');
  // The header claims 100000 × 100000 pixels at three bytes each, about 30 GB, with only 64 bytes
  // behind it. It has to be turned away before memory for the picture is asked for.
  EXPECT_FALSE(decodeProfilePhoto(huge));
  // One byte above the limit, the smallest size that must be refused for its length.
  EXPECT_FALSE(decodeProfilePhoto(QByteArray(int(kMaxPhotoBytes) + 1, '\0')));
  EXPECT_FALSE(decodeProfilePhoto(QByteArray("not a picture")));
  EXPECT_FALSE(decodeProfilePhoto(QByteArray()));
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// Works through one settings section against the server: the policy, the mail switch and the
// friends list, then a change of theme. Each save may rebuild the controls, so nearly all of them
// are looked up by name at each use.
TEST_F(SharingScreensTest, SharingPrivacyPolicyMailSwitchAndFriends) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"));
  auto* section = new SharingPrivacySection(*ann.profile, ann.window.get());
  section->resize(480, 420);
  section->show();
  const auto segment = [&](const char* name) { return shown<QToolButton>(section, QString::fromLatin1(name)); };
  const auto errorText = [&]() -> QString {
    auto* line = shown<QLabel>(section, QStringLiteral("privacyError"));
    return line ? line->text() : QString();
  };
  // A fresh account: everyone, the switch on, no friends.
  ASSERT_TRUE(segment("policyEveryone"));
  EXPECT_TRUE(segment("policyEveryone")->isChecked());
  EXPECT_TRUE(shown<ToggleSwitch>(section, QStringLiteral("emailInvitesSwitch"))->isChecked());
  EXPECT_FALSE(shown<QWidget>(section, QStringLiteral("friendChips")));
  saveSnapshot(section->grab().toImage(), QStringLiteral("sharing_privacy_light"));

  click(segment("policyFriends"));
  ASSERT_TRUE(spin([&] {
    auto* note = shown<QLabel>(section, QStringLiteral("policyNote"));
    return note && note->text() == QStringLiteral("Only accounts on your friends list can share projects with you.");
  }));
  EXPECT_EQ(ann.profile->invitePolicy(), QStringLiteral("friends"));
  // Clicked once it is there and enabled: each save rebuilds the block.
  ASSERT_TRUE(spin([&] {
    auto* mail = shown<ToggleSwitch>(section, QStringLiteral("emailInvitesSwitch"));
    // Look-up, check and click happen in one poll with no turn of the event loop between them, so
    // the switch cannot be replaced in the meantime. Returning true right after the click keeps it
    // to a single one, as a second would switch back.
    if (ann.profile->saving() || !mail || !mail->isEnabled()) return false;
    QTest::mouseClick(mail, Qt::LeftButton);
    return true;
  }));
  ASSERT_TRUE(spin([&] { return !ann.profile->emailInvites(); }));

  // The save started by the switch has to be over before addresses are typed into the friend
  // field.
  ASSERT_TRUE(spin([&] { return !ann.profile->saving(); }));
  QLineEdit* field = section->friendField();
  struct Case {
    QString typed;
    QString error;
  };
  // Two refusals with different reasons. Each leaves the typed address in the field, so the loop
  // clears it before the next case.
  for (const Case& c : std::vector<Case>{
           {QStringLiteral("ann@example.com"), QStringLiteral("That's your own email address.")},
           {QStringLiteral("nobody@example.com"), QStringLiteral("No account uses that email address.")}}) {
    field->clear();
    QTest::keyClicks(field, c.typed);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spin([&] { return errorText() == c.error; })) << c.typed.toStdString();
    EXPECT_EQ(field->text(), c.typed) << "kept to correct";
  }
  field->clear();
  QTest::keyClicks(field, QStringLiteral(" Bob@Example.com "));
  // "Add" is pressed by mouse here, and only once no save is running.
  ASSERT_TRUE(spin([&] { return !ann.profile->saving(); }));
  click(shown<QPushButton>(section, QStringLiteral("addFriend")));
  ASSERT_TRUE(spin([&] { return ann.profile->friendUids() == QStringList{bob.uid}; }));
  // The list and the field may change in different turns, so each has its own wait.
  ASSERT_TRUE(spin([&] { return field->text().isEmpty(); }));
  // A friend without a display name goes by the address.
  ASSERT_TRUE(spin([&] {
    auto* label = shown<QLabel>(section, QStringLiteral("friendLabel"));
    return label && label->text() == QStringLiteral("bob@example.com");
  }));
  saveSnapshot(section->grab().toImage(), QStringLiteral("sharing_privacy_friends_light"));
  // The page's column in a 400-pixel window.
  section->resize(352, 420);
  saveSnapshot(section->grab().toImage(), QStringLiteral("sharing_privacy_friends_400_light"));
  ASSERT_TRUE(spin([&] { return !ann.profile->saving() && shown<QToolButton>(section, QStringLiteral("removeFriend")); }));
  // Switched to dark, the chips' glyphs look as in a section built dark.
  ann.themes->setTheme(plannerTheme(kAccentSeeds[1], Brightness::Dark, false));
  QCoreApplication::processEvents();
  // A second section built under the dark theme and given the same size, so its picture can be
  // compared with the switched one pixel by pixel.
  auto* dark = new SharingPrivacySection(*ann.profile, ann.window.get());
  dark->resize(section->size());
  dark->show();
  // "…" stands in the chip until the friend's label is known; a picture taken that early would
  // differ from the first section's.
  ASSERT_TRUE(spin([&] {
    auto* label = shown<QLabel>(dark, QStringLiteral("friendLabel"));
    return label && label->text() != QStringLiteral("…") &&
           shown<QToolButton>(dark, QStringLiteral("removeFriend"));
  }));
  // The service kept the label: one chip, drawn once.
  turn();
  int addButtons = 0;
  // `isVisible()` counts as 1 or 0, so hidden buttons left over from a rebuild do not add to the
  // sum.
  for (QPushButton* add : dark->findChildren<QPushButton*>(QStringLiteral("addFriend"))) addButtons += add->isVisible();
  EXPECT_EQ(addButtons, 1);
  EXPECT_TRUE(section->grab().toImage() == dark->grab().toImage());
  delete dark;
  click(shown<QToolButton>(section, QStringLiteral("removeFriend")));
  ASSERT_TRUE(spin([&] { return ann.profile->friendUids().isEmpty(); }));
  // Lets the last save end before the section and its people are taken down.
  spin([&] { return !ann.profile->saving(); });
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// Makes a small one-coloured JPEG in memory. The buffer has to be open for writing before the
// image is saved into it, and the colour tells the members apart in the pictures.
QByteArray photoOf(Qt::GlobalColor colour) {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return jpeg;
}

// Three viewpoints on one profile: a fellow member sees name and photo, someone without any tie
// gets only the short id, and adding a friend by address brings the name.
TEST_F(SharingScreensTest, MembersSeeEachOthersNamesAndPhotosAndStrangersDoNot) {
  SharingPerson ann(*server, secrets, timers, QStringLiteral("ann@example.com"));
  SharingPerson bob(*server, secrets, timers, QStringLiteral("bob@example.com"), Brightness::Dark);
  SharingPerson cat(*server, secrets, timers, QStringLiteral("cat@example.com"));
  // Cat is left out: she only looks at the others, and shares no project with them.
  for (auto [person, name, colour] : {std::tuple{&ann, "Ann Lee", Qt::darkRed},
                                      std::tuple{&bob, "Bob Stone", Qt::darkBlue}}) {
    // The profile's start-up work is waited for before it is changed. Name and photo are then
    // written one after the other, and the error is asked for after both.
    complete(person->profile->settled());
    complete(person->profile->setDisplayName(QString::fromLatin1(name)));
    complete(person->profile->setAvatar(photoOf(colour)));
    ASSERT_FALSE(person->profile->error()) << name;
  }
  const auto canvas = ann.app().createCanvas(QStringLiteral("Garden"));
  const auto share = complete(ann.service->shareCanvas(canvas));
  ASSERT_TRUE(share);
  ASSERT_TRUE(complete(ann.service->addMemberByEmail(share->id, QStringLiteral("bob@example.com"))));

  // The owner's member list names the invited member and shows his photo.
  QCoro::Task<> managing;
  QDialog* manage = openManage(ann, share->id, managing);
  ASSERT_TRUE(manage);
  ASSERT_TRUE(spin([&] { return rowShows(manage, bob.uid, QStringLiteral("Bob Stone")); }));
  // The photo may come later than the name, and the row may be rebuilt in between, so row and
  // avatar are looked up again in each poll.
  ASSERT_TRUE(spin([&] {
    QWidget* row = memberRow(manage, bob.uid);
    auto* avatar = row ? row->findChild<MemberAvatar*>() : nullptr;
    return avatar && avatar->hasPhoto();
  }));
  saveSnapshot(manage->grab().toImage(), QStringLiteral("manage_share_member_names_light"));
  manage->reject();
  complete(std::move(managing));

  // The invitation names the owner and shows her photo.
  ASSERT_TRUE(until([&] { return bob.service->pendingProjectInvites().size() == 1; }, {&ann, &bob}));
  auto* panel = new InvitationPanel(*bob.service->pendingProjectInvites().front(), *bob.service,
                                    [](bool) {}, bob.window.get());
  panel->resize(bob.window->size());
  panel->show();
  ASSERT_TRUE(spin([&] {
    auto* owner = shown<QLabel>(panel, QStringLiteral("invitationOwner"));
    return owner && owner->text() == QStringLiteral("Shared by Ann Lee");
  }));
  ASSERT_TRUE(spin([&] {
    auto* avatar = panel->findChild<MemberAvatar*>();
    return avatar && avatar->hasPhoto();
  }));
  saveSnapshot(panel->grab().toImage(), QStringLiteral("invitation_panel_owner_name_dark"));

  // A stranger is refused: only the short id.
  const MemberProfile seen = complete(cat.service->profileOf(ann.uid));
  // With no profile to read, the label falls back to the first six characters of the uid.
  EXPECT_EQ(seen.label(), ann.uid.left(6));
  EXPECT_FALSE(seen.photo);
  EXPECT_EQ(complete(cat.profile->labelFor(ann.uid)), ann.uid.left(6));
  // A friend is named.
  complete(cat.profile->settled());
  ASSERT_TRUE(complete(cat.profile->addFriendByEmail(QStringLiteral("ann@example.com"))));
  // The same call gave the short id a moment ago, so that earlier refusal must not be held on to
  // once Ann is a friend.
  EXPECT_EQ(complete(cat.profile->labelFor(ann.uid)), QStringLiteral("Ann Lee"));
}

}  // namespace
}  // namespace lumenfold::test
