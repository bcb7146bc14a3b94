#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/auth_client.h"
#include "platform/cloud/document_store.h"
#include "state/controllers/sync_status.h"
#include "state/oauth/google_oauth.h"
#include "state/sync/sync_timers.h"

namespace lumenfold {

class AppState;
class AuthService;
class CloudFirestoreGateway;
class CostMeter;
class FirestoreSyncService;
class InProcessCloud;
class InboxService;
class CloudBroadcastGateway;
class InviteApi;
class SharesService;
class CloudShareGateway;
class CloudShareInviteGateway;
class CloudMemberProfiles;
class MemberProfileGateway;
class CloudProfileGateway;
class ProfileService;
class CloudPublishedTemplateGateway;
class PublishedTemplatesService;
class CloudPushGateway;
class PushService;
class SecretStore;
class SettingsAccess;

// Which cloud the planner talks to, as the settings table names it.
struct CloudConfig {
  enum class Backend { None, InProcess, Network };

  Backend backend = Backend::None;
  QString address;
  // Google sign-in is offered when a client id is configured.
  OAuthClientConfig google;

  static QCoro::Task<CloudConfig> read(SettingsAccess& settings);
};

// The clients of one cloud backend, and whatever keeps that backend alive.
struct CloudClients {
  std::shared_ptr<QObject> backend;
  std::unique_ptr<AuthClient> auth;
  std::unique_ptr<DocumentStore> documents;

  // Clients of a cloud kept in this process, which others may share.
  static CloudClients inProcess(const std::shared_ptr<InProcessCloud>& cloud);
};

// Brings the cloud clients up once per process. None when the settings
// name no backend (the planner stays local); a backend that fails to start
// fails the call. The network backend keeps its session in `secrets`.
QCoro::Task<std::optional<CloudClients>> initCloud(const CloudConfig& config,
                                                   SecretStore* secrets = nullptr);

// What the services of the web service, sharing and published templates
// add to account deletion. Each is empty until its service is built here;
// an empty one has nothing of the account to remove.
struct AccountCleanupHooks {
  // Asks the web service to drop the provider credentials it keeps for
  // the account; fails unless the service confirms it.
  std::function<QCoro::Task<>()> purgeCredentials;
  // Deletes the account's published templates; answers the names of
  // those still there.
  std::function<QCoro::Task<QStringList>()> deletePublishedTemplates;
  // Deletes the shares the account owns, with their collections, and
  // leaves the others; answers the names of owned shares still there.
  std::function<QCoro::Task<QStringList>()> deleteOrLeaveShares;
  // Ids of the shares the account is in, besides those whose records this
  // device holds.
  std::function<QStringList()> shareIds;
};

// The cloud side: the auth service, the one cost meter, the sync gateway
// and engine over the nine personal collections, the sharing service, and
// the verified-account rule they share. It resumes the engine whenever a
// verified account becomes ready as the current local profile, and tells
// the views how sync is doing.
class CloudSession : public SyncStatusSource {
  Q_OBJECT

 public:
  CloudSession(CloudClients clients, AppState& app, SyncTimerFactory timers = wallClockTimers(),
               QObject* parent = nullptr);
  ~CloudSession() override;

  AuthService& auth() const { return *auth_; }
  // The client of the cloud itself, for those that must know its kind.
  QObject* backend() const { return clients_.backend.get(); }
  CostMeter& meter() const { return *meter_; }
  CloudFirestoreGateway& gateway() const { return *gateway_; }
  FirestoreSyncService& sync() const { return *sync_; }
  ProfileService& profile() const { return *profile_; }
  PublishedTemplatesService& published() const { return *published_; }
  // Started by start-up once the window is up, not by start().
  PushService& push() const { return *push_; }
  SharesService& shares() const { return *shares_; }
  // Who uses an address, for sharing tasks with a person.
  MemberProfileGateway& memberProfiles() const;
  InboxService& inbox() const { return *inbox_; }
  // The account's uid while it is signed in with a verified address and
  // cloud work is not held.
  std::function<std::optional<QString>()> usableUid() const;
  AccountCleanupHooks& cleanupHooks() { return hooks_; }
  // While held, every cloud service sees no usable account: no sync cycle,
  // ticker, retry or save starts.
  void holdCloudWork(bool held);
  bool cloudWorkHeld() const { return held_; }
  // The shares whose records sign-out and deletion purge from this device.
  QStringList shareIdsToPurge() const;
  // Drops the records of those shares from the local stores, outside undo,
  // and forgets their cursors.
  QCoro::Task<> purgeSharedRecords();

  void start();
  // After a verified sign-in: every cloud service picks up the account,
  // the sync engine last. Nothing is awaited.
  void resumeAfterSignIn();
  // At sign-out and account deletion: the services drop what they hold of
  // the account. The sync engine follows the local profile by itself.
  void resetForSignOut();

  // SyncStatusSource
  bool accountReady() const override;
  FirestoreSyncStatus syncStatus() const override;
  bool hasCompletedSync() const override;

 private:
  // Resumes once the verified account is the current local profile.
  void onAuthChanged();

  CloudClients clients_;
  AppState& app_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<CostMeter> meter_;
  std::unique_ptr<CloudFirestoreGateway> gateway_;
  std::unique_ptr<FirestoreSyncService> sync_;
  std::unique_ptr<CloudProfileGateway> profileGateway_;
  std::unique_ptr<ProfileService> profile_;
  std::unique_ptr<CloudPublishedTemplateGateway> publishedGateway_;
  std::unique_ptr<PublishedTemplatesService> published_;
  std::unique_ptr<CloudPushGateway> pushGateway_;
  std::unique_ptr<PushService> push_;
  std::unique_ptr<CloudShareGateway> shareGateway_;
  std::unique_ptr<CloudShareInviteGateway> inviteGateway_;
  std::unique_ptr<CloudMemberProfiles> memberProfiles_;
  std::unique_ptr<InviteApi> inviteApi_;
  std::unique_ptr<SharesService> shares_;
  std::unique_ptr<CloudBroadcastGateway> broadcasts_;
  std::unique_ptr<InboxService> inbox_;
  std::optional<QString> resumedFor_;
  AccountCleanupHooks hooks_;
  bool held_ = false;
};

}  // namespace lumenfold
