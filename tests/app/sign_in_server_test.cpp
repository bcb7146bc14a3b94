/*
 * Drives the sign-in screen of a running planner against a test server, through the widgets a
 * person would use. The first test follows one account round its whole path: sign-up, the mailed
 * code, the first sync, sign-out, a refused password and a second sign-in. The second stops before
 * verification and looks at the name in the account header. Widget events start the work and the
 * server answers later, so the tests poll with waitFor before reading a result. The steps build on
 * each other, which is why a missing screen or a failed wait ends the test with ASSERT.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "app/startup.h"
#include "cloud_app_fixture.h"
#include "pages/settings/account_section.h"
#include "pages/settings/profile_header.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/root_shell.h"
#include "pages/shell/settings_button.h"
#include "server/server_harness.h"
#include "state/app_state/app_state.h"
#include "state/database_test_support.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/firestore_sync_service.h"
#include "support/test_support.h"
#include "widgets/auth/sign_in_screen.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class SignInServerTest : public CloudAppTest {};

TEST_F(SignInServerTest, SignUpVerifySyncSignOutAndSignInAgain) {
  const QString email = QStringLiteral("ada@example.com");
  const QString password = QStringLiteral("correct horse");
  AccountSubpageBody* account = openAccount();
  ASSERT_TRUE(account);
  saveSnapshot(root->grab().toImage(), QStringLiteral("account_signed_out"));

  SignInScreen* screen = openSignIn();
  ASSERT_TRUE(screen);
  SignInForm* form = screen->form();
  // The form opens for signing in; the toggle has to come first, as the name field belongs to a
  // sign-up.
  click(form->findChild<QPushButton*>(QStringLiteral("modeToggle")));
  ASSERT_TRUE(form->signUpMode());
  type(form, "nameField", QStringLiteral("Ada"));
  // The two leading spaces are deliberate. The outbox lookup, the notice and the account row below
  // use the plain address, so they pass only if the form trims what was typed.
  type(form, "emailField", QStringLiteral("  ") + email);
  type(form, "passwordField", password);
  saveSnapshot(root->grab().toImage(), QStringLiteral("sign_up_form"));
  QTest::keyClick(form->findChild<QLineEdit*>(QStringLiteral("passwordField")), Qt::Key_Return);
  // If the wait runs out, the form's own error is printed, which tells a refusal by the server
  // from a mere timeout.
  ASSERT_TRUE(waitFor([&] { return form->awaitingVerification(); }, 20'000))
      << form->error().value_or(QString()).toStdString();
  VerifyEmailPanel* panel = form->panel();
  ASSERT_TRUE(panel);
  root->paintNow();
  saveSnapshot(root->grab().toImage(), QStringLiteral("verify_email_panel"));
  // After a sign-up the creation sent the mail; the panel sent none.
  EXPECT_FALSE(panel->sent());
  EXPECT_EQ(panel->pollTimer()->interval(), 5000);
  EXPECT_TRUE(panel->pollTimer()->isActive());
  // Unverified: no cloud service may act, and nothing is linked.
  EXPECT_FALSE(root->cloud()->usableUid()());
  EXPECT_EQ(root->appState().users().uid, QStringLiteral("default"));

  // The mail is in the outbox; following its link verifies the address.
  const QString code = server->lastCode(email);
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(server->page(QStringLiteral("/verify?code=") + code).status, 200);
  // The panel's next poll notices and the screen closes by itself.
  QMetaObject::invokeMethod(panel->pollTimer(), "timeout");
  // The timeout signal is raised by hand so that the test need not sit through the five-second
  // interval; the answer still comes over the event loop.
  ASSERT_TRUE(waitFor([&] { return !navigator->findChild<SignInScreen*>(); }, 20'000));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Account created — your data on this device now syncs to ") + email +
                QStringLiteral("."));

  // The local data joins the account and syncs.
  const QString uid = auth().uid().value_or(QString());
  // A missing uid becomes an empty string here and ends the test, so the comparisons below never
  // run against nothing.
  ASSERT_FALSE(uid.isEmpty());
  // The waits follow the order of the work: the profile takes the account's uid, then the one
  // local task reaches the server, then the count of unsynced changes falls to 0.
  ASSERT_TRUE(waitFor([&] { return root->appState().users().uid == uid; }));
  ASSERT_TRUE(waitFor([&] { return taskDocumentsOnServer() == 1; }, 20'000));
  ASSERT_TRUE(waitFor([&] { return root->appState().unsyncedCount() == 0; }, 20'000));
  root->paintNow();
  saveSnapshot(root->grab().toImage(), QStringLiteral("account_signed_in"));

  auto* hub = root->findChild<SettingsPage*>();
  ASSERT_TRUE(hub);
  EXPECT_EQ(hub->row(QStringLiteral("Account"))->subtitle(), email);
  signOutKeepingData();
  // Signing out this way leaves the task on the device, so the second sign-in again has local data
  // to join.
  EXPECT_EQ(root->appState().tasks().size(), 1u);
  EXPECT_EQ(hub->row(QStringLiteral("Account"))->subtitle(), QStringLiteral("Sign in to sync and share"));

  // A wrong password shows the server's own words.
  screen = openSignIn();
  // The first screen closed after verification, so both the screen and form pointers must be
  // fetched anew; the old ones must not be used.
  ASSERT_TRUE(screen);
  form = screen->form();
  type(form, "emailField", email);
  type(form, "passwordField", QStringLiteral("wrong horse"));
  click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
  ASSERT_TRUE(waitFor([&] { return form->error().has_value(); }, 20'000));
  EXPECT_EQ(*form->error(), QStringLiteral("The e-mail address or the password is wrong."));
  EXPECT_FALSE(form->busy());
  saveSnapshot(root->grab().toImage(), QStringLiteral("sign_in_wrong_password"));

  // Only the password is typed again; the address is still in the field from the refused attempt.
  type(form, "passwordField", password);
  // The notice of the sign-up has had its time on screen.
  SnackBarMessenger::instance().clear();
  click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
  ASSERT_TRUE(waitFor([&] { return !navigator->findChild<SignInScreen*>(); }, 20'000));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Your data on this device now syncs to ") + email + QStringLiteral("."));
  // The same uid as after the sign-up shows that the second sign-in reached the existing account
  // and made no new one.
  EXPECT_EQ(auth().uid(), uid);
  EXPECT_TRUE(root->cloud()->usableUid()());
}

TEST_F(SignInServerTest, TheNameGivenAtSignUpShowsBeforeTheAddressIsVerified) {
  SignInScreen* screen = openSignIn();
  ASSERT_TRUE(screen);
  SignInForm* form = screen->form();
  click(form->findChild<QPushButton*>(QStringLiteral("modeToggle")));
  // The spaces round the name must be gone by the time it is stored: the account is expected to
  // hold "Ada Lovelace" exactly.
  type(form, "nameField", QStringLiteral(" Ada Lovelace "));
  type(form, "emailField", QStringLiteral("ada@example.com"));
  type(form, "passwordField", QStringLiteral("correct horse"));
  QTest::keyClick(form->findChild<QLineEdit*>(QStringLiteral("passwordField")), Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return form->awaitingVerification(); }, 20'000))
      << form->error().value_or(QString()).toStdString();
  // The name is waited for on its own, since the panel awaiting verification may show before the
  // name has reached the current user.
  ASSERT_TRUE(waitFor([&] {
    const auto user = auth().currentUser();
    return user && user->displayName == QStringLiteral("Ada Lovelace");
  }, 20'000));
  // Guards the point of the test: were the address already verified, the header checks below would
  // prove nothing about the unverified state.
  ASSERT_FALSE(root->cloud()->usableUid()());

  // Opens the account page afresh and returns its visible header, or null if the page or such a
  // header is missing. The page owns the header, so a pointer from one call should not be kept
  // past the next.
  const auto header = [&]() -> ProfileHeader* {
    AccountSubpageBody* account = reopenAccount();
    if (!account) return nullptr;
    for (ProfileHeader* h : account->findChildren<ProfileHeader*>())
      if (h->isVisible()) return h;
    return nullptr;
  };
  ProfileHeader* shown = header();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("profileName"))->text(), QStringLiteral("Ada Lovelace"));
  EXPECT_EQ(shown->avatar()->initial(), QStringLiteral("A"));
  // The page is reopened before the picture is taken, so the header in it is one built under the
  // look being shown; the returned pointer is not needed.
  eachLook(QStringLiteral("account_unverified_named"), [&] {
    header();
    return root->grab().toImage();
  });
}

}  // namespace
}  // namespace lumenfold::test
