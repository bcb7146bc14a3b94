#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "state/shares/shares_service.h"

namespace lumenfold {

class AuthClient;

// The client of the invite web API: POSTs JSON to `<base>/api/invite<path>`
// with the signed-in account's ID token, and gives up after 40 seconds.
// Without a token it sends nothing and answers a local 401.
class InviteApi : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLimitMs = 40'000;

  InviteApi(AuthClient& auth, QUrl base, QObject* parent = nullptr)
      : QObject(parent), auth_(&auth), base_(std::move(base)) {}

  QCoro::Task<InviteResponse> inviteApiPost(QString path, Json body);
  InvitePoster poster();

 private:
  QPointer<AuthClient> auth_;
  QUrl base_;
  QNetworkAccessManager network_;
};

}  // namespace lumenfold
