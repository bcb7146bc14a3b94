/*
 * Sends GET and POST requests and turns each outcome into an HttpResponse or an HttpError. Both
 * verbs end in one coroutine, exchange(), which checks the address, starts the request, vets
 * redirects while it waits, and then sorts the finished reply: a 404 or 500 is still an answer,
 * while a failure below HTTP throws. Callers may hold the function values instead of the object;
 * those watch its lifetime through a QPointer.
 */
#include "state/calendar_refresh/feed_http.h"

#include <qcoro/qcoronetworkreply.h>

#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

namespace lumenfold {

namespace {

// The coroutine can resume from inside a signal of the reply, where an immediate delete would
// destroy the sender during its own emit; deleteLater() waits for the event loop.
struct LaterDelete {
  void operator()(QObject* object) const { object->deleteLater(); }
};

// The network-level failures; content and server errors carry an HTTP
// status. A 400 is an answer too, though the network layer files it with
// the protocol errors (a refused redirect among them).
bool isTransportError(QNetworkReply::NetworkError error) {
  const int code = static_cast<int>(error);
  // Qt numbers network and proxy errors 1 to 199 and protocol errors 300 to 399. A 404 arrives as
  // 203 and a 500 as 401, so both stay answers.
  return (code > 0 && code < 200) ||
         (code >= 300 && code < 400 && error != QNetworkReply::ProtocolInvalidOperationError);
}

QString errorName(QNetworkReply::NetworkError error) {
  const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
  return name ? QString::fromLatin1(name) : QString::number(static_cast<int>(error));
}

}  // namespace

std::optional<QString> HttpResponse::header(const QByteArray& lowerCaseName) const {
  // The lookup is exact and exchange() stores names in lower case, so "etag" finds the header and
  // "ETag" does not.
  const auto it = headers.constFind(lowerCaseName);
  if (it == headers.constEnd()) return std::nullopt;
  return QString::fromLatin1(*it);
}

QString schemeAndHost(const QUrl& url) { return url.scheme() + QStringLiteral("://") + url.host(); }

bool isWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

FeedHttp::FeedHttp(QObject* parent) : QObject(parent) {
  network_.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

HttpGet FeedHttp::function() {
  QPointer<FeedHttp> self(this);
  return [self](const QUrl& url, const HttpHeaders& headers,
                std::chrono::milliseconds limit) -> QCoro::Task<HttpResponse> {
    if (!self) throw HttpError(QStringLiteral("the network layer is gone"));
    return self->get(url, headers, limit);
  };
}

HttpPost FeedHttp::postFunction() {
  QPointer<FeedHttp> self(this);
  return [self](const QUrl& url, const HttpHeaders& headers, const QByteArray& body,
                std::chrono::milliseconds limit) -> QCoro::Task<HttpResponse> {
    if (!self) throw HttpError(QStringLiteral("the network layer is gone"));
    return self->post(url, headers, body, limit);
  };
}

QCoro::Task<HttpResponse> FeedHttp::get(const QUrl& url, const HttpHeaders& headers,
                                        std::chrono::milliseconds limit) {
  return exchange(url, headers, std::nullopt, limit);
}

QCoro::Task<HttpResponse> FeedHttp::post(const QUrl& url, const HttpHeaders& headers,
                                         QByteArray body, std::chrono::milliseconds limit) {
  return exchange(url, headers, std::move(body), limit);
}

QCoro::Task<HttpResponse> FeedHttp::exchange(QUrl url, HttpHeaders headers,
                                             std::optional<QByteArray> body,
                                             std::chrono::milliseconds limit) {
  if (!isWebUrl(url)) throw HttpError(QStringLiteral("not a web address"));
  QNetworkRequest request(url);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);

  std::unique_ptr<QNetworkReply, LaterDelete> reply(body ? network_.post(request, *body)
                                                         : network_.get(request));
  QNetworkReply* raw = reply.get();
  // The flag is shared because the reply, and the lambda connected to it, can outlive this
  // coroutine's frame.
  auto refusedRedirect = std::make_shared<bool>(false);
  connect(raw, &QNetworkReply::redirected, raw, [raw, refusedRedirect](const QUrl& target) {
    if (isWebUrl(target)) {
      // Under the user-verified policy Qt follows a redirect only after this signal.
      emit raw->redirectAllowed();
    } else {
      *refusedRedirect = true;
      raw->abort();
    }
  });

  co_await qCoro(raw).waitForFinished(limit);
  // Still unfinished here means the wait ran out, not that the request failed.
  if (!raw->isFinished()) {
    raw->abort();
    throw HttpError(QStringLiteral("no answer within %1 s from %2")
                        .arg(limit.count() / 1000.0)
                        .arg(schemeAndHost(url)));
  }
  // This goes before the transport check: abort() leaves a cancellation error on the reply, which
  // would hide the real reason.
  if (*refusedRedirect) {
    throw HttpError(QStringLiteral("%1 redirected to an address that is not a web address")
                        .arg(schemeAndHost(url)));
  }
  const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // A transfer that broke off after its status line has a status too, so the error is tested as
  // well.
  if (isTransportError(raw->error()) || !status.isValid()) {
    throw HttpError(QStringLiteral("%1 from %2").arg(errorName(raw->error()), schemeAndHost(url)));
  }
  HttpResponse response;
  response.status = status.toInt();
  for (const auto& [name, value] : raw->rawHeaderPairs())
    response.headers.insert(name.toLower(), value);
  response.body = raw->readAll();
  co_return response;
}

}  // namespace lumenfold
