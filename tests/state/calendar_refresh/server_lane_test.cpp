/*
 * Exercises the lane in which a web service polls a Google calendar that has no credential on this
 * device. A test sets the token and the fake's next answer, then polls with tick or forces it with
 * refreshOne, and checks the posts the fake logged, the error, the connection state and the merged
 * items. An answer stays in force until it is replaced, so repeated ticks meet the same one.
 */
#include "../sync/sync_fixture.h"
#include "calendar_refresh_fixture.h"
#include "fake_http.h"

namespace lumenfold::test {
namespace {

// A token source that answers at once. (A coroutine lambda kept in a
// std::function answered only its first call under GCC 12.)
QCoro::Task<std::optional<QString>> readyToken(std::optional<QString> token) { co_return token; }

using namespace std::chrono_literals;

// A provider calendar synced from another installation: no credential
// here, so the web service's poll lane serves it. The service is a fake
// that answers from `answer`.
class ServerLaneTest : public CalendarRefreshFixture {
 protected:
  void SetUp() override {
    CalendarRefreshFixture::SetUp();
    // The token is read at each call, so a test signs out just by resetting the field.
    service.setCalendarApi(web.url("/api/cal"), [this] { return readyToken(token); });
    web.on("/api/cal/poll", [this](const FakeRequest& r) {
      polls << r;
      return answer;
    });
    // Put straight into the store without subscribing, so there is no local credential and no
    // earlier fetch.
    calendar = std::make_shared<Calendar>(
        Calendar::Args{.id = "g1", .name = "Team", .sourceUrl = "team@x", .sourceKind = "google"});
    app.calendarStore().add(calendar);
  }
  static FakeReply events(const char* mode, const char* events, std::optional<qint64> anchor = {}) {
    // The events text is spliced in as raw JSON, so it must parse on its own. The anchor is added
    // only when given, because its absence changes how a delta is filtered.
    OJsonLike body = OJsonLike::parse(std::string(R"({"email":"srv@x","mode":")") + mode +
                                      R"(","events":)" + events + "}");
    if (anchor) body["windowAnchorMs"] = *anchor;
    return FakeReply::json(body);
  }
  using OJsonLike = nlohmann::ordered_json;
  QStringList names() const {
    QStringList out;
    for (const CalendarItem& item : calendar->items) out << item.name;
    return out;
  }

  FakeHttp web;
  std::optional<QString> token = QStringLiteral("id-token");
  // The default 404 means the service holds no credential for this calendar.
  FakeReply answer{404, "{}", {}};
  QList<FakeRequest> polls;
  std::shared_ptr<Calendar> calendar;
};

const QString kElsewhere =
    QStringLiteral("Connected on another device — refresh it there, or connect Google here.");

TEST_F(ServerLaneTest, SignedOutNothingIsSentAndAForcedPollSaysWhy) {
  token.reset();
  tick();
  // An ordinary tick stays silent when signed out; the forced refresh below reports the reason.
  EXPECT_FALSE(service.errorFor("g1"));
  complete(service.refreshOne(calendar));
  EXPECT_EQ(service.errorFor("g1"), kElsewhere);
  EXPECT_TRUE(web.requests().isEmpty());
  const HttpResponse local = complete(service.calApiPost("/purge", Json::object()));
  EXPECT_EQ(local.status, 401);
  EXPECT_EQ(local.body, R"({"error":"signed_out"})");
}

TEST_F(ServerLaneTest, WithoutAServerCredentialItAsksAgainAfterFifteenMinutes) {
  complete(service.refreshOne(calendar));
  ASSERT_EQ(polls.size(), 1);
  EXPECT_EQ(polls[0].header("authorization"), "Bearer id-token");
  EXPECT_EQ(Json::parse(polls[0].body.toStdString()), Json::parse(R"({"calendarId":"g1","force":true})"));
  EXPECT_EQ(service.errorFor("g1"), kElsewhere);
  // The default passed here is true, so a missing entry fails the check and only a stored false
  // passes.
  EXPECT_EQ(json::boolean(fetchState(*calendar), "serverCred", true), false);
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedElsewhere);

  advance(14min);
  tick();
  EXPECT_EQ(polls.size(), 1);
  advance(2min);
  tick();
  ASSERT_EQ(polls.size(), 2);
  EXPECT_EQ(Json::parse(polls[1].body.toStdString()), Json::parse(R"({"calendarId":"g1"})"));
}

// A refused token or an expired server credential is asked about on every
// tick: no back-off, no fifteen-minute wait.
TEST_F(ServerLaneTest, Answers401And409RepostOnEveryTick) {
  answer = FakeReply{401, "{}", {}};
  tick();
  advance(15s);
  tick();
  EXPECT_EQ(polls.size(), 2);
  // A 401 leaves no error, while the 409 below does and also asks for a reconnect; the next good
  // answer clears both.
  EXPECT_FALSE(service.errorFor("g1"));

  answer = FakeReply{409, "{}", {}};
  advance(15s);
  tick();
  EXPECT_EQ(service.errorFor("g1"), "Google access expired — reconnect this calendar.");
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::reconnectNeeded);
  advance(15s);
  tick();
  EXPECT_EQ(polls.size(), 4);

  answer = events("full", R"([{"id":"a","summary":"A","start":{"date":"2026-03-12"}}])");
  advance(15s);
  tick();
  EXPECT_EQ(polls.size(), 5);
  EXPECT_FALSE(service.errorFor("g1"));
  EXPECT_EQ(service.providerConnection(*calendar), GoogleConnection::connectedCloud);
  EXPECT_EQ(service.providerAccountFor(*calendar), "srv@x");
  EXPECT_EQ(names(), QStringList{"A"});
}

TEST_F(ServerLaneTest, FullDeltaAndNoopAnswersMerge) {
  answer = events("full", R"([{"id":"a","summary":"A","start":{"date":"2026-03-12"}},
                              {"id":"b","summary":"B","start":{"date":"2026-03-13"}},
                              {"id":"x","status":"cancelled"}])");
  complete(service.refreshOne(calendar));
  EXPECT_EQ(names(), (QStringList{"A", "B"}));

  // A delta without an anchor is not filtered; one with an anchor is.
  answer = events("delta", R"([{"id":"a","status":"cancelled"},
                               {"id":"c","summary":"C","start":{"date":"2030-01-01"}}])");
  // C is added and A removed, and although C starts in 2030 it gets through for want of an anchor.
  EXPECT_EQ(complete(service.refreshOne(calendar)), (MergeCounts{1, 1, 0}));
  EXPECT_EQ(names(), (QStringList{"B", "C"}));
  answer = events("delta", R"([{"id":"d","summary":"D","start":{"date":"2031-01-01"}}])",
                  DateTime::local(2026, 3, 10).millisSinceEpoch());
  EXPECT_EQ(complete(service.refreshOne(calendar)), (MergeCounts{}));
  // A record with neither a start nor a cancellation is skipped.
  answer = events("delta", R"([{"id":"e"}])");
  EXPECT_EQ(complete(service.refreshOne(calendar)), (MergeCounts{}));

  // "noop" touches nothing but stamps a fetch 45 minutes old.
  const DateTime fetched = *calendar->lastFetchedAt;
  answer = events("noop", "[]");
  // 44 minutes is short of the 45 and leaves the stamp alone; two more make 46, and the tick
  // renews it.
  advance(44min);
  tick();
  EXPECT_EQ(*calendar->lastFetchedAt, fetched);
  advance(2min);
  tick();
  EXPECT_EQ(*calendar->lastFetchedAt, clock.now());
  EXPECT_EQ(names(), (QStringList{"B", "C"}));
}

TEST_F(ServerLaneTest, OtherAnswersAndBadBodiesBackOff) {
  answer = FakeReply{500, "oops", {}};
  tick();
  EXPECT_EQ(service.errorFor("g1"), "Couldn't reach Google — will retry.");
  advance(119s);
  tick();
  EXPECT_EQ(polls.size(), 1);
  // 119 + 2 = 121 seconds passes the first wait of two minutes.
  advance(2s);
  // A 200 whose body is a JSON array instead of an object counts as a failure too. The next wait
  // is four minutes, so 239 seconds is one short.
  answer = FakeReply{200, "[1,2]", {}};
  tick();
  EXPECT_EQ(polls.size(), 2);
  EXPECT_EQ(service.errorFor("g1"), "Couldn't reach Google — will retry.");
  // A second failure doubles the wait.
  advance(239s);
  tick();
  EXPECT_EQ(polls.size(), 2);
}

}  // namespace
}  // namespace lumenfold::test
