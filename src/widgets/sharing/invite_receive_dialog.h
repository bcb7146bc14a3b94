#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

class QWidget;

namespace lumenfold {

// What an invite link was made for, and joining it: signed out it only
// says how to sign in; else it previews the link and offers "Join".
// Completes when it closes.
QCoro::Task<> showInviteReceiveDialog(QWidget* context, QString token);

}  // namespace lumenfold
