#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "state/shares/share_head.h"

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace lumenfold {

class Canvas;
class SharesService;

// The share command of a project: after a question a personal project
// becomes a share, then its people are managed. Does nothing without a
// verified account.
QCoro::Task<> showShareDialog(QWidget* context, std::shared_ptr<Canvas> canvas);

// Accepts or declines a pending invitation; a failure shows on the snack
// bar and `onAnswered` runs only on success.
QCoro::Task<> answerShareInvite(QWidget* context, SharesService& shares, QString shareId, bool accept,
                                std::function<void(bool)> onAnswered = {});

// Up to `shown` avatars of `uids` and "+n" for the rest, added to `row`.
void addAvatarRun(QHBoxLayout* row, SharesService& shares, const QStringList& uids, int shown,
                  int radius);

// The avatars of a share's members: the first four and "+n"; nothing while
// the share is not listed.
class ShareMemberAvatars : public QWidget {
  Q_OBJECT

 public:
  ShareMemberAvatars(SharesService& shares, QString shareId, QWidget* parent = nullptr);

 private:
  void rebuild();

  QPointer<SharesService> shares_;
  QString shareId_;
  QStringList shown_;
  bool built_ = false;
};

// The pill over a shared project's canvas: the share's name, its members
// and "View only" when the user may not edit. A click manages the share.
class SharedCanvasPill : public QWidget {
  Q_OBJECT

 public:
  SharedCanvasPill(SharesService& shares, std::shared_ptr<Canvas> canvas, QWidget* parent = nullptr);

  QString nameText() const;
  bool viewOnly() const;
  int avatarCount() const;
  // "+n", empty when every member has an avatar.
  QString moreText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void rebuild();

  QPointer<SharesService> shares_;
  std::weak_ptr<Canvas> canvas_;
  QString shareId_;
  QHBoxLayout* row_ = nullptr;
};

// What the projects page shows in place of a pending invitation's canvas.
class InvitationPanel : public QWidget {
  Q_OBJECT

 public:
  InvitationPanel(ShareHead share, SharesService& shares, std::function<void(bool)> onAnswered,
                  QWidget* parent = nullptr);

  QPushButton* acceptButton() const { return accept_; }
  QPushButton* declineButton() const { return decline_; }

 private:
  void syncBusy();

  ShareHead share_;
  QPointer<SharesService> shares_;
  std::function<void(bool)> onAnswered_;
  QPushButton* accept_ = nullptr;
  QPushButton* decline_ = nullptr;
};

// A section heading of the sharing views: the body text, semi-bold.
QLabel* sharingHeading(const QString& text);

// The owner's label, "…" until it arrives, put into `label` after `prefix`.
void showOwnerLabel(QLabel* label, SharesService& shares, const QString& ownerUid,
                    const QString& prefix);

}  // namespace lumenfold
