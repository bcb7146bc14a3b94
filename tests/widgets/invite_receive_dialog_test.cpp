/*
 * Drives the invitation dialog from an invite token to its closing, with an empty document store
 * and canned web answers. A test sets the answers, starts the dialog as a coroutine task, waits
 * for its content, checks or clicks, and then awaits the task, which ends once the dialog is
 * closed. SharesService posts through a callback that records the path and picks the answer, so
 * titles, role lines, snack bars and the router's surface follow from those answers. The dialog
 * finds a session on the window only after publish() has put it there.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/shares/share_gateways.h"
#include "state/shares/shares_service.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_collection.h"
#include "state/sync/firestore_sync_service.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/sharing/invite_receive_dialog.h"

namespace lumenfold::test {
namespace {

// A cloud with nothing in it, for a service whose only calls here go to
// the invite web API.
class EmptyStore : public DocumentStore {
 public:
  QCoro::Task<std::vector<DocumentSnapshot>> query(const DocumentQuery&) override { co_return {}; }
  QCoro::Task<std::optional<DocumentSnapshot>> getDocument(const QString&, const QString&) override {
    co_return std::nullopt;
  }
  // Accepts writes and drops them, so a commit completes normally but nothing can be read back.
  QCoro::Task<> commit(const std::vector<DocumentWrite>&) override { co_return; }
  std::unique_ptr<ListenerRegistration> listen(const DocumentQuery&, SnapshotHandler,
                                               ErrorHandler) override {
    // The caller gets a registration to hold, but neither handler is ever called.
    return std::make_unique<ListenerRegistration>();
  }
};

// Both lookups complete with nothing, so a name such as "Ann" has to come from the preview answer.
struct NoProfiles : MemberProfileGateway {
  QCoro::Task<std::optional<Json>> fetch(const QString&) override { co_return std::nullopt; }
  QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString&) override {
    co_return std::nullopt;
  }
};

class InviteReceiveDialogTest : public ::testing::Test {
 protected:
  // Builds the session in dependency order: the sync service, the shares service that refers to
  // it, then the scope that refers to the shares service.
  void SetUp() override {
    // The messenger is one instance for the whole process, so a message left by an earlier test
    // would otherwise still be current.
    SnackBarMessenger::instance().clear();
    // Reads the user id at each call, not once at setup.
    const auto uid = [this]() -> std::optional<QString> { return app.users().uid; };
    sync = std::make_unique<FirestoreSyncService>(firestoreCollectionsFor(app), uid, gateway, meter,
                                                  app, false);
    service = std::make_unique<SharesService>(SharesService::Deps{
        app, shares, profiles, *sync, uid, invites, {},
        [this](QString path, Json) -> QCoro::Task<InviteResponse> {
          // Every path is recorded, which lets a test prove that no request was made. "/join" gets
          // the join answer and any other path the preview.
          posted.append(path);
          co_return InviteResponse(path == u"/join" ? joinAnswer : previewAnswer);
        },
        QStringLiteral("https://lumenfold.app")});
    // The callback reads the field when called, so a test can still change `ready` after setup.
    scope = std::make_unique<CloudSessionScope>(*service, [this] { return ready; });
    Scope<AppRouter>::provide(&window, &router);
    overlay = new SnackBarOverlay(&window);
  }
  // The shares service holds a reference to the sync service, so it is disposed first.
  void TearDown() override {
    service->dispose();
    sync->dispose();
  }
  // Kept out of SetUp so that a test can also open the dialog with no session on the window.
  void publish() { Scope<CloudSessionScope>::provide(&window, scope.get()); }
  // Without the label this gives an empty string, so a missing title fails the comparison instead
  // of crashing.
  QString title(QDialog* dialog) {
    auto* label = dialog->findChild<QLabel*>(QStringLiteral("inviteTitle"));
    return label ? label->text() : QString();
  }
  QStringList texts(QDialog* dialog) {
    QStringList out;
    // findChildren also returns hidden labels; only what the user can see counts.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
      if (label->isVisible()) out.append(label->text());
    }
    return out;
  }
  QDialog* openWhenLoaded(QCoro::Task<>&) {
    QDialog* dialog = shownDialog();
    if (!dialog) return nullptr;
    // Its content is made anew once the preview is in, and shown a turn later.
    waitUntil([&] {
      // Looked up again on every turn, because the new content may bring a new label.
      auto* title = dialog->findChild<QLabel*>(QStringLiteral("inviteTitle"));
      return title && title->isVisible();
    });
    return dialog;
  }

  // The order of these members matters: meter and store come before the gateways built on them,
  // and the window comes after the scope and router provided on it, so it is destroyed before
  // them.
  AppState app;
  CostMeter meter;
  EmptyStore store;
  CloudFirestoreGateway gateway{meter, store};
  CloudShareGateway shares{meter, store};
  CloudShareInviteGateway invites{meter, store};
  NoProfiles profiles;
  std::unique_ptr<FirestoreSyncService> sync;
  std::unique_ptr<SharesService> service;
  std::unique_ptr<CloudSessionScope> scope;
  AppRouter router;
  TestWindow window;
  SnackBarOverlay* overlay = nullptr;
  bool ready = true;
  InviteResponse previewAnswer{200, R"({"shareId":"s","name":"Garden","ownerName":"Ann"})"};
  InviteResponse joinAnswer{200, R"({"shareId":"s"})"};
  QStringList posted;
  const QString token = newInviteToken();
};

// Covers two ways of being signed out: first no session on the window at all, then a session that
// is not ready. Both must give the same dialog, and `posted` is checked after both rounds.
TEST_F(InviteReceiveDialogTest, SignedOutItOnlySaysHowToSignIn) {
  for (bool withSession : {false, true}) {
    if (withSession) {
      ready = false;
      publish();
    }
    auto task = showInviteReceiveDialog(&window, token);
    QDialog* dialog = openWhenLoaded(task);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title(dialog), QStringLiteral("Sign in to accept the invitation"));
    EXPECT_TRUE(texts(dialog).contains(QStringLiteral(
        "Someone shared their work with you. Sign in (or create a free account) in Settings → "
        "Account, then open the invite link again to join.")));
    EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("Close")});
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    await(task);
  }
  EXPECT_TRUE(posted.isEmpty()) << "no request";
}

// The table covers missing fields too: without a name the title is "Invitation", without an owner
// the line says "Someone", and without a kind the share is a project joined as editor. An event is
// joined as viewer.
TEST_F(InviteReceiveDialogTest, ThePreviewOrWhyTheLinkIsUnavailable) {
  publish();
  struct Case {
    InviteResponse answer;
    QString title;
    QString line;
    QString roleLine;
  };
  for (const Case& c : std::vector<Case>{
           {{200, R"({"shareId":"s"})"}, QStringLiteral("Invitation"),
            QStringLiteral("Someone invited you to collaborate."),
            QStringLiteral("You'll join as an editor — the project appears in your Projects.")},
           {{200, R"({"shareId":"s","name":"Lunch","kind":"event","ownerName":"Ann"})"},
            QStringLiteral("Lunch"), QStringLiteral("Ann invited you to collaborate."),
            QStringLiteral("You'll join as a viewer — the event appears on your schedule.")},
           {{200, R"({"shareId":"s","kind":"chapter"})"}, QStringLiteral("Invitation"),
            QStringLiteral("Someone invited you to collaborate."),
            QStringLiteral("You'll join as an editor of this chapter.")},
           {{404, "{}"}, QStringLiteral("Link unavailable"),
            QStringLiteral("This invite link is no longer available."), QString()},
           {{401, "{}"}, QStringLiteral("Link unavailable"),
            QStringLiteral("Sign in to open the invitation."), QString()}}) {
    previewAnswer = c.answer;
    auto task = showInviteReceiveDialog(&window, token);
    QDialog* dialog = openWhenLoaded(task);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(title(dialog), c.title);
    EXPECT_TRUE(texts(dialog).contains(c.line)) << c.line.toStdString();
    // An empty role line marks the cases where the link cannot be used; these offer Close alone,
    // with no Join.
    if (c.roleLine.isEmpty()) {
      EXPECT_EQ(buttonTexts(dialog), QStringList{QStringLiteral("Close")});
    } else {
      EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("inviteRoleLine"))->text(), c.roleLine);
      EXPECT_EQ(buttonTexts(dialog), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Join")}));
    }
    QCoreApplication::processEvents();
    snapshot(dialog, QStringLiteral("invite_receive_") + c.title.toLower().replace(u' ', u'_'));
    // Leaves without joining, then awaits the task so the next case starts with no dialog open.
    dialog->reject();
    await(task);
  }
}

// The router is not reset between cases, so their order counts. A refused join (409) and a joined
// event both stay on Plan; the project comes last because it moves to Projects.
TEST_F(InviteReceiveDialogTest, JoiningClosesAndSaysHowItWent) {
  publish();
  router.goTab(AppSurface::Plan);
  struct Case {
    InviteResponse preview;
    InviteResponse join;
    QString snack;
    AppSurface surface;
  };
  for (const Case& c : std::vector<Case>{
           {{200, R"({"shareId":"s","name":"Garden"})"}, {409, "{}"},
            QStringLiteral("This share is full (20 members)."), AppSurface::Plan},
           {{200, R"({"shareId":"s","name":"Lunch","kind":"event"})"}, {200, R"({"shareId":"s"})"},
            QStringLiteral("Joined \"Lunch\""), AppSurface::Plan},
           {{200, R"({"shareId":"s","name":"Garden"})"}, {200, R"({"shareId":"s"})"},
            QStringLiteral("Joined \"Garden\""), AppSurface::Projects}}) {
    previewAnswer = c.preview;
    joinAnswer = c.join;
    auto task = showInviteReceiveDialog(&window, token);
    QDialog* dialog = openWhenLoaded(task);
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("joinButton")), Qt::LeftButton);
    await(task);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(SnackBarMessenger::instance().currentText(), c.snack);
    EXPECT_EQ(router.current().surface, c.surface) << c.snack.toStdString();
    // Cleared so that the next case cannot pass on this one's message.
    SnackBarMessenger::instance().clear();
  }
}

}  // namespace
}  // namespace lumenfold::test
