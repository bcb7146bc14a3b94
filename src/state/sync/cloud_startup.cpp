#include "state/sync/cloud_startup.h"

#include <QDebug>

#include "platform/cloud/in_process_cloud.h"
#include "platform/cloud/network_cloud.h"
#include "state/app_state/app_state.h"
#include "state/sync/cloud_setting_keys.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"
#include "state/sync/profile_service.h"
#include "state/sync/published_templates_service.h"

namespace lumenfold {

QCoro::Task<CloudConfig> CloudConfig::read(SettingsAccess& settings) {
  const std::optional<QString> backend = co_await settings.getSetting(settings::kCloudBackend.name());
  const std::optional<QString> address = co_await settings.getSetting(settings::kCloudAddress.name());
  CloudConfig config;
  config.address = address.value_or(QString());
  const std::optional<QString> clientId = co_await settings.getSetting(settings::kGoogleClientId.name());
  const std::optional<QString> secret =
      co_await settings.getSetting(settings::kGoogleClientSecret.name());
  const std::optional<QString> authAt =
      co_await settings.getSetting(settings::kGoogleAuthEndpoint.name());
  const std::optional<QString> tokenAt =
      co_await settings.getSetting(settings::kGoogleTokenEndpoint.name());
  config.google.clientId = clientId.value_or(QString()).trimmed();
  config.google.clientSecret = secret.value_or(QString()).trimmed();
  if (authAt && !authAt->trimmed().isEmpty()) config.google.authorizationEndpoint = QUrl(authAt->trimmed());
  if (tokenAt && !tokenAt->trimmed().isEmpty()) config.google.tokenEndpoint = QUrl(tokenAt->trimmed());
  if (backend == QStringLiteral("in-process")) {
    config.backend = Backend::InProcess;
  } else if (backend == QStringLiteral("network")) {
    config.backend = Backend::Network;
  }
  co_return config;
}

CloudClients CloudClients::inProcess(const std::shared_ptr<InProcessCloud>& cloud) {
  CloudClients clients;
  clients.backend = cloud;
  auto auth = std::make_unique<InProcessAuthClient>(*cloud);
  clients.documents = std::make_unique<InProcessDocumentStore>(*cloud, auth.get());
  clients.auth = std::move(auth);
  return clients;
}

QCoro::Task<std::optional<CloudClients>> initCloud(const CloudConfig& configArgument,
                                                   SecretStore* secrets) {
  const CloudConfig config = configArgument;
  switch (config.backend) {
    case CloudConfig::Backend::None:
      co_return std::nullopt;
    case CloudConfig::Backend::Network: {
      auto cloud = std::make_shared<NetworkCloud>(QUrl(config.address), secrets);
      co_await cloud->restoreSession();
      CloudClients clients;
      clients.backend = cloud;
      clients.auth = std::make_unique<NetworkAuthClient>(*cloud);
      clients.documents = std::make_unique<NetworkDocumentStore>(*cloud);
      co_return clients;
    }
    case CloudConfig::Backend::InProcess:
      co_return CloudClients::inProcess(std::make_shared<InProcessCloud>(config.address));
  }
  co_return std::nullopt;
}

CloudSession::CloudSession(CloudClients clients, AppState& app, SyncTimerFactory timers,
                           QObject* parent)
    : SyncStatusSource(parent),
      clients_(std::move(clients)),
      app_(app),
      auth_(std::make_unique<AuthService>(*clients_.auth)),
      meter_(std::make_unique<CostMeter>()),
      gateway_(std::make_unique<CloudFirestoreGateway>(*meter_, *clients_.documents)) {
  sync_ = std::make_unique<FirestoreSyncService>(firestoreCollectionsFor(app), usableUid(),
                                                 *gateway_, *meter_, app, true, std::move(timers));
  connect(sync_.get(), &FirestoreSyncService::changed, this, &SyncStatusSource::changed);
  profileGateway_ =
      std::make_unique<CloudProfileGateway>(*meter_, *clients_.documents, *clients_.auth);
  AuthService* auth = auth_.get();
  profile_ = std::make_unique<ProfileService>(
      app, *profileGateway_,
      [auth]() -> std::optional<QString> {
        const auto user = auth->currentUser();
        return user ? std::optional<QString>(user->displayName) : std::nullopt;
      },
      [auth]() -> std::optional<QString> {
        const auto user = auth->currentUser();
        return user ? user->email : std::nullopt;
      },
      usableUid());
  profile_->onCloudGhostOverrides = [&app](const QStringList& on, const QStringList& off) {
    app.adoptGhostOverrides(on, off);
  };
  publishedGateway_ = std::make_unique<CloudPublishedTemplateGateway>(*meter_, *clients_.documents);
  ProfileService* profile = profile_.get();
  published_ = std::make_unique<PublishedTemplatesService>(
      app, *publishedGateway_, usableUid(), [profile] { return profile->displayName(); });
  connect(auth_.get(), &AuthService::authChanges, this, &CloudSession::onAuthChanged);
}

CloudSession::~CloudSession() {
  published_->dispose();
  profile_->dispose();
  sync_->dispose();
}

std::function<std::optional<QString>()> CloudSession::usableUid() const {
  AuthService* auth = auth_.get();
  return [auth]() -> std::optional<QString> {
    if (!auth->accountReady()) return std::nullopt;
    return auth->uid();
  };
}

void CloudSession::start() {
  profile_->start();
  published_->start();
  sync_->start();
}

void CloudSession::resumeAfterSignIn() {
  profile_->resume();
  published_->resume();
  [[maybe_unused]] auto run = sync_->resume();
}

void CloudSession::resetForSignOut() {
  profile_->resetLocal();
  published_->resetLocal();
}

bool CloudSession::accountReady() const { return auth_->accountReady(); }

FirestoreSyncStatus CloudSession::syncStatus() const { return sync_->status(); }

void CloudSession::onAuthChanged() {
  const std::optional<QString> uid = usableUid()();
  if (!uid) {
    // The next verified sign-in resumes again.
    if (resumedFor_) {
      resumedFor_.reset();
      emit changed();
    }
    return;
  }
  if (*uid != app_.users().uid || resumedFor_ == uid) return;
  resumedFor_ = uid;
  emit changed();
  resumeAfterSignIn();
}

}  // namespace lumenfold
