#pragma once

#include <qcoro/qcorotask.h>

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

#include "state/sync/sync_timers.h"

namespace lumenfold {

// What a token endpoint handed back. Nothing else is kept, no expiry.
struct GoogleTokenBundle {
  QString accessToken;
  std::optional<QString> refreshToken;
  std::optional<QString> idToken;
};

// An installed application's OAuth client and its provider's endpoints,
// all configuration. The client secret of an installed application is
// public by nature: it is never logged, and nothing relies on it.
struct OAuthClientConfig {
  QUrl authorizationEndpoint{QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")};
  QUrl tokenEndpoint{QStringLiteral("https://oauth2.googleapis.com/token")};
  QString clientId;
  QString clientSecret;

  bool configured() const { return !clientId.isEmpty(); }
};

// How the flow reaches the browser, and how long it waits. Tests hand in
// their own opener and step the timers.
struct OAuthEnvironment {
  // False when no browser could be opened.
  std::function<bool(const QUrl&)> openUrl;
  SyncTimerFactory timers = wallClockTimers();
  // Set for tests that trust a loopback certificate; none uses the default.
  QNetworkAccessManager* network = nullptr;
};

inline constexpr std::chrono::milliseconds kRedirectLimit{120'000};
inline constexpr std::chrono::milliseconds kTokenHeadLimit{30'000};
// The token body is small; one that trickles in is not waited for.
inline constexpr std::chrono::milliseconds kTokenBodyLimit{30'000};

// 32 secure random bytes in base64url without padding: 43 characters.
QString randomOauthToken();
// The S256 code challenge of a PKCE verifier.
QString pkceChallengeFor(const QString& verifier);

// The authorization-code flow with PKCE through the browser and a loopback
// redirect.
QCoro::Task<GoogleTokenBundle> runGoogleLoopbackFlow(OAuthClientConfig client, QStringList scopes,
                                                     OAuthEnvironment environment,
                                                     bool offline = false);
QCoro::Task<GoogleTokenBundle> exchangeGoogleAuthCode(OAuthClientConfig client, QString code,
                                                      QString redirectUri, QString codeVerifier,
                                                      OAuthEnvironment environment);

// A Google credential for signing in: the ID token and the access token.
struct GoogleCredential {
  QString idToken;
  QString accessToken;
};
QCoro::Task<GoogleCredential> googleDesktopCredential(OAuthClientConfig client,
                                                      OAuthEnvironment environment);

}  // namespace lumenfold
