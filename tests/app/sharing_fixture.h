/*
 * Builds a complete signed-in person, from the network cloud through the sync engine and the
 * sharing services to a window showing their state, and a fixture in which several such people
 * meet on one server. In `SharingPerson` each layer refers to the one built before it: gateways
 * use the device's store, services use the gateways, and the window publishes the services to its
 * views. The destructor lets running calls finish and takes the window down before the services.
 * The fixture's helpers may run events while they look, so a widget found earlier can be gone
 * after the next call.
 */
#pragma once

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "platform/cloud/network_cloud.h"
#include "platform/secrets/memory_secret_store.h"
#include "server/server_harness.h"
#include "state/controllers/app_router.h"
#include "state/shares/invite_api.h"
#include "state/shares/share_gateways.h"
#include "state/shares/shares_service.h"
#include "state/sync/inbox_service.h"
#include "state/sync/profile_service.h"
#include "state/sync/sync_fixture.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/sharing/cloud_sharing.h"
#include "widgets/kit/cloud_session_scope.h"

namespace lumenfold::test {

// One person's planner on screen: a model, its sync engine and sharing
// service signed in to its own account of the sync server, and a window
// that publishes them to the sharing views as the program does.
struct SharingPerson {
  SharingPerson(ServerHarness& server, MemorySecretStore& secrets, ManualTimers& timers,
                const QString& email, Brightness brightness = Brightness::Light) {
    // The device receives shared ownership of the cloud with the clients. `network` is only a
    // plain pointer to it, good for as long as `device` lives.
    auto cloud = std::make_shared<NetworkCloud>(server.url(QString()), &secrets);
    network = cloud.get();
    CloudClients clients;
    clients.backend = cloud;
    clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
    clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
    // Taken before `clients` is moved into the device. Only the owning pointer moves; the auth
    // client stays at its address, so the pointer remains good for the gateway and the API below.
    AuthClient* authClient = clients.auth.get();
    device = std::make_unique<SyncDevice>(std::move(clients), timers);
    // Stands in for the person reading the mail: it fetches the last code the server holds for
    // this address and applies it. With no code yet, nothing is posted.
    uid = device->signIn(email, [&server, email](const QString&) {
      const QString code = server.lastCode(email);
      if (!code.isEmpty()) server.post("/v1/accounts/applyCode", {{"code", code.toStdString()}});
    }, true);
    shareGateway = std::make_unique<CloudShareGateway>(device->meter, device->scripted);
    inviteGateway = std::make_unique<CloudShareInviteGateway>(device->meter, device->scripted);
    profileGateway = std::make_unique<CloudProfileGateway>(device->meter, device->scripted, *authClient);
    profiles = std::make_unique<CloudMemberProfiles>(device->meter, *profileGateway);
    // A coroutine made from a lambda reads its captures from the lambda object, not from its own
    // frame, so the object called has to live until the call ends. The address is taken by value
    // and so lives in the frame.
    lookup = [p = profiles.get()](QString address) -> QCoro::Task<std::optional<QString>> {
      co_return co_await p->lookupUidByEmail(address);
    };
    api = std::make_unique<InviteApi>(*authClient, server.url(QString()));
    AuthService* a = &device->auth;
    // The uid is asked for through a callback and is empty until `accountReady()` holds, so the
    // service does not take an account for usable while its sign-in is unfinished.
    service = std::make_unique<SharesService>(SharesService::Deps{
        device->app, *shareGateway, *profiles, *device->sync,
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; },
        *inviteGateway, {}, api->poster(), QStringLiteral("https://lumenfold.app")});
    broadcasts = std::make_unique<CloudBroadcastGateway>(device->meter, device->scripted);
    inbox = std::make_unique<InboxService>(
        device->app, *service, *broadcasts,
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; });
    AuthService* au = &device->auth;
    profile = std::make_unique<ProfileService>(
        device->app, *profileGateway,
        [au]() -> std::optional<QString> {
          const auto user = au->currentUser();
          return user ? std::optional<QString>(user->displayName) : std::nullopt;
        },
        [au]() -> std::optional<QString> {
          const auto user = au->currentUser();
          return user ? user->email : std::nullopt;
        },
        [a]() -> std::optional<QString> { return a->accountReady() ? a->uid() : std::nullopt; });
    // Nothing is started before all the services exist: the sharing service was given the sync
    // engine, and the inbox the sharing service.
    profile->start();
    device->sync->start();
    service->start();
    inbox->start();

    window = std::make_unique<QWidget>();
    window->resize(900, 640);
    // The theme scope, the session scope and the overlay get the window as parent and have no
    // owner here. Their plain pointers are not to be used once the window is gone.
    themes = new ThemeScope(plannerTheme(kAccentSeeds[1], brightness, false), window.get());
    Scope<ThemeScope>::provide(window.get(), themes);
    session = new CloudSessionScope(*service, [a] { return a->accountReady(); }, window.get());
    Scope<CloudSessionScope>::provide(window.get(), session);
    installCloudSharing(window.get(), window.get(), *service, device->auth, lookup);
    Scope<InboxService>::provide(window.get(), inbox.get());
    Scope<AppRouter>::provide(window.get(), &router);
    overlay = new SnackBarOverlay(window.get());
    window->show();
  }
  ~SharingPerson() {
    // An answer or a role change still on its way finishes with this
    // person's services, not after them.
    spinUntil([this] { return !service->busy(); });
    // Pending sync work is finished while the window and the services still exist to receive its
    // results.
    settle(*device->sync);
    SnackBarMessenger::instance().clear();
    // The views use the services, so the window goes first. Objects waiting for `deleteLater` are
    // deleted right after it, or they would outlive what they refer to.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The inbox reads from the sharing service, so it is disposed of before it.
    inbox->dispose();
    service->dispose();
    profile->dispose();
    // A call still on its way ends before its cloud goes.
    spinUntil([this] { return network->callsInFlight() == 0; });
  }

  AppState& app() { return device->app; }
  QString role(const QString& shareId) { return service->roleFor(shareId).value_or(QString()); }

  NetworkCloud* network = nullptr;
  // Members are destroyed in reverse order, so this order is part of the design: the inbox goes
  // before the sharing service, that before its gateways, and the device with its store after
  // them.
  std::unique_ptr<SyncDevice> device;
  QString uid;
  CloudSharing::Lookup lookup;
  std::unique_ptr<CloudShareGateway> shareGateway;
  std::unique_ptr<CloudShareInviteGateway> inviteGateway;
  std::unique_ptr<CloudProfileGateway> profileGateway;
  std::unique_ptr<CloudMemberProfiles> profiles;
  std::unique_ptr<ProfileService> profile;
  std::unique_ptr<InviteApi> api;
  std::unique_ptr<SharesService> service;
  std::unique_ptr<CloudBroadcastGateway> broadcasts;
  std::unique_ptr<InboxService> inbox;
  AppRouter router;
  std::unique_ptr<QWidget> window;
  ThemeScope* themes = nullptr;
  CloudSessionScope* session = nullptr;
  SnackBarOverlay* overlay = nullptr;
};

struct SharingScreensTest : ::testing::Test {
  // One clock, one set of timers and one secret store serve all the people of a test. They and the
  // server are members, so they outlive the people a test creates as local variables.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  std::unique_ptr<ServerHarness> server = std::make_unique<ServerHarness>();
  MemorySecretStore secrets;

  void SetUp() override {
    if (!server->ok()) GTEST_SKIP() << server->error().toStdString();
    SnackBarMessenger::instance().clear();
  }
  // For conditions that depend on another person: both people and the timers are handed on. `spin`
  // below is enough where this process's event loop alone brings the answer.
  bool until(const std::function<bool()>& done, std::vector<SharingPerson*> people) {
    return untilAnswered(done, people, timers);
  }
  // Runs the event loop (server replies included) until `done` holds.
  static bool spin(const std::function<bool()>& done) { return spinUntil(done); }

  // Gives null when no visible window of that name appears in time, or when it is not a `T`. The
  // name is compared exactly.
  template <class T = QDialog>
  static T* openDialog(const QString& objectName) {
    T* found = nullptr;
    spinUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == objectName) found = qobject_cast<T*>(w);
      }
      return found != nullptr;
    });
    return found;
  }
  // A button's text may hold an ampersand for its keyboard shortcut, so it is removed first:
  // "&Share" matches "Share". `text()` returns a copy, and the button keeps its own.
  static QAbstractButton* button(QWidget* under, const QString& text) {
    for (QAbstractButton* b : under->findChildren<QAbstractButton*>()) {
      if (b->isVisible() && b->text().remove(u'&') == text) return b;
    }
    return nullptr;
  }
  // A failed assertion returns only from this helper. The test is marked as failed but goes on
  // with its next line.
  static void click(QAbstractButton* b) {
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // One turn of the event loop, read as the user would see it after: a view
  // rebuilt during the turn shows what it added by a queued call, which the
  // turn itself leaves for the next one.
  static void turn() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  }
  // The child shown under that name: rebuilt views hide what they drop
  // and show what they add a turn later.
  template <class T>
  static T* shown(QWidget* under, const QString& name) {
    turn();
    for (T* child : under->findChildren<T*>(name)) {
      if (child->isVisible()) return child;
    }
    return nullptr;
  }
  // The texts are copies taken at one moment, so the list stays usable after the dialog has
  // rebuilt its labels. Empty and hidden labels are left out.
  static QStringList labels(QWidget* under) {
    turn();
    QStringList out;
    for (QLabel* l : under->findChildren<QLabel*>()) {
      if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    }
    return out;
  }
  static QString snack() { return SnackBarMessenger::instance().currentText(); }
};

}  // namespace lumenfold::test
