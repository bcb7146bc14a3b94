#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <functional>

#include "widgets/kit/scope.h"

class QWidget;

namespace lumenfold {

class SharesService;

// Published above the screens while a cloud session is in force: the
// sharing service, and whether an account is signed in with a verified
// address.
class InviteSessionScope : public QObject {
  Q_OBJECT

 public:
  InviteSessionScope(SharesService& shares, std::function<bool()> accountReady,
                     QObject* parent = nullptr)
      : QObject(parent), shares_(shares), accountReady_(std::move(accountReady)) {}

  SharesService& shares() const { return shares_; }
  bool accountReady() const { return accountReady_(); }

  static InviteSessionScope* maybeOf(const QWidget* widget) {
    return Scope<InviteSessionScope>::maybeOf(widget);
  }

 private:
  SharesService& shares_;
  std::function<bool()> accountReady_;
};

// What an invite link was made for, and joining it: signed out it only
// says how to sign in; else it previews the link and offers "Join".
// Completes when it closes.
QCoro::Task<> showInviteReceiveDialog(QWidget* context, QString token);

}  // namespace lumenfold
