/*
 * Posts JSON to the invite endpoints with the user's token and returns the status and raw body. A
 * missing sign-in comes back as a 401 response made here, while a vanished object, a timeout or a
 * lost connection is thrown as a CloudError. The poster wraps the same call in a function that
 * checks the object is still there.
 */
#include "state/shares/invite_api.h"

#include <qcoro/qcoronetworkreply.h>

#include <QNetworkReply>
#include <memory>

#include "platform/cloud/auth_client.h"

namespace lumenfold {

QCoro::Task<InviteResponse> InviteApi::inviteApiPost(QString path, Json body) {
  const QPointer<InviteApi> self(this);
  QString token;
  try {
    if (auth_ && auth_->currentUser()) token = co_await auth_->idToken(false);
  } catch (const std::exception&) {
    // A failed token fetch is treated like being signed out.
    token.clear();
  }
  if (!self) throw CloudError(QStringLiteral("cancelled"));
  if (token.isEmpty()) co_return InviteResponse{401, QByteArrayLiteral("{\"error\":\"signed_out\"}")};
  QUrl url = base_;
  url.setPath(base_.path() + QStringLiteral("/api/invite") + path);
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  const auto later = [](QNetworkReply* r) { r->deleteLater(); };
  std::unique_ptr<QNetworkReply, decltype(later)> reply(
      network_.post(request, QByteArray::fromStdString(body.dump())), later);
  QNetworkReply* raw = reply.get();
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(kLimitMs));
  // The wait also ends at the time limit, so an unfinished reply means a timeout.
  if (!raw->isFinished()) {
    raw->abort();
    throw CloudError(QStringLiteral("deadline-exceeded"));
  }
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // No HTTP status means no response arrived; a 404 is returned normally.
  if (status == 0) throw CloudError(QStringLiteral("unavailable"), raw->errorString());
  co_return InviteResponse{status, raw->readAll()};
}

InvitePoster InviteApi::poster() {
  const QPointer<InviteApi> self(this);
  return [self](QString path, Json body) -> QCoro::Task<InviteResponse> {
    if (!self) throw CloudError(QStringLiteral("cancelled"));
    co_return co_await self->inviteApiPost(std::move(path), std::move(body));
  };
}

}  // namespace lumenfold
