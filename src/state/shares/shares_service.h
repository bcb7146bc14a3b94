#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/cloud/document_store.h"
#include "state/shares/share_gateways.h"
#include "state/shares/share_head.h"

namespace lumenfold {

class AppState;
class Canvas;
class Chapter;
class Event;
class FirestoreSyncService;
class SettingsAccess;
class SyncCompletion;
class Task;

// Posts a map as JSON to the invite web API under /api/invite (`path` is
// "/preview" or "/join") and answers the status and body.
using InvitePoster = std::function<QCoro::Task<InviteResponse>(QString path, Json body)>;

// What the sharing service reads of the profile service: the invite policy
// ("everyone" or "friends") and the friends' account ids.
struct InvitePolicySource {
  std::function<QString()> invitePolicy = [] { return QStringLiteral("everyone"); };
  std::function<QStringList()> friendUids = [] { return QStringList(); };
};

// The shares of the signed-in account: the list (cached under
// `shares:<uid>`, then the server's, then kept live by a watch), the
// per-share collections the sync engine keeps, the edit resolver of the
// model, and every operation that changes shares. Operations that write
// run one at a time behind `busy`; their failures land in `error`.
class SharesService : public QObject {
  Q_OBJECT

 public:
  using UsableUid = std::function<std::optional<QString>()>;
  using SharePtr = std::shared_ptr<ShareHead>;

  struct Deps {
    AppState& app;
    CloudShareGateway& shares;
    MemberProfileGateway& profiles;
    FirestoreSyncService& sync;
    UsableUid usableUid;
    CloudShareInviteGateway& invites;
    InvitePolicySource policy;
    InvitePoster invitePoster;
    // The share-link host's address, e.g. "https://lumenfold.app".
    QString linkBase;
  };

  explicit SharesService(Deps deps, QObject* parent = nullptr);
  ~SharesService() override;

  void start();
  void resume();
  void resetLocal();
  void dispose();
  QCoro::Task<> refresh();

  std::vector<SharePtr> shares() const { return list_; }
  SharePtr shareById(const QString& id) const { return index_.value(id); }
  std::optional<QString> roleFor(const QString& shareId) const;
  bool canEdit(const QString& shareId) const;
  bool isOwner(const std::optional<QString>& shareId) const;
  std::vector<SharePtr> activeShares() const;
  std::vector<SharePtr> pendingInvites() const;
  std::vector<SharePtr> pendingTaskInvites() const;
  std::vector<SharePtr> pendingEventInvites() const;
  std::vector<SharePtr> pendingChapterInvites() const;
  std::vector<SharePtr> pendingProjectInvites() const;
  std::vector<SharePtr> materializingEventInvites() const;
  QCoro::Task<MemberProfile> profileOf(QString uid);
  static QCoro::Task<std::vector<ShareHead>> cachedShares(SettingsAccess& settings, QString uid);

  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }

  // Creating shares (shares_service_creation.cpp).
  QCoro::Task<SharePtr> shareCanvas(std::shared_ptr<Canvas> canvas);
  QCoro::Task<SharePtr> shareTask(std::shared_ptr<Task> task);
  QCoro::Task<SharePtr> shareEvent(std::shared_ptr<Event> event);
  QCoro::Task<SharePtr> shareChapter(std::shared_ptr<Chapter> chapter);
  static Json taskPreview(const Task& task);
  static Json eventPreview(const Event& event);
  static Json chapterPreview(const Chapter& chapter);

  // Membership (shares_service_membership.cpp).
  QCoro::Task<bool> addMemberByEmail(QString shareId, QString email,
                                     std::optional<QString> role = std::nullopt);
  QCoro::Task<bool> addMember(QString shareId, QString uid,
                              std::optional<QString> role = std::nullopt);
  QCoro::Task<bool> setMemberRole(QString shareId, QString uid, QString role);
  QCoro::Task<bool> removeMember(QString shareId, QString uid);
  QCoro::Task<bool> leaveShare(QString shareId);
  QCoro::Task<bool> deleteShare(QString shareId);
  QCoro::Task<bool> acceptInvite(QString shareId) { return answerInvite(std::move(shareId), true); }
  QCoro::Task<bool> declineInvite(QString shareId) { return answerInvite(std::move(shareId), false); }

  // Invite links and e-mail invitations (shares_service_invites.cpp).
  QCoro::Task<std::optional<QString>> ensureInviteLink(QString shareId);
  QCoro::Task<bool> resetInviteLink(QString shareId);
  QString inviteUrlFor(const QString& token) const;
  QCoro::Task<bool> sendEmailInvite(QString shareId, QString email, QString role);
  QCoro::Task<bool> revokeEmailInvite(QString token);
  QCoro::Task<std::vector<ShareInvite>> pendingEmailInvites(QString shareId);
  QCoro::Task<std::optional<InvitePreview>> previewInviteLink(QString token);
  QCoro::Task<bool> joinShareByToken(QString token);

  static constexpr const char* kRefreshFailed = "Couldn't refresh shares — check your connection.";

 signals:
  void changed();

 private:
  // The common frame of the writing operations. Callers make its task in a
  // statement of its own before awaiting it: GCC 12 destroys the function
  // objects made inside an awaited call twice.
  template <typename T>
  QCoro::Task<T> guarded(std::function<QCoro::Task<T>()> action, QString errorText, T fallback,
                         std::function<void()> revert = {});
  QCoro::Task<SharePtr> createShare(std::function<void(const QString&)> assign,
                                    std::optional<QString> recordShareId, QString kind,
                                    QString name, std::optional<Json> preview);
  QCoro::Task<bool> answerInvite(QString shareId, bool accept);
  QCoro::Task<std::optional<QString>> linkToken(QString shareId);

  QString myUid() const;
  bool usable(const QString& uid) const;
  // The share when I own it and it is listed.
  SharePtr ownedShare(const QString& shareId) const;
  void notify() { emit changed(); }
  void setError(const QString& text);
  void onAppChanged();
  void loadIfUsable(const QString& uid);
  QCoro::Task<> load(QString uid);
  QCoro::Task<> enqueue(QString uid, std::vector<ShareHead> list);
  QCoro::Task<> applyList(QString uid, std::vector<ShareHead> list);
  void replaceList(std::vector<SharePtr> list);
  void dropShare(const QString& shareId);
  QCoro::Task<> writeCache();
  void installCollections();
  QCoro::Task<> purgeLocal(QString shareId);
  void startSync();

  Deps deps_;
  std::vector<SharePtr> list_;
  QHash<QString, SharePtr> index_;
  QHash<QString, MemberProfile> profiles_;
  // Shares made here that no list from the server has held yet: a list
  // read before they were written does not make them vanish.
  QSet<QString> fresh_;
  bool busy_ = false;
  std::optional<QString> error_;
  QString followedUid_;
  std::optional<QString> loadedUid_;
  std::unique_ptr<ListenerRegistration> watch_;
  std::shared_ptr<SyncCompletion> applyLink_;
  bool disposed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
