#pragma once

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/cloud/in_process_cloud.h"
#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/database/app_database.h"
#include "state/database_test_support.h"
#include "state/persistence_coordinator.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/profile_service.h"
#include "state/sync/published_templates_service.h"
#include "state/sync/sync_fixture.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"

namespace lumenfold::test {

// One planner as the published-template screens see it: a model with its
// own database, a cloud session signed in to its own account, and a
// window publishing the model, the session, the theme, the router and the
// snack bars to the dialogs opened over it.
class PublishedClient {
 public:
  PublishedClient(CloudClients clients, ManualTimers& timers) {
    const QString path = dir_.filePath(QStringLiteral("planner.db"));
    app.persistence().setOpener(countedOpener(path));
    complete(app.load());
    app.undo().enable();
    session = std::make_unique<CloudSession>(std::move(clients), app, timers.factory());
    scope = std::make_unique<CloudSessionScope>(*session);
    theme = std::make_unique<ThemeScope>(plannerTheme(0xFF6750A4u, Brightness::Light, false));
    Scope<AppState>::provide(&window, &app);
    Scope<CloudSessionScope>::provide(&window, scope.get());
    Scope<ThemeScope>::provide(&window, theme.get());
    Scope<AppRouter>::provide(&window, &router);
    overlay = new SnackBarOverlay(&window);
    window.resize(900, 640);
    window.show();
    session->start();
  }
  ~PublishedClient() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->parentWidget() &&
                                               d->parentWidget()->window() == &window) {
        d->reject();
      }
    }
    session.reset();
    complete(app.flush());
  }

  // Signs up (or in), follows the verification link, and makes the account
  // the current local profile; the published list has loaded by then.
  QString signIn(const QString& email, const std::function<void(const QString&)>& confirm) {
    AuthService& auth = session->auth();
    try {
      complete(auth.signIn(email, QStringLiteral("secret-1")));
    } catch (const CloudError&) {
      complete(auth.signUp(email, QStringLiteral("secret-1"), {}));
    }
    const QString uid = *auth.uid();
    confirm(uid);
    complete(auth.refreshEmailVerified());
    complete(app.adoptFirebaseUser(uid));
    session->resumeAfterSignIn();
    settle();
    return uid;
  }
  // Runs what the session started (database and cloud calls included)
  // until nothing is left to run.
  void settle() {
    drain([this] {
      const auto* network = qobject_cast<NetworkCloud*>(session->backend());
      return network && network->callsInFlight() > 0;
    });
  }
  PublishedTemplatesService& published() { return session->published(); }

  QTemporaryDir dir_;
  AppState app;
  AppRouter router;
  std::unique_ptr<CloudSession> session;
  std::unique_ptr<CloudSessionScope> scope;
  std::unique_ptr<ThemeScope> theme;
  QWidget window;
  SnackBarOverlay* overlay = nullptr;
};

// The dialog of type T shown last, once it is on screen.
template <class T>
T* dialogShown() {
  T* found = nullptr;
  spinUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) found = d;
    return found != nullptr;
  });
  return found;
}

// The visible button under `root` that reads `text`.
inline QAbstractButton* visibleButton(QWidget* root, const QString& text) {
  if (!root) return nullptr;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    if (b->isVisible() && b->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == text) return b;
  return nullptr;
}

// The same, once a rebuild has shown it (added widgets show a turn later).
inline QAbstractButton* buttonNamed(QWidget* root, const QString& text) {
  QAbstractButton* found = nullptr;
  spinUntil([&] { return (found = visibleButton(root, text)) != nullptr; });
  return found;
}

// What buttons the root holds, for a failure's message.
inline std::string buttonsOf(QWidget* root) {
  std::string out;
  if (!root) return "(no root)";
  out += root->isVisible() ? "[shown] " : "[hidden] ";
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
    out += b->text().toStdString() + (b->isVisible() ? "+ " : "- ");
  return out;
}

// Clicks the button, failing the test rather than clicking nothing.
#define CLICK_BUTTON(root, text)                                   \
  do {                                                             \
    QAbstractButton* button_ = buttonNamed((root), (text));        \
    ASSERT_TRUE(button_) << QString(text).toStdString() << buttonsOf(root); \
    QTest::mouseClick(button_, Qt::LeftButton);                    \
  } while (false)

}  // namespace lumenfold::test
