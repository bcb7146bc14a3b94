#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <optional>

#include "state/shares/share_head.h"

namespace lumenfold {

// What the dialog kit asks of the signed-in cloud services: the account
// and the sharing service with its share dialogs.
class ShareSession {
 public:
  virtual ~ShareSession() = default;

  // The signed-in account id, none when signed out.
  virtual std::optional<QString> uid() const = 0;
  // The error text the sharing service's last failed operation left.
  virtual std::optional<QString> shareErrorText() const = 0;
  virtual std::optional<ShareHead> shareById(const QString& shareId) const = 0;

  virtual QCoro::Task<bool> deleteShare(QString shareId) = 0;
  virtual QCoro::Task<bool> leaveShare(QString shareId) = 0;

  // Completes when the manage-share dialog closes.
  virtual QCoro::Task<> showManageShareDialog(QWidget* context, QString shareId) = 0;
  // The avatars of a share's members.
  virtual QWidget* createMemberAvatars(const QString& shareId, QWidget* parent) = 0;
};

}  // namespace lumenfold
