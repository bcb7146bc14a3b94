#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/cloud/document_store.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

class AppState;
class AuthClient;
class CostMeter;
class SyncRace;

// The account's two profile documents: users/<uid> (name and photo, which
// other users read) and users/<uid>/private/prefs. Addresses are never in
// a document: finding a person by address asks the accounts server, which
// answers only a uid.
class CloudProfileGateway {
 public:
  using Fields = Json;
  using Watch = std::function<void(const std::optional<Fields>&)>;

  CloudProfileGateway(CostMeter& meter, DocumentStore& documents, AuthClient& accounts)
      : meter_(meter), documents_(documents), accounts_(accounts) {}
  virtual ~CloudProfileGateway() = default;

  // A document's fields without "updatedAt"; none when it does not exist.
  virtual QCoro::Task<std::optional<Fields>> fetch(const QString& uid);
  virtual QCoro::Task<std::optional<Fields>> fetchPrivate(const QString& uid);
  // Merges the fields, with "updatedAt" set by the server.
  virtual QCoro::Task<> save(const QString& uid, const Fields& fields);
  virtual QCoro::Task<> savePrivate(const QString& uid, const Fields& fields);
  virtual std::unique_ptr<ListenerRegistration> watchPrivate(const QString& uid, Watch onSnapshot);
  virtual QCoro::Task<std::optional<QString>> lookupUidByEmail(const QString& address);

 private:
  QCoro::Task<std::optional<Fields>> read(QString collection, QString id);
  QCoro::Task<> merge(QString collection, QString id, Fields fields);

  CostMeter& meter_;
  DocumentStore& documents_;
  AuthClient& accounts_;
};

// The signed-in account's profile, mirrored in the settings table, loaded
// only while the verified account is the current local profile, and
// carrying accountability and the ghost overrides of shared events both
// ways between the cloud and this device.
class ProfileService : public QObject {
  Q_OBJECT

 public:
  using Text = std::function<std::optional<QString>()>;
  using UsableUid = std::function<std::optional<QString>()>;

  static constexpr const char* kSaveError = "Couldn't save your profile — check your connection.";

  ProfileService(AppState& app, CloudProfileGateway& gateway, Text authDisplayName, Text authEmail,
                 UsableUid usableUid, QObject* parent = nullptr);
  ~ProfileService() override;

  std::function<void(bool, std::optional<DateTime>)> onCloudAccountability;
  std::function<void(const QStringList&, const QStringList&)> onCloudGhostOverrides;

  const std::optional<QString>& displayName() const { return displayName_; }
  // The name the account goes by on its own screens: the profile's, else,
  // while the profile cannot load (an address not yet verified), the one
  // given at sign-up.
  std::optional<QString> shownName() const;
  const std::optional<QString>& photo() const { return photo_; }
  std::optional<QByteArray> photoBytes();
  const QStringList& friendUids() const { return friendUids_; }
  const QString& invitePolicy() const { return invitePolicy_; }
  bool emailInvites() const { return emailInvites_; }
  bool accountability() const { return accountability_; }
  const std::optional<DateTime>& accountabilityAt() const { return accountabilityAt_; }
  const QStringList& ghostOn() const { return ghostOn_; }
  const QStringList& ghostOff() const { return ghostOff_; }
  bool saving() const { return saving_; }
  const std::optional<QString>& error() const { return error_; }

  void start();
  void resume();
  void resetLocal();
  void dispose();

  QCoro::Task<> setDisplayName(QString name);
  QCoro::Task<> setAvatar(QByteArray bytes);
  QCoro::Task<> removeAvatar();
  QCoro::Task<bool> addFriendByEmail(QString address);
  QCoro::Task<> addFriend(QString uid);
  QCoro::Task<> removeFriend(QString uid);
  QCoro::Task<> setInvitePolicy(QString policy);
  QCoro::Task<> setEmailInvites(bool on);
  QCoro::Task<> setAccountability(bool on, std::optional<DateTime> at);
  QCoro::Task<> setGhostOverrides(QStringList on, QStringList off);
  QCoro::Task<QString> labelFor(QString uid);

  // Completes when every save asked for so far has been written or failed.
  QCoro::Task<> settled();

 signals:
  void changed();

 private:
  enum class Doc { Public, Private };
  struct Pending;

  QString currentUid() const;
  bool ownerAuthed(const QString& uid) const;
  void onStateChanged();
  void loadIfAuthed(const QString& uid);
  QCoro::Task<> load(QString uid);
  // False for a document of the wrong shape, which is not applied.
  bool applyPublic(const Json& doc);
  bool applyPrivate(const Json& doc);
  Json mirror() const;
  QCoro::Task<> writeCache(QString uid);
  QCoro::Task<> save(Doc doc, Json fields);
  QCoro::Task<> drain(QString uid);
  void watch(const QString& uid);

  AppState& app_;
  CloudProfileGateway& gateway_;
  Text authDisplayName_;
  Text authEmail_;
  UsableUid usableUid_;

  std::optional<QString> displayName_;
  std::optional<QString> photo_;
  std::optional<QByteArray> photoBytes_;
  QStringList friendUids_;
  QString invitePolicy_ = QStringLiteral("everyone");
  bool emailInvites_ = true;
  bool accountability_ = false;
  std::optional<DateTime> accountabilityAt_;
  QStringList ghostOn_;
  QStringList ghostOff_;
  QCoro::Task<> savesWritten();
  bool saving_ = false;
  // A load in flight counts as unsettled, so callers never read half of it.
  bool loading_ = false;
  std::optional<QString> error_;

  QString lastUid_;
  QString loadedUid_;
  std::unique_ptr<ListenerRegistration> privateWatch_;
  QHash<QString, QString> labels_;
  // Fields asked to be saved and not yet written: a save asked for while
  // another runs goes after it with the latest values, and a failed one
  // waits for the next load, which writes it instead of losing it.
  Json pendingPublic_ = Json::object();
  Json pendingPrivate_ = Json::object();
  // Who waits for the saves to settle.
  std::vector<std::shared_ptr<SyncRace>> settledWaiters_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
