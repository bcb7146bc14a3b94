/*
 * Signs a person in to Google through the system browser and turns the result into tokens. The
 * flow starts a loopback server, opens an authorization URL that names its port, waits for the
 * redirect, answers it with a page, and then posts the returned code to the token endpoint. The
 * PKCE verifier, the state and the redirect URI are made once per run and carried to its end,
 * because the later steps must match what the URL announced. Nothing is shared between runs, and
 * the failures raised here are CloudErrors whose first argument tells the kind.
 */
#include "state/oauth/google_oauth.h"

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <memory>

#include "platform/cloud/cloud_error.h"
#include "state/oauth/loopback_redirect_server.h"
#include "state/sync/sync_limit.h"
#include "util/json.h"

namespace lumenfold {

namespace {

// The URL-safe alphabet and the dropped padding let the result stand in a query without escaping.
// Both uses here encode 32 bytes: ten groups of three give 40 characters and the last two bytes
// give 3, so 43.
QString base64Url(const QByteArray& bytes) {
  return QString::fromLatin1(
      bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A missing member and a JSON null both come back as nullopt, while an empty string counts as
// present. A value of another type, such as a number, throws rather than being converted.
std::optional<QString> optionalText(const Json& body, const char* key) {
  const auto it = body.find(key);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    throw CloudError(QStringLiteral("token-exchange-failed"),
                     QStringLiteral("The token response's \"%1\" is not text.").arg(key));
  }
  return QString::fromStdString(it->get<std::string>());
}

// Lets every exit from the exchange, a throw included, end a request that is still running.
// Deletion is left to the event loop, since the reply may be dropped while one of its signals is
// being delivered.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const {
    if (!reply) return;
    reply->abort();
    reply->deleteLater();
  }
};

// Waits for `signal` of `reply` or the limit, whichever comes first;
// answers false on the limit.
template <typename Signal>
QCoro::Task<bool> within(QNetworkReply* reply, Signal signal, std::chrono::milliseconds limit,
                         const SyncTimerFactory& timers) {
  // The race is shared by the timer and both connections, so whichever of them fires late still
  // finds it alive.
  auto race = std::make_shared<SyncRace>();
  std::unique_ptr<SyncTimer> timer = timers(false, [race] {
    race->settle(std::make_exception_ptr(SyncTimeout(QStringLiteral("limit"))));
  });
  timer->start(limit);
  const QMetaObject::Connection arrived =
      QObject::connect(reply, signal, race.get(), [race] { race->settle(); });
  // A request that fails may finish without the awaited signal; this ends the wait then instead of
  // letting it run to the limit.
  const QMetaObject::Connection ended =
      QObject::connect(reply, &QNetworkReply::finished, race.get(), [race] { race->settle(); });
  // `done` is a signal: if the race were settled already, awaiting it now would wait for something
  // that has passed.
  if (!race->settled()) co_await qCoro(race.get(), &SyncRace::done);
  // Each connection holds the race through its lambda, so without disconnecting the race would
  // live as long as the reply does.
  QObject::disconnect(arrived);
  QObject::disconnect(ended);
  timer->stop();
  // The timer is the one party that settles with an error, so an error here means that the limit
  // was reached.
  co_return !race->error();
}

}  // namespace

QString randomOauthToken() {
  QByteArray bytes(32, '\0');
  // The operating system's generator is used because both the PKCE verifier and the state must be
  // unpredictable. `bounded(256)` yields 0 to 255, one full byte per draw.
  QRandomGenerator* random = QRandomGenerator::system();
  for (char& byte : bytes) byte = char(random->bounded(256));
  return base64Url(bytes);
}

// The raw 32-byte digest is encoded, not its hex text, as S256 requires. The verifiers made here
// are base64url and so pure ASCII, which toLatin1() carries over unchanged.
QString pkceChallengeFor(const QString& verifier) {
  return base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
}

// The parameters are taken by value because the coroutine suspends and the caller's objects may be
// gone when it resumes. With `offline` the run also asks for a refresh token, and for consent
// again, since Google may otherwise leave that token out for an account that has agreed before.
QCoro::Task<GoogleTokenBundle> runGoogleLoopbackFlow(OAuthClientConfig client, QStringList scopes,
                                                     OAuthEnvironment environment, bool offline) {
  const QString verifier = randomOauthToken();
  const QString state = randomOauthToken();
  // The server has to listen before the URL is built, as its port is part of the redirect URI, and
  // before the browser opens, or a quick redirect would find nobody there.
  auto server = std::make_unique<LoopbackRedirectServer>(environment.timers);
  const QString redirectUri = server->redirectUri();

  QUrlQuery query;
  query.addQueryItem(QStringLiteral("client_id"), client.clientId);
  query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("scope"), scopes.join(u' '));
  query.addQueryItem(QStringLiteral("code_challenge"), pkceChallengeFor(verifier));
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  query.addQueryItem(QStringLiteral("state"), state);
  query.addQueryItem(QStringLiteral("prompt"), offline ? QStringLiteral("consent select_account")
                                                       : QStringLiteral("select_account"));
  if (offline) query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
  QUrl url = client.authorizationEndpoint;
  // QUrlQuery leaves a '+' as it is, and the receiver would read it as a space, so "a+b" is sent
  // as "a%2Bb". The spaces between scopes are already "%20" at this point.
  url.setQuery(query.query(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%2B")),
               QUrl::StrictMode);

  // A missing opener is treated like one that reports failure.
  if (!environment.openUrl || !environment.openUrl(url)) {
    server->close();
    throw CloudError(QStringLiteral("browser-unavailable"),
                     QStringLiteral("Could not open the browser for Google sign-in."));
  }
  QUrlQuery redirect;
  try {
    redirect = co_await server->waitForRedirect(kRedirectLimit);
  } catch (...) {
    server->close();
    throw;
  }
  const QString code = redirect.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // The state must equal the one this run sent, so a code that belongs to another request is not
  // accepted. A redirect that carries `error` and no code also ends as not succeeded.
  const bool succeeded =
      redirect.hasQueryItem(QStringLiteral("code")) &&
      redirect.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) == state;
  // The page goes out before the outcome is acted on, so the browser shows an answer after a
  // refusal too. close() has to come later because it aborts the connection the page is sent over.
  try {
    if (succeeded) {
      co_await server->answer(QStringLiteral("Signed in"),
                              QStringLiteral("You can close this tab and return to Lumenfold."));
    } else {
      co_await server->answer(QStringLiteral("Sign-in cancelled"),
                              QStringLiteral("You can close this tab."));
    }
  } catch (...) {
    server->close();
    throw;
  }
  server->close();
  if (!succeeded) {
    throw CloudError(QStringLiteral("canceled"),
                     QStringLiteral("Google sign-in was cancelled or denied."));
  }
  // The same redirect URI and the plain verifier go along: the token endpoint compares the first
  // with the one in the authorization request and hashes the second to check it against the
  // challenge.
  co_return co_await exchangeGoogleAuthCode(client, code, redirectUri, verifier, environment);
}

QCoro::Task<GoogleTokenBundle> exchangeGoogleAuthCode(OAuthClientConfig client, QString code,
                                                      QString redirectUri, QString codeVerifier,
                                                      OAuthEnvironment environment) {
  // Declared before the reply so that it is destroyed after it; a reply belongs to its manager and
  // would be deleted along with it.
  std::unique_ptr<QNetworkAccessManager> own;
  QNetworkAccessManager* network = environment.network;
  if (!network) {
    own = std::make_unique<QNetworkAccessManager>();
    network = own.get();
  }
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("code"), code);
  form.addQueryItem(QStringLiteral("client_id"), client.clientId);
  form.addQueryItem(QStringLiteral("client_secret"), client.clientSecret);
  form.addQueryItem(QStringLiteral("code_verifier"), codeVerifier);
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
  form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  QNetworkRequest request(client.tokenEndpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QByteArrayLiteral("application/x-www-form-urlencoded"));
  // A form's '+' would read as a space.
  const QByteArray body =
      form.query(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%2B")).toUtf8();
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network->post(request, body));
  QNetworkReply* raw = reply.get();
  // The wait has two stages, up to 30 s for the response head and then up to 30 s for the rest, so
  // about 60 s at most. A reply that has finished, or already shows a status, skips the first
  // stage.
  if (!raw->isFinished() && !raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    const bool inTime =
        co_await within(raw, &QNetworkReply::metaDataChanged, kTokenHeadLimit, environment.timers);
    if (!inTime) {
      throw CloudError(QStringLiteral("deadline-exceeded"),
                       QStringLiteral("Google's token endpoint did not answer in time."));
    }
  }
  // The first stage also ends when the reply finishes, in which case nothing is left to wait for.
  if (!raw->isFinished()) {
    const bool inTime =
        co_await within(raw, &QNetworkReply::finished, kTokenBodyLimit, environment.timers);
    if (!inTime || !raw->isFinished()) {
      throw CloudError(QStringLiteral("deadline-exceeded"),
                       QStringLiteral("Google's token endpoint did not answer in time."));
    }
  }
  // Without any HTTP response the attribute is invalid and toInt() gives 0. That is a failure of
  // the connection, reported as "unavailable", unlike a refusal with a status such as 400.
  const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) {
    throw CloudError(QStringLiteral("unavailable"), raw->errorString());
  }
  if (status != 200) {
    throw CloudError(QStringLiteral("token-exchange-failed"),
                     QStringLiteral("Google token exchange failed (%1).").arg(status));
  }
  // With exceptions turned off, malformed text yields a discarded value, which is no object
  // either, so an empty body and "[]" both end in the error below.
  const Json parsed = Json::parse(raw->readAll().toStdString(), nullptr, false);
  if (!parsed.is_object()) {
    throw CloudError(QStringLiteral("token-exchange-failed"),
                     QStringLiteral("The token response is not a JSON object."));
  }
  // A missing access token becomes an empty string, while the other two keep their absence visible
  // as nullopt.
  GoogleTokenBundle bundle;
  bundle.accessToken = optionalText(parsed, "access_token").value_or(QString());
  bundle.refreshToken = optionalText(parsed, "refresh_token");
  bundle.idToken = optionalText(parsed, "id_token");
  co_return bundle;
}

// `offline` keeps its default of false, so no refresh token is asked for. A missing ID token
// reaches the caller as an empty string.
QCoro::Task<GoogleCredential> googleDesktopCredential(OAuthClientConfig client,
                                                      OAuthEnvironment environment) {
  QStringList scopes;
  scopes << QStringLiteral("openid") << QStringLiteral("email") << QStringLiteral("profile");
  const GoogleTokenBundle bundle = co_await runGoogleLoopbackFlow(client, scopes, environment);
  co_return GoogleCredential{bundle.idToken.value_or(QString()), bundle.accessToken};
}

}  // namespace lumenfold
