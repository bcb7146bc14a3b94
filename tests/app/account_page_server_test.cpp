/*
 * Drives the account pages of a running planner with clicks and key presses against a live test
 * server, then checks the screen, the client's services and the server's tables. A typical test
 * signs in, opens the Account page, finds fields and dialogs by object name, and waits up to 20
 * seconds for a reply, since results arrive through the event loop. Counts and profiles are read
 * over separate database connections, so they do not depend on what the client believes. The
 * snackbar is one shared instance, so a message left from an earlier step can satisfy a later wait
 * unless it is cleared.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include "cloud_app_fixture.h"
#include "models/task.h"
#include "platform/secrets/memory_secret_store.h"
#include "state/sync/cloud_setting_keys.h"
#include "pages/settings/avatar_fixtures.h"
#include "pages/settings/delete_account_dialog.h"
#include "pages/settings/profile_header.h"
#include "pages/settings/sign_in_security_section.h"
#include "state/push/push_service.h"
#include "state/sync/profile_service.h"
#include "widgets/kit/file_save_io.h"

namespace lumenfold::test {
namespace {

// Hands the photo pick whatever file the test put in it.
class PickedPhotos : public FileDialogs {
 public:
  using FileDialogs::FileDialogs;
  // Finishes at once, with no native dialog to block the test. The name stays photo.png even when
  // the bytes are JPEG or no image, and the bytes are copied, so a second pick gets them again.
  QCoro::Task<std::optional<PickedFile>> pickToOpen(QWidget*, QStringList) override {
    co_return PickedFile{QStringLiteral("photo.png"), next};
  }
  // Has to be set before the pick is started; while it is empty the pick yields an empty file, not
  // a cancel.
  QByteArray next;
};

// The Account subpage of the running program against its own server.
class AccountPageServerTest : public CloudAppTest {
 protected:
  // Clears first because dialogs keep their text after an error. Key events are used so the field
  // reacts as it does to a user. A failed ASSERT leaves only this helper, and the calling test
  // goes on.
  static void typeInto(QLineEdit* field, const QString& text) {
    ASSERT_TRUE(field);
    field->clear();
    QTest::keyClicks(field, text);
  }
  // Compares the whole message, so a partial match times out and gives false.
  bool snackSays(const QString& text) {
    return waitFor([&] { return SnackBarMessenger::instance().currentText() == text; }, 20'000);
  }
  // The query must take the uid as $1 and return a number in its first cell.
  qint64 serverCount(const QString& sql, const QString& uid) {
    server::PgConnection db(server->conninfo());
    return db.exec(sql.toUtf8().constData(), {server::param(uid)}).integer(0, 0);
  }
  // Gives nullopt while the server has no profile row, which lets callers poll it. Rows flagged as
  // removed are not filtered out here.
  std::optional<SJson> profileOnServer(const QString& uid) {
    server::PgConnection db(server->conninfo());
    const auto r = db.exec("SELECT data::text FROM docs_users WHERE parent = 'users' AND id = $1",
                           {server::param(uid)});
    if (r.rows() == 0) return std::nullopt;
    return SJson::parse(r.text(0, 0).toStdString());
  }
  // The header on screen: an auth event rebuilds the page's body.
  ProfileHeader* shownHeader(AccountSubpageBody* account) {
    // An old header may still be among the children after a rebuild, so visibility decides, and
    // callers should look it up again after a save. Null when no header is visible.
    for (ProfileHeader* h : account->findChildren<ProfileHeader*>())
      if (h->isVisible()) return h;
    return nullptr;
  }
  // Opens the avatar sheet, once no save runs, and picks `bytes`.
  void choosePhoto(AccountSubpageBody* account, const QByteArray& bytes, bool expectRemove) {
    // Waiting comes before the header lookup, since a finishing save may replace the header.
    ASSERT_TRUE(waitFor([&] { return !root->cloud()->profile().saving(); }, 20'000));
    ProfileHeader* header = shownHeader(account);
    ASSERT_TRUE(header);
    // The bytes go in before the clicks, because the pick reads them when it runs.
    photos.next = bytes;
    click(header->avatar());
    auto* sheet = dialogNamed<QDialog>("avatarSheet");
    ASSERT_TRUE(sheet);
    // The remove row is offered only when a photo is set, so expectRemove states whether earlier
    // steps left one.
    EXPECT_EQ(button(sheet, QStringLiteral("Remove photo")) != nullptr, expectRemove);
    click(button(sheet, QStringLiteral("Choose photo…")));
  }

  // Signs in through the screen to an account the server already has.
  bool signInThroughScreen(const QString& email, const QString& password) {
    // True means only that a uid is known. Syncing may still be under way, so callers wait for
    // tasks separately.
    SignInScreen* screen = openSignIn();
    if (!screen) return false;
    type(screen->form(), "emailField", email);
    type(screen->form(), "passwordField", password);
    click(screen->form()->findChild<QPushButton*>(QStringLiteral("submitButton")));
    return waitFor([&] { return auth().uid().has_value(); }, 20'000);
  }
  // Matches the full text of a label, hidden ones included; part of a sentence is not found.
  static bool says(QWidget* dialog, const QString& text) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (label->text() == text) return true;
    return false;
  }
  // The program again on the same database, as after a restart.
  void restart(StartupHooks hooks = {}) {
    // Pointers and references into the old root, such as an AppState or a page, are dead after
    // this call. The test framework calls TearDown again at the end, so it must bear being run
    // more than once.
    TearDown();
    root.reset();
    root = makePlannerRoot({1000, 720});
    root->show();
    // Startup has to be complete before the next line, which takes the navigator from the screen
    // it put up.
    complete(startPlanner(*root, hooks));
    navigator = qobject_cast<RootShell*>(root->screen())->navigator();
  }

  // Pages get its address through FileDialogsScope, so it must outlive their picks. A reopened
  // page has to be given it again.
  PickedPhotos photos;
};

// One sign-in carries the name, photo and password steps in order. Later steps build on earlier
// ones: the first photo pick expects no remove row, the following ones do.
TEST_F(AccountPageServerTest, NamePhotoAndPasswordChangeOnTheServer) {
  const QString uid = signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"));
  ASSERT_FALSE(uid.isEmpty());
  AccountSubpageBody* account = openAccount();
  ASSERT_TRUE(account);
  FileDialogsScope::provide(account, &photos);
  ProfileHeader* header = shownHeader(account);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("profileName"))->text(),
            QStringLiteral("Set a display name"));
  EXPECT_EQ(header->avatar()->initial(), QStringLiteral("A"));
  EXPECT_EQ(account->findChild<AccountRow*>(QStringLiteral("signInMethods"))->subtitle(),
            QStringLiteral("Email & password"));
  saveSnapshot(root->grab().toImage(), QStringLiteral("account_page_verified"));
  EXPECT_FALSE(account->findChild<QLabel*>(QStringLiteral("syncStatusIcon"))->pixmap().isNull())
      << "the status glyph shows from the start";

  // The name.
  click(header->findChild<QPushButton*>(QStringLiteral("editDisplayName")));
  auto* prompt = dialogNamed<QDialog>("promptTextDialog");
  ASSERT_TRUE(prompt);
  // The typed name ends in a space, while the server is expected to hold it without one.
  typeInto(prompt->findChild<QLineEdit*>(QStringLiteral("promptField")), QStringLiteral("Ada Lovelace "));
  click(button(prompt, QStringLiteral("Save")));
  ASSERT_TRUE(waitFor([&] {
    const auto doc = profileOnServer(uid);
    return doc && doc->value("displayName", "") == "Ada Lovelace";
  }, 20'000));
  // The server can have the new name before the client has finished its save, so both are awaited
  // before the header is looked up again.
  ASSERT_TRUE(waitFor([&] { return !root->cloud()->profile().saving(); }, 20'000));
  header = shownHeader(account);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Ada Lovelace"));

  // Photos: a rotated camera JPEG is taken; too large, a bomb are refused
  // with their words; a transparent PNG is taken.
  ProfileService& profile = root->cloud()->profile();
  choosePhoto(account, withExifOrientation(encoded(bandedPhoto(), "JPEG"), 6), false);
  ASSERT_TRUE(waitFor([&] {
    const auto doc = profileOnServer(uid);
    return doc && doc->contains("photo") && (*doc)["photo"].is_string();
  }, 20'000));
  // Checks the client's own copy: whatever the shape of the picked photo, the stored one is a 256
  // by 256 square.
  QImage stored;
  ASSERT_TRUE(stored.loadFromData(*profile.photoBytes(), "JPEG"));
  EXPECT_EQ(stored.size(), QSize(256, 256));
  EXPECT_TRUE(shownHeader(account)->avatar()->hasPhoto());
  // Kept to show that the refused picks change nothing, and later to notice when the next photo
  // replaces it.
  const std::optional<QString> first = profile.photo();
  eachLook(QStringLiteral("account_page"), [&] {
    reopenAccount();
    return root->grab().toImage();
  });
  // The closure above reopened the page for every look, so the earlier pointer is stale and the
  // new page needs the file dialogs again.
  account = openAccount();
  FileDialogsScope::provide(account, &photos);

  // 15 MB is 15 * 1024 * 1024 = 15,728,640 bytes, so this is one byte over. The bytes are no image
  // either, so getting the size message shows that the size is checked before decoding.
  choosePhoto(account, QByteArray(15'728'641, 'x'), true);
  EXPECT_TRUE(snackSays(QStringLiteral("That image is too large — pick one under 15 MB.")));
  SnackBarMessenger::instance().clear();
  // Gets the general message, not the size one: this file is refused for its content, not its byte
  // count.
  choosePhoto(account, decompressionBomb(), true);
  EXPECT_TRUE(snackSays(QStringLiteral("Couldn't set that photo.")));
  SnackBarMessenger::instance().clear();
  EXPECT_EQ(profile.photo(), first);

  // JPEG has no alpha channel, so transparency must be flattened onto some colour. Qt::transparent
  // is black with zero alpha; merely dropping the alpha would give a grey value of 0, while white
  // gives 255. The limit of 245 leaves room for JPEG loss at the centre pixel.
  QImage clear(300, 200, QImage::Format_ARGB32);
  clear.fill(Qt::transparent);
  choosePhoto(account, encoded(clear, "PNG"), true);
  // A changed photo alone is not enough; the save must also have ended before the bytes are read.
  ASSERT_TRUE(waitFor([&] { return profile.photo() != first && !profile.saving(); }, 20'000));
  QImage white;
  ASSERT_TRUE(white.loadFromData(*profile.photoBytes(), "JPEG"));
  EXPECT_GT(qGray(white.pixel(128, 128)), 245);

  // The password: too short never reaches the server, a wrong current one
  // is named, the right one changes it.
  click(account->findChild<AccountRow*>(QStringLiteral("passwordRow")));
  auto* dialog = dialogNamed<PasswordDialog>("passwordDialog");
  ASSERT_TRUE(dialog);
  typeInto(dialog->currentField(), QStringLiteral("secret-1"));
  // Five characters, one short of the minimum. The error is there right after the click, without a
  // wait, because the dialog checks this itself.
  typeInto(dialog->newField(), QStringLiteral("12345"));
  click(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")));
  EXPECT_EQ(dialog->error(), QStringLiteral("Use at least 6 characters."));
  EXPECT_FALSE(dialog->busy()) << "no call was made";
  typeInto(dialog->currentField(), QStringLiteral("not-it"));
  typeInto(dialog->newField(), QStringLiteral("secret-22"));
  QTest::keyClick(dialog->newField(), Qt::Key_Return);
  // Any error ends this wait, so the check below relies on the earlier length message being
  // cleared when the form is sent.
  ASSERT_TRUE(waitFor([&] { return dialog->error().has_value(); }, 20'000));
  EXPECT_EQ(dialog->error(), QStringLiteral("Wrong current password."));
  saveSnapshot(dialog->grab().toImage(), QStringLiteral("password_dialog_error"));
  // Only the current password is typed again; the new one, secret-22, has stayed in its field.
  typeInto(dialog->currentField(), QStringLiteral("secret-1"));
  click(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")));
  EXPECT_TRUE(snackSays(QStringLiteral("Password changed.")));
  // Signs in past the app, straight at the server, to prove that the new password is the stored
  // one.
  EXPECT_EQ(server->post("/v1/accounts/signIn", {{"email", "ada@example.com"}, {"password", "secret-22"}})
                .status,
            200);
  // The first call returns a function and the second runs it, giving a uid only while the session
  // can be used.
  EXPECT_TRUE(root->cloud()->usableUid()()) << "the new tokens carry on";
}

// Covers the local address check, a wrong password, and the state after the link is sent. The
// account keeps its old address until that link is followed.
TEST_F(AccountPageServerTest, ChangingTheAddressShowsTheSentStateAndMailsTheNewOne) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  AccountSubpageBody* account = openAccount();
  click(account->findChild<AccountRow*>(QStringLiteral("changeEmailRow")));
  auto* dialog = dialogNamed<ChangeEmailDialog>("changeEmailDialog");
  ASSERT_TRUE(dialog);
  // A blank address and one without an @ are both turned down at once, before any password is
  // typed.
  for (const QString& bad : {QStringLiteral("   "), QStringLiteral("ada.example.org")}) {
    typeInto(dialog->addressField(), bad);
    click(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")));
    EXPECT_EQ(dialog->error(), QStringLiteral("Enter the new email address."));
  }
  // The spaces around the address are dropped: the sent text and the mailed code below use the
  // bare address.
  typeInto(dialog->addressField(), QStringLiteral(" ada@new.example.org "));
  typeInto(dialog->currentField(), QStringLiteral("wrong-1"));
  click(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")));
  ASSERT_TRUE(waitFor([&] { return dialog->error().has_value(); }, 20'000));
  EXPECT_EQ(dialog->error(), QStringLiteral("Wrong password."));
  typeInto(dialog->currentField(), QStringLiteral("secret-1"));
  QTest::keyClick(dialog->currentField(), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return dialog->sent(); }, 20'000));
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Check the new inbox"));
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("sentText"))->text(),
            QStringLiteral("We sent a verification link to ada@new.example.org. Your email changes as "
                           "soon as you click it — you may be asked to sign in again afterwards."));
  saveSnapshot(dialog->grab().toImage(), QStringLiteral("change_email_sent"));
  EXPECT_FALSE(server->lastCode(QStringLiteral("ada@new.example.org")).isEmpty());
  // Sending the link must not change the address yet.
  EXPECT_EQ(auth().currentUser()->email, QStringLiteral("ada@example.com"));
  click(dialog->findChild<QPushButton*>(QStringLiteral("doneButton")));
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AccountPageServerTest, RemovingWithUnsyncedChangesWarnsAndCancelKeepsEverything) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  AppState& app = root->appState();
  // Everything is pushed before the server stops, so the count afterwards is exactly the three
  // tasks added here.
  ASSERT_TRUE(waitFor([&] { return app.unsyncedCount() == 0; }, 20'000));
  // The server goes away; three changes stay unpushed.
  const quint16 port = server->port();
  server->stopServer();
  std::shared_ptr<Task> last;
  for (const char* name : {"One", "Two", "Three"}) last = app.addTask(QString::fromLatin1(name));
  const std::size_t tasks = app.tasks().size();

  // The helper's own ASSERTs would end only the helper; this wrapper ends the test too.
  ASSERT_NO_FATAL_FAILURE(chooseOnSignOut(openAccount(), QStringLiteral("Remove my data")));
  auto* warning = dialogNamed<QDialog>("confirmDialog");
  ASSERT_TRUE(warning);
  EXPECT_TRUE(says(warning, QStringLiteral("3 unsynced changes haven't been backed up yet and will be lost "
                                           "if you remove your data now. Remove anyway?")));
  EXPECT_TRUE(button(warning, QStringLiteral("Remove anyway")));
  saveSnapshot(root->grab().toImage(), QStringLiteral("sign_out_unsynced_warning"));
  click(button(warning, QStringLiteral("Cancel")));
  // Lets the waiting sign-out take in the cancel before the state is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(auth().uid());
  EXPECT_EQ(app.tasks().size(), tasks);
  EXPECT_EQ(app.unsyncedCount(), 3);
  EXPECT_TRUE(top<SettingsPage>()) << "the hub shows";

  // Keep drops shared records: an unpushed edit of one is warned about.
  last->shareId = QStringLiteral("s-garden");
  // Marks the changed task for pushing. All three tasks are still unpushed, but only this one is
  // shared, so the next warning counts 1, not 3.
  app.touch({last});
  ASSERT_NO_FATAL_FAILURE(chooseOnSignOut(openAccount(), QStringLiteral("Keep data on this device")));
  warning = dialogNamed<QDialog>("confirmDialog");
  ASSERT_TRUE(warning);
  EXPECT_TRUE(says(warning, QStringLiteral("1 unsynced change to shared items haven't been backed up yet and "
                                           "will be lost if you sign out now. Sign out anyway?")));
  click(button(warning, QStringLiteral("Cancel")));
  QCoreApplication::processEvents();
  EXPECT_TRUE(auth().uid());
  EXPECT_TRUE(app.taskById(last->id)) << "nothing was purged";
  // Uses the old port again, so the address the planner knows still leads to this server.
  server->startServer(port);
}

TEST_F(AccountPageServerTest, SigningOutTakesThisDeviceOffPush) {
  const QString uid = signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"));
  ASSERT_FALSE(uid.isEmpty());
  PushService& push = root->cloud()->push();
  // A fixed token stands in for the platform's push service. It and the setting are in place
  // before init, which registers the device.
  push.setTokenSource([]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("token-1"); });
  complete(root->appState().setSetting(QStringLiteral("push_enabled"), QStringLiteral("1")));
  complete(push.init());
  // Device rows lie under users/<uid>/devices. A removed document can remain as a flagged row, so
  // those are left out of the count.
  const QString devices = QStringLiteral("SELECT count(*) FROM docs_users WHERE parent = 'users/' || $1 || '/devices' "
                                         "AND NOT removed");
  ASSERT_EQ(serverCount(devices, uid), 1);

  signOutKeepingData();
  // Read without a wait, so the device must be off the server by the time signing out has
  // finished.
  EXPECT_EQ(serverCount(devices, uid), 0);
}

// Runs twice on the same planner with different accounts: first erasing the local data, then
// keeping it.
TEST_F(AccountPageServerTest, DeletingTheAccountLeavesNothingOnTheServerEitherWay) {
  AppState& app = root->appState();
  for (const bool erase : {true, false}) {
    SCOPED_TRACE(erase ? "erase this device" : "keep the plans");
    const QString email = erase ? QStringLiteral("ann@example.com") : QStringLiteral("bea@example.com");
    const QString uid = signInAs(email, QStringLiteral("secret-1"));
    ASSERT_FALSE(uid.isEmpty());
    app.addTask(QStringLiteral("Plan of ") + email);
    ASSERT_TRUE(waitFor([&] { return app.unsyncedCount() == 0; }, 20'000));
    // Proves there is something to delete; without it the zero counts at the end would mean
    // little.
    ASSERT_GT(serverCount(QStringLiteral("SELECT count(*) FROM docs_users WHERE parent LIKE 'users/' || $1 || '/%'"), uid), 0);
    // Taken while the account exists, to try it again after the deletion.
    const QByteArray token = complete(auth().client().idToken(false)).toUtf8();
    const std::size_t tasks = app.tasks().size();

    if (erase) {
      eachLook(QStringLiteral("delete_account_dialog"), [&] {
        click(button(reopenAccount(), QStringLiteral("Delete account…")));
        auto* shown = dialogNamed<DeleteAccountDialog>("deleteAccountDialog");
        // Pressed with an empty password, so the picture includes the error. Nothing is deleted,
        // and the dialog is rejected before the next look.
        click(shown->findChild<QPushButton*>(QStringLiteral("deleteForever")));
        const QImage shot = shown->grab().toImage();
        shown->reject();
        QCoreApplication::processEvents();
        return shot;
      });
    }
    AccountSubpageBody* account = openAccount();
    click(button(account, QStringLiteral("Delete account…")));
    auto* dialog = dialogNamed<DeleteAccountDialog>("deleteAccountDialog");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->socialOnly());
    click(dialog->findChild<QPushButton*>(QStringLiteral("deleteForever")));
    EXPECT_EQ(dialog->error(), QStringLiteral("Enter your password to confirm."));
    typeInto(dialog->passwordField(), QStringLiteral("wrong-1"));
    // The box starts unticked, so only the erasing round clicks it.
    if (erase) click(dialog->eraseLocalBox());
    click(dialog->findChild<QPushButton*>(QStringLiteral("deleteForever")));
    ASSERT_TRUE(waitFor([&] { return dialog->error().has_value(); }, 20'000));
    EXPECT_EQ(dialog->error(), QStringLiteral("Wrong password."));
    // A refused password keeps both the typed text and the box, so the retry below must not click
    // the box again: that would untick it.
    EXPECT_EQ(dialog->passwordField()->text(), QStringLiteral("wrong-1"));
    EXPECT_EQ(dialog->eraseLocalBox()->isChecked(), erase);
    EXPECT_EQ(serverCount(QStringLiteral("SELECT count(*) FROM accounts WHERE uid = $1"), uid), 1);

    typeInto(dialog->passwordField(), QStringLiteral("secret-1"));
    QTest::keyClick(dialog->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(snackSays(QStringLiteral("Your account has been deleted.")));
    EXPECT_FALSE(auth().uid());
    EXPECT_TRUE(top<SettingsPage>()) << "back on the hub";
    if (erase) {
      EXPECT_EQ(app.tasks().size(), 0u);
      // Erasing also puts the planner back on the default local user.
      EXPECT_EQ(app.users().uid, QStringLiteral("default"));
    } else {
      EXPECT_EQ(app.tasks().size(), tasks);
    }
    // Nothing of the account is left, and its token is refused.
    EXPECT_EQ(serverCount(QStringLiteral("SELECT count(*) FROM accounts WHERE uid = $1"), uid), 0);
    // Covers the profile row itself and the documents nested below it. Rows flagged as removed are
    // counted too, so they must really be gone.
    EXPECT_EQ(serverCount(QStringLiteral("SELECT count(*) FROM docs_users WHERE id = $1 OR parent LIKE "
                                         "'users/' || $1 || '/%'"),
                          uid),
              0);
    EXPECT_EQ(server->post("/v1/accounts/lookup", SJson::object(), token).code(), "unauthenticated");
    EXPECT_EQ(server->post("/v1/documents/query", {{"collection", "users/" + uid.toStdString() + "/tasks"}},
                           token)
                  .code(),
              "unauthenticated");
    // Both rounds end with the same message; a leftover one would satisfy the second round's wait
    // too early.
    SnackBarMessenger::instance().clear();
  }
}

// Which server the planner talks to is how it was set up, not the user's
// data: after "Remove my data" and a restart the way back is still there.
TEST_F(AccountPageServerTest, RemoveMyDataKeepsTheServerAcrossARestart) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  // With nothing unsynced, the removal is not held up by the warning dialog.
  ASSERT_TRUE(waitFor([&] { return root->appState().unsyncedCount() == 0; }, 20'000));
  ASSERT_NO_FATAL_FAILURE(chooseOnSignOut(openAccount(), QStringLiteral("Remove my data")));
  ASSERT_TRUE(waitFor([&] { return !auth().uid() && root->appState().tasks().empty(); }, 20'000));

  restart();
  ASSERT_TRUE(root->cloud()) << "the Account row still leads to the server";
  EXPECT_EQ(complete(root->appState().getSetting(settings::kCloudAddress.name())),
            server->url(QString()).toString());
  ASSERT_TRUE(signInThroughScreen(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  // The device was emptied before the restart, so this task has to come from the server, some time
  // after sign-in returns.
  ASSERT_TRUE(waitFor([&] { return root->appState().tasks().size() == 1; }, 20'000))
      << "the account's plans come back down";
}

// --server names the server without touching the database by hand.
TEST_F(AccountPageServerTest, TheServerOptionPointsAFreshPlannerAtTheServer) {
  TearDown();
  root.reset();
  // The old planner is gone before APPDATA moves. Locals are destroyed in reverse order, so the
  // variable is restored before the folder is deleted.
  QTemporaryDir fresh;
  ScopedEnv elsewhere{"APPDATA", fresh.path().toUtf8()};
  QStringList arguments = {QStringLiteral("--server"), server->url(QString()).toString()};
  const ServerOption option = takeServerOption(arguments);
  ASSERT_TRUE(option.address);
  StartupHooks hooks;
  hooks.server = option.address;
  restart(hooks);
  ASSERT_TRUE(root->cloud());
  ASSERT_FALSE(signInAs(QStringLiteral("bea@example.com"), QStringLiteral("secret-1")).isEmpty());
  // No hooks this time, so the address can only come from what the previous run stored.
  restart();
  EXPECT_TRUE(root->cloud()) << "stored, not only used once";
  // Gone before the folder it wrote to.
  TearDown();
  root.reset();
}

// Device A changes the password; this device learns it at its next call
// and says why it is signed out.
TEST_F(AccountPageServerTest, APasswordChangedElsewhereSignsThisDeviceOutAndSaysWhy) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  // The second device has its own secret store, so its session stays apart from this one's. The
  // client and service are declared after what they use, and so are destroyed first.
  MemorySecretStore secrets;
  auto other = std::make_shared<NetworkCloud>(server->url(QString()), &secrets);
  NetworkAuthClient otherClient(*other);
  AuthService otherDevice(otherClient);
  complete(otherDevice.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  complete(otherDevice.changePassword(QStringLiteral("secret-2")));

  // Started without being awaited; the message and the sign-out below show that the server refused
  // the old session.
  [[maybe_unused]] auto cycle = root->cloud()->sync().syncNow();
  EXPECT_TRUE(snackSays(QStringLiteral("Your password was changed on another device — sign in again.")));
  ASSERT_TRUE(waitFor([&] { return !auth().uid(); }, 20'000));
  AccountSubpageBody* account = reopenAccount();
  ASSERT_TRUE(account);
  auto* why = account->findChild<QLabel*>(QStringLiteral("signedOutReason"));
  ASSERT_TRUE(why && why->isVisible());
  EXPECT_EQ(why->text(), QStringLiteral("Your password was changed on another device — sign in again."));
  saveSnapshot(root->grab().toImage(), QStringLiteral("account_signed_out_password_changed"));

  ASSERT_TRUE(signInThroughScreen(QStringLiteral("ada@example.com"), QStringLiteral("secret-2")));
  // Signing in again clears the reason, so it is not shown for a later sign-out.
  EXPECT_FALSE(auth().signedOutByPasswordChange());
  complete(otherDevice.signOut());
}

// An unverified account never syncs: its warning does not blame the
// server, which answers.
TEST_F(AccountPageServerTest, TheUnverifiedRemoveWarningDoesNotBlameTheServer) {
  // The false makes the account unverified. Signing in still gives a uid, but the task added next
  // stays unsynced.
  server->signUp(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"), false);
  ASSERT_TRUE(signInThroughScreen(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")));
  root->appState().addTask(QStringLiteral("Unsynced"));
  // The sign-in screen stays up, waiting for the link to be followed.
  ASSERT_NO_FATAL_FAILURE(chooseOnSignOut(reopenAccount(), QStringLiteral("Remove my data")));
  auto* warning = dialogNamed<QDialog>("confirmDialog");
  ASSERT_TRUE(warning);
  EXPECT_TRUE(says(warning, QStringLiteral("Not backed up yet")));
  EXPECT_FALSE(says(warning, QStringLiteral("Couldn't reach the server")));
  click(button(warning, QStringLiteral("Cancel")));
}

// Opened from the hub in the dark theme, the privacy choice is drawn in the
// dark theme's ink, not the light fallback's.
TEST_F(AccountPageServerTest, ThePrivacyChoiceTakesTheDarkThemeFromTheHub) {
  ASSERT_FALSE(signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1")).isEmpty());
  // The mode is set before the page is reopened, so the page is built under the dark theme.
  complete(root->settings().setThemeMode(ThemeMode::dark));
  AccountSubpageBody* account = reopenAccount();
  ASSERT_TRUE(account);
  auto* friends = account->findChild<QToolButton*>(QStringLiteral("policyFriends"));
  ASSERT_TRUE(friends);
  const Theme& dark = ThemeScope::of(root.get());
  // Without this guard the colour check could pass against the light theme's ink.
  ASSERT_EQ(dark.colors.brightness, Brightness::Dark);
  EXPECT_TRUE(friends->styleSheet().contains(QStringLiteral("color: ") + dark.color(dark.colors.onSurface).name(QColor::HexArgb)))
      << friends->styleSheet().toStdString();
  complete(root->settings().setThemeMode(ThemeMode::light));
}

// Both rows of the photo sheet stay reachable, and removing asks first.
TEST_F(AccountPageServerTest, RemovingThePhotoKeepsChoosingReachableAndAsksFirst) {
  const QString uid = signInAs(QStringLiteral("ada@example.com"), QStringLiteral("secret-1"));
  ASSERT_FALSE(uid.isEmpty());
  AccountSubpageBody* account = openAccount();
  FileDialogsScope::provide(account, &photos);
  QImage small(400, 300, QImage::Format_RGB32);
  small.fill(Qt::darkCyan);
  choosePhoto(account, encoded(small, "JPEG"), false);
  ProfileService& profile = root->cloud()->profile();
  ASSERT_TRUE(waitFor([&] { return profile.photo().has_value() && !profile.saving(); }, 20'000));

  // Cancel comes first: it leaves the photo in place, so the second round still finds the remove
  // row.
  for (const bool confirm : {false, true}) {
    click(shownHeader(account)->avatar());
    auto* sheet = dialogNamed<QDialog>("avatarSheet");
    ASSERT_TRUE(sheet);
    QAbstractButton* choose = button(sheet, QStringLiteral("Choose photo…"));
    QAbstractButton* remove = button(sheet, QStringLiteral("Remove photo"));
    ASSERT_TRUE(choose && remove);
    // Maps each button's corner into the sheet's coordinates, so the two areas can be compared
    // with each other and with the sheet.
    const QRect chooseAt(choose->mapTo(sheet, QPoint()), choose->size());
    const QRect removeAt(remove->mapTo(sheet, QPoint()), remove->size());
    EXPECT_FALSE(chooseAt.intersects(removeAt));
    EXPECT_TRUE(sheet->rect().contains(chooseAt) && sheet->rect().contains(removeAt))
        << "both rows lie inside the sheet";
    saveSnapshot(root->grab().toImage(), QStringLiteral("avatar_sheet_with_photo"));
    click(remove);
    auto* asking = dialogNamed<QDialog>("confirmDialog");
    ASSERT_TRUE(asking);
    EXPECT_TRUE(says(asking, QStringLiteral("Remove photo?")));
    click(button(asking, confirm ? QStringLiteral("Remove") : QStringLiteral("Cancel")));
    // After Cancel a photo must remain, so true != false holds at once. After Remove it holds once
    // the photo is gone: false != true.
    ASSERT_TRUE(waitFor([&] { return profile.photo().has_value() != confirm && !profile.saving(); },
                        20'000));
  }
}

}  // namespace
}  // namespace lumenfold::test
