/*
 * Runs the Google sign-in from start to end against a fake issuer and a fake browser. The flow
 * opens the authorization address in the browser, the issuer sends the browser back to a local
 * address the flow listens on, and the flow exchanges the code it gets there for tokens. The tests
 * then look at the requests the issuer received, the page the browser was shown and the error the
 * flow ended with. Time limits run on manual timers, so a timeout needs no real waiting.
 */
#include "state/oauth/google_oauth.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/cloud/cloud_error.h"
#include "state/sync/sync_fixture.h"
#include "support/fake_google_issuer.h"

namespace lumenfold::test {
namespace {

class GoogleOAuthTest : public ::testing::Test {
 protected:
  // Both endpoints point at the fake issuer, so it sees the authorization request as well as the
  // token exchange.
  OAuthClientConfig client() const {
    OAuthClientConfig c;
    c.authorizationEndpoint = issuer.url(QStringLiteral("/authorize"));
    c.tokenEndpoint = issuer.url(QStringLiteral("/token"));
    c.clientId = issuer.clientId;
    c.clientSecret = QStringLiteral("GOCSPX-public-installed-app-secret");
    return c;
  }
  OAuthEnvironment environment() {
    OAuthEnvironment e;
    // The answer tells the flow whether a browser was opened; with false it gives up instead of
    // listening for a reply.
    e.openUrl = [this](const QUrl& url) { return browser.open(url); };
    e.timers = timers.factory();
    return e;
  }
  // The flow's answer, or the code of the CloudError it failed with.
  struct Outcome {
    std::optional<GoogleTokenBundle> bundle;
    QString code;
    QString message;
  };
  // Turns a CloudError into plain fields, so a test can check success and failure alike without
  // catching anything itself.
  Outcome run(bool offline = false) {
    QCoro::Task<GoogleTokenBundle> task = runGoogleLoopbackFlow(
        client(), {QStringLiteral("openid"), QStringLiteral("email")}, environment(), offline);
    Outcome out;
    try {
      out.bundle = complete(std::move(task));
    } catch (const CloudError& e) {
      out.code = e.code();
      out.message = e.text();
    }
    // The browser reads the page the flow answered with.
    spinUntil([&] { return !browser.lastPage.isEmpty(); });
    return out;
  }

  // Declared before the timers, which are built on it; advancing them is what makes a limit run
  // out.
  FakeClock clock{DateTime::utc(2026, 3, 10, 12)};
  ManualTimers timers{clock};
  FakeGoogleIssuer issuer;
  FakeBrowser browser;
};

TEST(OAuthTokens, AreRandomBase64UrlAndTheChallengeMatchesTheRfcExample) {
  // Base64url carries 6 bits in a character, so 32 bytes, or 256 bits, take 43 characters without
  // padding. That is also the shortest verifier PKCE allows.
  const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
  const QString a = randomOauthToken();
  const QString b = randomOauthToken();
  EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
  EXPECT_TRUE(shape.match(b).hasMatch());
  EXPECT_NE(a, b);
  // RFC 7636, appendix B.
  EXPECT_EQ(pkceChallengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST_F(GoogleOAuthTest, TheFlowSendsThePkceRequestAndExchangesTheCode) {
  const Outcome out = run();
  ASSERT_TRUE(out.bundle) << out.code.toStdString() << " " << out.message.toStdString();
  EXPECT_EQ(out.bundle->accessToken, QStringLiteral("at-1"));
  EXPECT_EQ(out.bundle->idToken, QString::fromLatin1(issuer.idToken()));
  // Without the offline option no refresh token is expected, and access_type is missing from the
  // keys below.
  EXPECT_FALSE(out.bundle->refreshToken);
  EXPECT_TRUE(browser.lastPage.contains("Signed in"));
  EXPECT_TRUE(browser.lastPage.contains("You can close this tab and return to Lumenfold."));

  const QUrlQuery& a = issuer.lastAuthorize;
  // The keys are compared as a list, so a parameter that is added, lost or moved makes the test
  // fail.
  QStringList keys;
  for (const auto& item : a.queryItems()) keys << item.first;
  EXPECT_EQ(keys, (QStringList{"client_id", "redirect_uri", "response_type", "scope",
                               "code_challenge", "code_challenge_method", "state", "prompt"}));
  // Decoded fully, as the address is percent-encoded inside the query. The port differs from run
  // to run, so only its form is checked.
  const QString redirect = a.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+$")).match(redirect).hasMatch())
      << redirect.toStdString();
  EXPECT_EQ(a.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("openid email"));
  EXPECT_EQ(a.queryItemValue(QStringLiteral("prompt"), QUrl::FullyDecoded), QStringLiteral("select_account"));

  QStringList form;
  for (const auto& item : issuer.lastTokenForm.queryItems()) form << item.first;
  EXPECT_EQ(form, (QStringList{"code", "client_id", "client_secret", "code_verifier", "grant_type",
                               "redirect_uri"}));
  // OAuth requires the exchange to repeat the redirect address of the authorization request
  // exactly, port included.
  EXPECT_EQ(issuer.lastTokenForm.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            redirect);
}

TEST_F(GoogleOAuthTest, OfflineAsksForConsentAndARefreshToken) {
  ASSERT_TRUE(run(true).bundle);
  EXPECT_EQ(issuer.lastAuthorize.queryItemValue(QStringLiteral("prompt"), QUrl::FullyDecoded),
            QStringLiteral("consent select_account"));
  EXPECT_EQ(issuer.lastAuthorize.queryItemValue(QStringLiteral("access_type")), QStringLiteral("offline"));
}

TEST_F(GoogleOAuthTest, AStrayFaviconRequestDoesNotEndTheSignIn) {
  browser.faviconFirst = true;
  const Outcome out = run();
  ASSERT_TRUE(out.bundle) << out.code.toStdString();
  // One exchange only: the icon request carries no code, so it is neither taken for the answer nor
  // does it stop the listening.
  EXPECT_EQ(issuer.tokenRequests, 1);
}

TEST_F(GoogleOAuthTest, ARefusalOrAWrongStateCancelsWithoutExchangingTheCode) {
  struct Case {
    const char* name;
    bool deny;
    std::optional<QString> state;
  };
  for (const Case& c : {Case{"denied", true, std::nullopt},
                        Case{"wrong state", false, QStringLiteral("forged")}}) {
    SCOPED_TRACE(c.name);
    issuer.deny = c.deny;
    issuer.redirectState = c.state;
    // The page of the case before must be cleared, or `run` would find it, stop waiting at once
    // and leave the old page to be checked.
    browser.lastPage.clear();
    const Outcome out = run();
    EXPECT_FALSE(out.bundle);
    EXPECT_EQ(out.code, QStringLiteral("canceled"));
    EXPECT_EQ(out.message, QStringLiteral("Google sign-in was cancelled or denied."));
    EXPECT_TRUE(browser.lastPage.contains("Sign-in cancelled"));
    // The issuer is shared by both cases and its counter is not reset, so it has to stay at 0
    // throughout.
    EXPECT_EQ(issuer.tokenRequests, 0);
  }
}

TEST_F(GoogleOAuthTest, TokenEndpointFailuresAndNoBrowser) {
  issuer.tokenStatus = 400;
  Outcome out = run();
  EXPECT_EQ(out.code, QStringLiteral("token-exchange-failed"));
  EXPECT_EQ(out.message, QStringLiteral("Google token exchange failed (400)."));

  // `run` is not used here, because it goes on to wait for a page and no browser will load one.
  OAuthEnvironment none = environment();
  none.openUrl = [](const QUrl&) { return false; };
  QCoro::Task<GoogleTokenBundle> task =
      runGoogleLoopbackFlow(client(), {QStringLiteral("openid")}, none);
  try {
    complete(std::move(task));
    ADD_FAILURE() << "no browser, yet the flow went on";
  } catch (const CloudError& e) {
    EXPECT_EQ(e.text(), QStringLiteral("Could not open the browser for Google sign-in."));
  }
}

TEST_F(GoogleOAuthTest, ATokenBodyThatNeverArrivesTimesOut) {
  issuer.stallTokenBody = true;
  QCoro::Task<GoogleTokenBundle> task =
      runGoogleLoopbackFlow(client(), {QStringLiteral("openid")}, environment());
  // First makes sure that the request reached the issuer, so that what follows concerns the answer
  // and not the sign-in before it.
  ASSERT_TRUE(spinUntil([&] { return issuer.tokenRequests == 1; }));
  // The head has arrived once the body's limit runs, started after the
  // head's own limit of the same length.
  static_assert(kTokenHeadLimit == kTokenBodyLimit);
  // The first start belongs to the head and the second to the body. Advancing after only one would
  // let the head's limit run out and test the wrong wait.
  ASSERT_TRUE(spinUntil([&] { return timers.oneShotStarts(kTokenBodyLimit) == 2; }));
  timers.advance(kTokenBodyLimit);
  try {
    complete(std::move(task));
    ADD_FAILURE() << "the flow waited for ever";
  } catch (const CloudError& e) {
    // This code differs from "token-exchange-failed", so a caller can tell an answer that stalled
    // from one that was refused.
    EXPECT_EQ(e.code(), QStringLiteral("deadline-exceeded"));
  }
}

}  // namespace
}  // namespace lumenfold::test
