#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "state/shares/share_head.h"
#include "widgets/kit/chapter_invites.h"
#include "widgets/kit/event_invites.h"
#include "widgets/kit/task_sharing.h"

class QWidget;

namespace lumenfold {

class AuthService;
class SharesService;

// When an invited event takes place, from its share's preview: none when
// the start is missing or unreadable; 60 minutes when no length is given.
std::optional<EventInviteSlot> eventInviteSlot(const ShareHead& share);

// The preview of an event invitation with "Accept" and "Decline"; completes
// when it closes.
QCoro::Task<> showSharedEventPreview(QWidget* context, ShareHead share, SharesService& shares);

// The sharing service as the editors, menus, the schedule and the month
// view reach it.
class CloudSharing : public QObject,
                     public ShareSession,
                     public TaskSharing,
                     public EventSharing,
                     public ChapterSharing {
  Q_OBJECT

 public:
  using Lookup = std::function<QCoro::Task<std::optional<QString>>(QString email)>;

  CloudSharing(SharesService& shares, std::function<std::optional<QString>()> uid, Lookup lookup,
               QObject* parent = nullptr);

  SharesService& service() const;

  // ShareSession
  std::optional<QString> uid() const override { return uid_(); }
  std::optional<QString> shareErrorText() const override;
  std::optional<ShareHead> shareById(const QString& shareId) const override;
  QCoro::Task<bool> deleteShare(QString shareId) override;
  QCoro::Task<bool> leaveShare(QString shareId) override;
  QCoro::Task<> showManageShareDialog(QWidget* context, QString shareId) override;
  QWidget* createMemberAvatars(const QString& shareId, QWidget* parent) override;

  // TaskSharing
  QCoro::Task<SharingResult> lookUpAccount(QString email) override;
  QCoro::Task<SharingResult> shareTask(std::shared_ptr<Task> task) override;
  QCoro::Task<SharingResult> addMemberByEmail(QString shareId, QString email) override;

  // EventSharing, ChapterSharing
  QCoro::Task<SharingResult> shareEvent(std::shared_ptr<Event> event) override;
  QCoro::Task<SharingResult> shareChapter(std::shared_ptr<Chapter> chapter) override;

 private:
  SharingResult resultOf(bool ok, QString shareId = {}) const;

  QPointer<SharesService> shares_;
  std::function<std::optional<QString>()> uid_;
  Lookup lookup_;
};

class CloudEventInvites : public EventInvites {
  Q_OBJECT

 public:
  explicit CloudEventInvites(SharesService& shares, QObject* parent = nullptr);

  QList<EventInvite> pendingEventInvites() const override;
  QList<EventInvite> materializingEventInvites() const override;
  bool busy() const override;
  std::optional<QString> errorText() const override;
  QCoro::Task<bool> answerShareInvite(QString shareId, bool accept) override;
  QCoro::Task<> showSharedEventPreview(QWidget* context, QString shareId) override;

 private:
  QPointer<SharesService> shares_;
};

class CloudChapterInvites : public ChapterInvites {
  Q_OBJECT

 public:
  explicit CloudChapterInvites(SharesService& shares, QObject* parent = nullptr);

  QList<ChapterInvite> pendingChapterInvites() const override;
  QCoro::Task<bool> acceptInvite(QString shareId) override;
  QCoro::Task<bool> declineInvite(QString shareId) override;

 private:
  QPointer<SharesService> shares_;
};

// Publishes the sharing service above `host` for the screens: the event
// and chapter invitations at once, the editors' share entries only while
// the account is signed in with a verified address. What it makes lives
// as long as `owner`.
void installCloudSharing(QWidget* host, QObject* owner, SharesService& shares, AuthService& auth,
                         CloudSharing::Lookup lookup);

}  // namespace lumenfold
