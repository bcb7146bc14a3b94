/*
 * Sends requests over loopback sockets through FeedHttp and checks the split it makes: an answer
 * of any status is a response to read, while a lost, endless or non-web request is an error. Two
 * local servers play the far end, one able to drip or cut a body, the other able to read form
 * posts. `complete` hands over a finished task's value; `await` is used where the error itself is
 * examined.
 */
#include "state/calendar_refresh/feed_http.h"

#include <gtest/gtest.h>

#include "../database_test_support.h"
#include "fake_http.h"
#include "feed_server.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

TEST(FeedHttpTest, AnswersAnyStatusWithHeadersAndSendsTheGivenOnes) {
  FeedServer server([](const FeedRequest& request) {
    if (request.path == "/gone") return FeedReply{.status = 410, .body = "gone"};
    return FeedReply::ok("BEGIN:VCALENDAR", "\"abc\"");
  });
  FeedHttp http;
  const HttpResponse ok =
      complete(http.get(QUrl(server.url("/f.ics")), {{"If-None-Match", "\"old\""}}, 5s));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "BEGIN:VCALENDAR");
  EXPECT_EQ(ok.header("etag"), "\"abc\"");
  // FeedServer files header names in lower case, so the lookup has to use that form.
  EXPECT_EQ(server.requests()[0].header("if-none-match"), "\"old\"");
  EXPECT_EQ(complete(http.get(QUrl(server.url("/gone")), {}, 5s)).status, 410);
}

// A token endpoint's 400 is its answer ("invalid_grant"), not a lost
// request: the network layer reports it as a protocol error.
TEST(FeedHttpTest, PostsTheBodyAndA400IsAnAnswer) {
  FakeHttp server;
  server.on("/token", [](const FakeRequest& request) {
    // Echoing the grant type proves that the form body arrived.
    return FakeReply::json({{"error", request.formValue("grant_type").toStdString()}}, 400);
  });
  FeedHttp http;
  const HttpResponse refused = complete(http.post(
      server.url("/token"), {{"Content-Type", "application/x-www-form-urlencoded"}},
      "grant_type=invalid_grant", 5s));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body, R"({"error":"invalid_grant"})");
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests()[0].method, "POST");
}

// A body that keeps trickling in still ends at the limit of the whole
// exchange; failures name the host but never the path or query.
TEST(FeedHttpTest, FailuresThrowWithoutThePathOrQuery) {
  FeedServer server([](const FeedRequest& request) {
    if (request.path.startsWith("/slow")) {
      // At 4 bytes every 50 ms the 4,000 bytes would take about 50 s. Data never pauses for long,
      // so a limit on idle time would not end this within 300 ms.
      return FeedReply{.body = QByteArray(4000, 'x'), .delivery = FeedReply::Delivery::Slowly};
    }
    return FeedReply{.body = QByteArray(4000, 'x'), .delivery = FeedReply::Delivery::Broken};
  });
  FeedHttp http;
  const QUrl addresses[] = {QUrl(server.url("/slow?key=s3cret")),
                            QUrl(server.url("/broken?key=s3cret")), QUrl("file:///etc/passwd"),
                            QUrl("data:text/plain,s3cret")};
  for (const QUrl& url : addresses) {
    const auto out = await(http.get(url, {}, 300ms));
    ASSERT_TRUE(out.error) << url.toString().toStdString();
    try {
      // An exception of another type is not caught here and fails the test.
      std::rethrow_exception(out.error);
    } catch (const HttpError& e) {
      EXPECT_FALSE(e.message().contains("s3cret") || e.message().contains("/slow") ||
                   e.message().contains("/etc"))
          << e.message().toStdString();
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
