#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "util/error.h"

namespace lumenfold {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// What a server answered: any status, with its headers (names in lower
// case) and body.
struct HttpResponse {
  int status = 0;
  QHash<QByteArray, QByteArray> headers;
  QByteArray body;

  std::optional<QString> header(const QByteArray& lowerCaseName) const;
};

// The request got no answer: no connection, a broken transfer, the time
// limit, or an address that is not a web address. The message names at
// most the scheme and host, never the path or query, which can hold a
// private feed's secret.
class HttpError : public Error {
 public:
  using Error::Error;
};

// A plain GET with extra request headers and a limit on the whole exchange.
// Any answered status is a response; everything else throws HttpError.
using HttpGet = std::function<QCoro::Task<HttpResponse>(const QUrl& url, const HttpHeaders& headers,
                                                        std::chrono::milliseconds limit)>;
// A POST of a form ("application/x-www-form-urlencoded") or JSON body, by
// the content type among the headers; the same answers as HttpGet.
using HttpPost = std::function<QCoro::Task<HttpResponse>(
    const QUrl& url, const HttpHeaders& headers, const QByteArray& body,
    std::chrono::milliseconds limit)>;

// "https://host" of an address, for messages and logs.
QString schemeAndHost(const QUrl& url);
bool isWebUrl(const QUrl& url);

// The GET over QNetworkAccessManager. Only http and https are fetched, also
// when a server redirects: the network layer would otherwise read file:,
// qrc: and data: addresses too.
class FeedHttp : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxRedirects = 10;

  explicit FeedHttp(QObject* parent = nullptr);

  QCoro::Task<HttpResponse> get(const QUrl& url, const HttpHeaders& headers,
                                std::chrono::milliseconds limit);
  QCoro::Task<HttpResponse> post(const QUrl& url, const HttpHeaders& headers, QByteArray body,
                                 std::chrono::milliseconds limit);
  // Function values calling get() and post() while this object lives.
  HttpGet function();
  HttpPost postFunction();

 private:
  QCoro::Task<HttpResponse> exchange(QUrl url, HttpHeaders headers,
                                     std::optional<QByteArray> body,
                                     std::chrono::milliseconds limit);

  QNetworkAccessManager network_;
};

}  // namespace lumenfold
