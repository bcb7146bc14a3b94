#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "app/startup.h"
#include "pages/settings/account_section.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/root_shell.h"
#include "pages/shell/settings_button.h"
#include "platform/cloud/network_cloud.h"
#include "server/server_harness.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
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

// The program itself, pointed at a sync server of the test's own on a
// throwaway PostgreSQL, driven through its screens.
class CloudAppTest : public ::testing::Test {
 protected:
  CloudAppTest() { animation::setDurationFactor(0); }
  ~CloudAppTest() override { animation::setDurationFactor(1); }

  void SetUp() override {
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    AppState seeded;
    ASSERT_FALSE(complete(seeded.load()));
    seeded.addTask(QStringLiteral("Water the plants"));
    complete(seeded.setSetting(QStringLiteral("cloud_backend"), QStringLiteral("network")));
    complete(seeded.setSetting(QStringLiteral("cloud_address"), server->url(QString()).toString()));
    complete(seeded.flush());
    root = makePlannerRoot({1000, 720});
    root->show();
    complete(startPlanner(*root));
    ASSERT_TRUE(root->cloud());
    navigator = qobject_cast<RootShell*>(root->screen())->navigator();
  }
  void TearDown() override {
    if (!root) return;
    // Signed out, so the keyring keeps no session of this test's server.
    if (root->cloud()->auth().uid()) complete(root->cloud()->auth().signOut());
    // Calls the session started still hold memory until they land.
    if (auto* network = qobject_cast<NetworkCloud*>(root->cloud()->backend()))
      waitFor([network] { return network->callsInFlight() == 0; }, 30'000);
    // What the last sign-in said is no news to the next test.
    SnackBarMessenger::instance().clear();
  }

  // An account made and verified on the server, then signed in here
  // through the sign-in screen.
  QString signInAs(const QString& email, const QString& password) {
    const SJson made = server->signUp(email, password, true);
    SignInScreen* screen = openSignIn();
    if (!screen) return {};
    SignInForm* form = screen->form();
    type(form, "emailField", email);
    type(form, "passwordField", password);
    click(form->findChild<QPushButton*>(QStringLiteral("submitButton")));
    const QString uid = QString::fromStdString(made["user"]["uid"]);
    if (!waitFor([&] { return root->appState().users().uid == uid && root->cloud()->usableUid()(); },
                 20'000)) {
      return {};
    }
    SnackBarMessenger::instance().clear();
    return uid;
  }
  template <class T>
  T* dialogNamed(const char* name) {
    T* found = nullptr;
    waitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(name)) found = qobject_cast<T*>(w);
      return found != nullptr;
    }, 20'000);
    return found;
  }
  // Saves what `grab` shows in the narrow and the wide window, light and
  // dark, when pictures are asked for; the window ends wide and light.
  // Views take their theme when built, so `grab` builds what it shows.
  void eachLook(const QString& name, const std::function<QImage()>& grab) {
    if (!std::getenv("LUMENFOLD_SNAPSHOT_DIR")) return;
    for (int width : {400, 1000}) {
      for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        complete(root->settings().setThemeMode(mode));
        root->resize(width, 720);
        root->paintNow();
        saveSnapshot(grab(), name + QStringLiteral("_%1_%2").arg(width).arg(mode == ThemeMode::dark ? "dark" : "light"));
      }
    }
    complete(root->settings().setThemeMode(ThemeMode::light));
    root->resize(1000, 720);
    root->paintNow();
  }

  AuthService& auth() { return root->cloud()->auth(); }
  template <class T>
  T* top() {
    root->paintNow();
    return qobject_cast<T*>(navigator->top());
  }
  void click(QAbstractButton* button) {
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    root->paintNow();
  }
  QAbstractButton* button(QWidget* under, const QString& text) {
    for (QAbstractButton* b : under->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text) return b;
    return nullptr;
  }

  // Settings, then Account: the body of the Account subpage.
  AccountSubpageBody* openAccount() {
    if (QWidget* shown = top<QWidget>()) {
      if (auto* body = shown->findChild<AccountSubpageBody*>()) return body;
    }
    if (navigator->depth() == 0) click(root->findChild<SettingsButton*>());
    auto* hub = top<SettingsPage>();
    if (!hub || !hub->row(QStringLiteral("Account"))) return nullptr;
    click(hub->row(QStringLiteral("Account")));
    auto* page = top<QWidget>();
    return page ? page->findChild<AccountSubpageBody*>() : nullptr;
  }
  // The Account subpage built anew, as after a change of theme.
  AccountSubpageBody* reopenAccount() {
    while (navigator->depth() > 0) navigator->popPage(navigator->top());
    return openAccount();
  }
  SignInScreen* openSignIn() {
    AccountSubpageBody* account = openAccount();
    if (!account) return nullptr;
    click(button(account, QStringLiteral("Sign in")));
    return top<SignInScreen>();
  }
  void type(SignInForm* form, const char* field, const QString& text) {
    auto* edit = form->findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_TRUE(edit && edit->isVisible()) << field;
    edit->clear();
    QTest::keyClicks(edit, text);
  }
  // "Sign out" on the Account page, then `choice` in the dialog it opens.
  void chooseOnSignOut(AccountSubpageBody* account, const QString& choice) {
    ASSERT_TRUE(account);
    click(button(account, QStringLiteral("Sign out")));
    auto* ask = dialogNamed<QDialog>("signOutDialog");
    ASSERT_TRUE(ask);
    click(button(ask, choice));
  }
  void signOutKeepingData() {
    ASSERT_NO_FATAL_FAILURE(chooseOnSignOut(openAccount(), QStringLiteral("Keep data on this device")));
    ASSERT_TRUE(waitFor([&] { return !auth().uid(); }, 20'000));
  }
  qint64 taskDocumentsOnServer() {
    server::PgConnection db(server->conninfo());
    return db.exec("SELECT count(*) FROM docs_users WHERE parent LIKE 'users/%/tasks'").integer(0, 0);
  }

  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  QTemporaryDir dir;
  ScopedEnv appData{"APPDATA", dir.path().toUtf8()};
  std::unique_ptr<PlannerApp> root;
  PageNavigator* navigator = nullptr;
};

}  // namespace lumenfold::test
