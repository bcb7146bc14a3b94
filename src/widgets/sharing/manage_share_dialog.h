#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace lumenfold {

// The people of a share: members with their roles and, for the owner, role
// changes, removal, the invite link, invitations by address and pending
// e-mail invitations. Completes when it closes.
QCoro::Task<> showManageShareDialog(QWidget* context, QString shareId);

}  // namespace lumenfold
