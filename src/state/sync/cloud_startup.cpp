/*
 * Reads from the settings which cloud to use, builds that backend's clients and wires the cloud
 * services into one session. CloudConfig::read() feeds initCloud(), and CloudSession takes over
 * the resulting clients and lends them to the gateways and services it owns. The services all ask
 * the same usableUid() closure whether they may work, so holding cloud work or losing the verified
 * account stops them together. Auth events arrive at onAuthChanged(), which resumes the services
 * once per account and remembers it in resumedFor_.
 */
#include "state/sync/cloud_startup.h"

#include <QDebug>
#include <QPointer>

#include "platform/cloud/in_process_cloud.h"
#include "platform/cloud/network_cloud.h"
#include "state/app_state/app_state.h"
#include "state/sync/cloud_setting_keys.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_firestore_gateway.h"
#include "state/sync/cost_meter.h"
#include "state/sync/firestore_sync_service.h"
#include "state/links/deep_link_service.h"
#include "state/shares/invite_api.h"
#include "state/shares/share_gateways.h"
#include "state/shares/shares_service.h"
#include "state/sync/inbox_service.h"
#include "state/sync/profile_service.h"
#include "state/sync/published_templates_service.h"
#include "state/push/push_service.h"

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
  // Trimmed so that stray spaces around a pasted value do not become part of the credential.
  config.google.clientId = clientId.value_or(QString()).trimmed();
  config.google.clientSecret = secret.value_or(QString()).trimmed();
  // A missing or blank setting keeps the endpoint that OAuthClientConfig starts with.
  if (authAt && !authAt->trimmed().isEmpty()) config.google.authorizationEndpoint = QUrl(authAt->trimmed());
  if (tokenAt && !tokenAt->trimmed().isEmpty()) config.google.tokenEndpoint = QUrl(tokenAt->trimmed());
  // The match is exact. A missing setting or any other text leaves Backend::None, and the planner
  // stays local.
  if (backend == QStringLiteral("in-process")) {
    config.backend = Backend::InProcess;
  } else if (backend == QStringLiteral("network")) {
    config.backend = Backend::Network;
  }
  co_return config;
}

CloudClients CloudClients::inProcess(const std::shared_ptr<InProcessCloud>& cloud) {
  CloudClients clients;
  // Both clients are built on a reference to the cloud, so the shared pointer has to travel with
  // them to keep it alive.
  clients.backend = cloud;
  auto auth = std::make_unique<InProcessAuthClient>(*cloud);
  // The store takes a plain pointer to the auth client. Moving the unique_ptr afterwards is fine,
  // since the object itself stays where it is.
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
      // Awaited before any client is built: a failure leaves by exception, without half-made
      // clients, and the clients start out on a cloud whose restore has finished.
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
  // Each enumerator returns above; this covers a value outside the enum.
  co_return std::nullopt;
}

namespace {

// Owned shares are deleted and the others left; the names of owned shares
// that could not be deleted are answered, since the account must not go
// while they remain.
QCoro::Task<QStringList> deleteOrLeaveShares(SharesService& shares, QString uid) {
  QStringList remaining;
  for (const SharesService::SharePtr& share : shares.shares()) {
    if (share->ownerUid == uid) {
      const bool deleted = co_await shares.deleteShare(share->id);
      // A refused deletion does not end the loop: with A and B owned and B refused, A is gone and
      // the answer is B's name alone.
      if (!deleted) remaining.append(share->name);
    } else {
      co_await shares.leaveShare(share->id);
    }
  }
  co_return remaining;
}

}  // namespace

// Builds each service after those it borrows. In the initializer list auth_, meter_ and gateway_
// use clients_ and one another, so the header must keep declaring them in that order. The lambdas
// hold plain pointers to sibling members or a reference to the app, which therefore has to outlive
// the session.
CloudSession::CloudSession(CloudClients clients, AppState& app, SyncTimerFactory timers,
                           QObject* parent)
    : SyncStatusSource(parent),
      clients_(std::move(clients)),
      app_(app),
      auth_(std::make_unique<AuthService>(*clients_.auth)),
      meter_(std::make_unique<CostMeter>()),
      gateway_(std::make_unique<CloudFirestoreGateway>(*meter_, *clients_.documents)) {
  sync_ = std::make_unique<FirestoreSyncService>(firestoreCollectionsFor(app), usableUid(),
                                                 *gateway_, *meter_, app, true, timers);
  connect(sync_.get(), &FirestoreSyncService::changed, this, &SyncStatusSource::changed);
  profileGateway_ =
      std::make_unique<CloudProfileGateway>(*meter_, *clients_.documents, *clients_.auth);
  AuthService* auth = auth_.get();
  // The two lambdas read the signed-in user at the time they are asked, so a later change of name
  // or address is seen without a new ProfileService.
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
  // A shared event ghosted here follows the account to its other devices.
  connect(&app, &AppState::ghostOverridesChanged, profile_.get(),
          [profile = profile_.get()](const QStringList& on, const QStringList& off) {
            // Nobody awaits the save; the task runs on by itself after the variable is gone.
            [[maybe_unused]] auto save = profile->setGhostOverrides(on, off);
          });
  pushGateway_ = std::make_unique<CloudPushGateway>(*meter_, *clients_.documents);
  // The last use of the timers, so they are moved; the sync engine above had to leave them intact.
  push_ = std::make_unique<PushService>(app, usableUid(), *pushGateway_, std::move(timers));
  connect(auth_.get(), &AuthService::authChanges, this, &CloudSession::onAuthChanged);

  shareGateway_ = std::make_unique<CloudShareGateway>(*meter_, *clients_.documents);
  inviteGateway_ = std::make_unique<CloudShareInviteGateway>(*meter_, *clients_.documents);
  // Null for the in-process cloud, and the invite API then gets an empty address.
  const auto network = std::dynamic_pointer_cast<NetworkCloud>(clients_.backend);
  memberProfiles_ = std::make_unique<CloudMemberProfiles>(*meter_, *profileGateway_);
  inviteApi_ = std::make_unique<InviteApi>(*clients_.auth, network ? network->address() : QUrl());
  shares_ = std::make_unique<SharesService>(SharesService::Deps{
      app, *shareGateway_, *memberProfiles_, *sync_, usableUid(), *inviteGateway_,
      InvitePolicySource{[profile = profile_.get()] { return profile->invitePolicy(); },
                         [profile = profile_.get()] { return profile->friendUids(); }},
      inviteApi_->poster(), QStringLiteral("https://") + shareLinkHost()});
  broadcasts_ = std::make_unique<CloudBroadcastGateway>(*meter_, *clients_.documents);
  inbox_ = std::make_unique<InboxService>(app, *shares_, *broadcasts_, usableUid());
  // The pending invitations depend on the invite policy and the friends.
  connect(profile_.get(), &ProfileService::changed, shares_.get(), &SharesService::changed);
  // Evaluated when the hook is called, so it answers the shares of that moment, not those at
  // construction.
  hooks_.shareIds = [shares = shares_.get()] {
    QStringList ids;
    for (const SharesService::SharePtr& share : shares->shares()) ids.append(share->id);
    return ids;
  };
  // These hooks take the uid straight from the auth service, not from usableUid(), so account
  // cleanup still knows the account while cloud work is held.
  hooks_.deletePublishedTemplates = [published = published_.get(), this] {
    return published->deleteAllOf(auth_->uid().value_or(QString()));
  };
  hooks_.deleteOrLeaveShares = [shares = shares_.get(), this] {
    return deleteOrLeaveShares(*shares, auth_->uid().value_or(QString()));
  };
}

CloudSession::~CloudSession() {
  // Everything is disposed while all members still exist, users before what they use: the inbox
  // before the shares, the shares before the profile and the sync engine.
  published_->dispose();
  inbox_->dispose();
  push_->dispose();
  shares_->dispose();
  profile_->dispose();
  sync_->dispose();
}

// Returns a question to ask again, not a uid: each call checks the hold and the account anew. The
// closure keeps a plain pointer to the session and must not be called after it is gone.
std::function<std::optional<QString>()> CloudSession::usableUid() const {
  const CloudSession* self = this;
  return [self]() -> std::optional<QString> {
    if (self->held_ || !self->auth_->accountReady()) return std::nullopt;
    return self->auth_->uid();
  };
}

void CloudSession::holdCloudWork(bool held) {
  // Taking the hold emits nothing; usableUid() just answers nullopt from then on. An auth event
  // during the hold clears resumedFor_, so the release finds the account not yet resumed and
  // starts it again.
  if (held_ == held) return;
  held_ = held;
  // Released with the account still ready: the next event resumes it.
  if (!held_) onAuthChanged();
}

QStringList CloudSession::shareIdsToPurge() const {
  // Local ids come first, then those known only to the sharing service: local a, b and hook b, c
  // give a, b, c.
  QStringList ids = app_.localShareIds();
  if (hooks_.shareIds) {
    for (const QString& id : hooks_.shareIds())
      if (!ids.contains(id)) ids.append(id);
  }
  return ids;
}

QCoro::Task<> CloudSession::purgeSharedRecords() {
  const QPointer<CloudSession> self(this);
  // The list is built once before the first round, so purging cannot change what is being walked.
  for (const QString& id : shareIdsToPurge()) {
    // The session may have been destroyed during the previous await, so this comes before any
    // member is touched.
    if (!self) co_return;
    app_.purgeShareRecords(id);
    // With its cursor kept, a later pull of the same share would start after it and never bring
    // back the purged records.
    co_await sync_->clearShareCursors(id);
  }
}

void CloudSession::start() {
  profile_->start();
  published_->start();
  sync_->start();
  shares_->start();
  inbox_->start();
}

void CloudSession::resumeAfterSignIn() {
  profile_->resume();
  published_->resume();
  // Started but not awaited, so the services below resume without waiting for a sync run to
  // finish.
  [[maybe_unused]] auto run = sync_->resume();
  shares_->resume();
  inbox_->resume();
}

void CloudSession::resetForSignOut() {
  profile_->resetLocal();
  published_->resetLocal();
  push_->resetLocal();
  shares_->resetLocal();
  inbox_->resetLocal();
}

MemberProfileGateway& CloudSession::memberProfiles() const { return *memberProfiles_; }

bool CloudSession::accountReady() const { return auth_->accountReady(); }

FirestoreSyncStatus CloudSession::syncStatus() const { return sync_->status(); }

// One recorded sync time is enough; how long ago it was does not matter here.
bool CloudSession::hasCompletedSync() const { return sync_->lastSyncedAt().has_value(); }

void CloudSession::onAuthChanged() {
  const std::optional<QString> uid = usableUid()();
  if (!uid) {
    // The next verified sign-in resumes again.
    if (resumedFor_) {
      resumedFor_.reset();
      shares_->resetLocal();
      inbox_->resetLocal();
      emit changed();
    }
    return;
  }
  // Two reasons to wait. If the account is u1 while the local profile is still u2, resuming would
  // mix them, so resumedFor_ stays unset for a later event. If u1 was already resumed, this is
  // just another change of the user, such as a reload.
  if (*uid != app_.users().uid || resumedFor_ == uid) return;
  // Recorded before the signal and the resume, so an auth event set off by either stops at the
  // check above instead of resuming twice.
  resumedFor_ = uid;
  emit changed();
  resumeAfterSignIn();
}

}  // namespace lumenfold
