/*
 * Runs the calendar refresh service against a local feed server, with a clock that the tests set,
 * and checks how a subscribed feed is fetched, merged, stored and retried. A typical test chooses
 * the server's answer, starts a subscription, fast tick, due pass or single refresh, and then
 * reads the calendar's entries and stamp, the stored fetch state and the server's list of
 * requests. Subscribing costs request 1, so a feed's first poll is request 2, and the clock has to
 * move before a tick finds a healthy feed due.
 */
#include "calendar_refresh_fixture.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

// Shown when a poll gets no complete answer. A failed subscribe says "Couldn't reach that URL."
// instead: it leaves no calendar behind, so there is nothing to retry.
const QString kUnreachable = QStringLiteral("Couldn't reach the feed — will retry.");
const QString kNotWeb =
    QStringLiteral("Only web addresses (https://, http:// or webcal://) can be subscribed to.");
const QString kNotAUrl = QStringLiteral("That doesn't look like a URL.");

// normalizeIcsUrl either returns the address to fetch or throws a FormatError that carries the
// text for the user; each row expects one of the two.
TEST(NormalizeIcsUrlTest, WebcalBecomesHttpsAndOnlyWebAddressesPass) {
  struct Case {
    const char* typed;
    const char* fetched;  // nullptr: refused with `message`
    QString message;
  };
  // The first row covers outer spaces, a scheme in capitals and a query that must survive
  // unchanged. The file: and data: rows have no host and still get kNotWeb, so a readable scheme
  // is judged before the host is. A missing host, or a space inside it, gets kNotAUrl.
  const Case cases[] = {
      {"  WEBCAL://cal.example.test/a/b.ics?k=1&x=2 ", "https://cal.example.test/a/b.ics?k=1&x=2"},
      {"webcal://cal.example.test", "https://cal.example.test"},
      {"https://cal.example.test/team.ics", "https://cal.example.test/team.ics"},
      {"http://127.0.0.1:8080/f.ics", "http://127.0.0.1:8080/f.ics"},
      {"file:///etc/passwd", nullptr, kNotWeb},
      {"qrc:/feeds/team.ics", nullptr, kNotWeb},
      {"data:text/calendar,BEGIN:VCALENDAR", nullptr, kNotWeb},
      {"ftp://cal.example.test/f.ics", nullptr, kNotWeb},
      {"not a url at all", nullptr, kNotAUrl},
      {"http://", nullptr, kNotAUrl},
      {"http://exa mple.test/f.ics", nullptr, kNotAUrl},
      {"", nullptr, kNotAUrl},
  };
  for (const Case& c : cases) {
    if (c.fetched) {
      EXPECT_EQ(CalendarRefreshService::normalizeIcsUrl(c.typed).toString(), c.fetched) << c.typed;
      continue;
    }
    try {
      CalendarRefreshService::normalizeIcsUrl(c.typed);
      // Without this line, a call that returned normally would pass, since the catch block would
      // not run.
      ADD_FAILURE() << c.typed << " was accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), c.message) << c.typed;
    }
  }
}

class IcsLaneTest : public CalendarRefreshFixture {};

TEST_F(IcsLaneTest, SubscribeMergesTheFeedAndStoresItsFirstFetchState) {
  const QByteArray body = feedOf({"Standup", "Review"});
  server.setAnswer([&](const FeedRequest&) {
    FeedReply reply = FeedReply::ok(body, "\"v1\"");
    reply.headers.append(
        std::pair<QByteArray, QByteArray>("Last-Modified", "Tue, 10 Mar 2026 10:00:00 GMT"));
    return reply;
  });
  const QString typed = QStringLiteral("  ") + server.url(kFeedPath);
  const auto calendar = complete(service.subscribe(typed, true, QStringLiteral("Team")));

  // The leading spaces are gone: what is stored is the normalized address, not the typed text.
  EXPECT_EQ(calendar->sourceUrl, server.url(kFeedPath));
  EXPECT_EQ(calendar->name, "Team");
  EXPECT_EQ(calendar->items.size(), 2);
  EXPECT_EQ(calendar->lastFetchedAt, clock.now());
  ASSERT_EQ(server.requestCount(), 1);
  // A first fetch has no validators to send.
  EXPECT_TRUE(server.requests()[0].header("if-none-match").isEmpty());
  const Json state = fetchState(*calendar);
  EXPECT_EQ(state.value("etag", ""), "\"v1\"");
  EXPECT_EQ(state.value("lastModified", ""), "Tue, 10 Mar 2026 10:00:00 GMT");
  // The hash covers the raw body, so a later poll can recognise an unchanged feed even when its
  // ETag is new.
  EXPECT_EQ(state.value("bodyHash", ""), sha1Of(body).toStdString());
  EXPECT_EQ(state.value("lastLocalPollAt", ""), clock.now().toIso8601().toStdString());
  // The four keys checked above are the whole entry; the count catches one that is added
  // unnoticed.
  EXPECT_EQ(state.size(), 4u);
  EXPECT_FALSE(service.errorFor(calendar->id));

  // The marker is found in any case.
  server.setAnswer(
      [](const FeedRequest&) { return FeedReply::ok("begin:vcalendar\r\nend:vcalendar\r\n"); });
  // This feed has no entries, and that is still a calendar worth subscribing to.
  EXPECT_TRUE(complete(service.subscribe(server.url("/lower.ics"), false, {})));
}

TEST_F(IcsLaneTest, SubscribeFailuresShowTheirMessageAndCreateNothing) {
  server.setAnswer([](const FeedRequest& request) {
    if (request.path == "/error") return FeedReply{.status = 500, .body = "oops"};
    if (request.path == "/page") return FeedReply::ok("<html><body>Sign in</body></html>");
    if (request.path == "/broken") {
      return FeedReply{.body = feedOf({"A", "B", "C"}), .delivery = FeedReply::Delivery::Broken};
    }
    // The web may not lead on to a local file. Such a redirect is reported like a lost connection.
    if (request.path == "/to-file") return FeedReply::redirect("file:///etc/hostname");
    return FeedReply{.status = 404};
  });
  const std::pair<QString, QString> cases[] = {
      {server.url("/error"), "The feed answered HTTP 500."},
      {server.url("/missing"), "The feed answered HTTP 404."},
      {server.url("/page"), "That URL doesn't serve an .ics calendar."},
      {server.url("/broken"), "Couldn't reach that URL."},
      {server.url("/to-file"), "Couldn't reach that URL."},
      {"http://127.0.0.1:1/closed.ics", "Couldn't reach that URL."},
      {"file:///etc/passwd", kNotWeb},
      {"data:text/calendar,BEGIN:VCALENDAR", kNotWeb},
      {"no address", kNotAUrl},
  };
  for (const auto& [address, message] : cases) {
    const auto out = await(service.subscribe(address, false, {}));
    ASSERT_TRUE(out.error) << address.toStdString();
    try {
      std::rethrow_exception(out.error);
    } catch (const Error& e) {
      // The text reaches the user as it stands, so it is compared in full and not by error type.
      EXPECT_EQ(e.message(), message) << address.toStdString();
    }
  }
  EXPECT_TRUE(app.calendars().empty());
  // The five addresses on this server cost one request each. The redirect to a file adds none, the
  // closed port belongs to no server here, and the last three are refused before the network is
  // used.
  EXPECT_EQ(server.requestCount(), 5);
}

TEST_F(IcsLaneTest, RedirectsBetweenWebAddressesAreFollowed) {
  const QByteArray body = feedOf({"Moved"});
  server.setAnswer([&](const FeedRequest& request) {
    if (request.path == "/old.ics") return FeedReply::redirect(server.url("/new.ics").toUtf8());
    return FeedReply::ok(body);
  });
  const auto calendar = complete(service.subscribe(server.url("/old.ics"), false, {}));
  // The address stays as given, not as redirected, so a later change of the redirect's target can
  // still be followed.
  EXPECT_EQ(calendar->sourceUrl, server.url("/old.ics"));
  EXPECT_EQ(calendar->items.size(), 1);
}

// A 304 neither rewrites the fetch state nor stamps the calendar until
// the stamp is 45 minutes old; the validators go out with every poll.
TEST_F(IcsLaneTest, NotModifiedWritesNothingUntilTheStampIsDue) {
  const QByteArray body = feedOf({"Standup"});
  server.setAnswer([&](const FeedRequest& request) {
    // The 304 depends on the validator: a poll that forgot to send it would get the full body and
    // merge again.
    if (request.header("if-none-match") == "\"v1\"") return FeedReply::status304();
    FeedReply reply = FeedReply::ok(body, "\"v1\"");
    reply.headers.append(
        std::pair<QByteArray, QByteArray>("Last-Modified", "Tue, 10 Mar 2026 10:00:00 GMT"));
    return reply;
  });
  const auto calendar =
      complete(service.subscribe(server.url(kFeedPath), false, QStringLiteral("Team")));
  const DateTime subscribedAt = clock.now();
  // The whole stored text is kept, so the comparison at the end notices a change to any part of
  // it.
  const auto before = stored("calfetch:" + calendar->id);

  // Both times are counted from the subscription, not from each other. Each tick polls, as
  // requests 2 and 3, gets a 304 and leaves the stamp alone.
  for (const auto minutes : {10min, 40min}) {
    clock.set(subscribedAt + minutes);
    tick();
    EXPECT_EQ(calendar->lastFetchedAt, subscribedAt) << minutes.count();
  }
  ASSERT_EQ(server.requestCount(), 3);
  // Index 2 is the second conditional poll. The first 304 carried no headers of its own, so this
  // also shows that such an answer does not wipe the stored validators.
  EXPECT_EQ(server.requests()[2].header("if-none-match"), "\"v1\"");
  EXPECT_EQ(server.requests()[2].header("if-modified-since"), "Tue, 10 Mar 2026 10:00:00 GMT");

  // The limit is inclusive: at exactly 45 minutes the calendar is stamped. The stored fetch state
  // still stays as it was.
  clock.set(subscribedAt + 45min);
  tick();
  EXPECT_EQ(server.requestCount(), 4);
  EXPECT_EQ(calendar->lastFetchedAt, clock.now());
  EXPECT_EQ(stored("calfetch:" + calendar->id), before);
  EXPECT_EQ(calendar->items.size(), 1);
  EXPECT_FALSE(service.errorFor(calendar->id));
}

// After a 404 the fast tick waits 600 s, then 1,200 s; the due pass polls a
// calendar an hour stale all the same; a later 304 clears the error.
TEST_F(IcsLaneTest, FailingFeedBacksOffAndRecovers) {
  const auto calendar = subscribeTo(feedOf({"Standup"}));
  const DateTime subscribedAt = clock.now();
  server.setAnswer([](const FeedRequest&) { return FeedReply{.status = 404}; });

  // The poll at 300 s is request 2 and the first failure, which starts the back-off.
  advance(300s);
  tick();
  EXPECT_EQ(server.requestCount(), 2);
  EXPECT_EQ(service.errorFor(calendar->id),
            "The feed answered HTTP 404 — check that the URL still works.");
  // The mark has to go after a failure too, or the calendar would look busy for good.
  EXPECT_TRUE(service.refreshing().isEmpty());

  // One second short of the wait nothing is sent; the last second releases the poll. Counted from
  // the subscription, the polls fall at 900 s and 2,100 s, and each fails and lengthens the next
  // wait.
  for (const auto wait : {600s, 1200s}) {
    const qsizetype polled = server.requestCount();
    advance(wait - 1s);
    tick();
    EXPECT_EQ(server.requestCount(), polled) << "inside the back-off of " << wait.count();
    advance(1s);
    tick();
    EXPECT_EQ(server.requestCount(), polled + 1) << "after " << wait.count();
  }

  // Three failures: the next fast-tick poll is 2,400 s away, but the
  // calendar's stamp is an hour old.
  clock.set(subscribedAt + 1h);
  // It is now 3,600 s since the subscription and 1,500 s since the third failure, so 900 s of the
  // back-off remain and the tick must send nothing.
  const qsizetype polled = server.requestCount();
  tick();
  EXPECT_EQ(server.requestCount(), polled);
  // The due pass goes by the calendar's stamp, which the failures have not renewed.
  complete(service.refreshDue());
  EXPECT_EQ(server.requestCount(), polled + 1);

  // A failing calendar's success is written, though nothing changed.
  server.setAnswer([](const FeedRequest&) { return FeedReply::status304(); });
  advance(3600s);
  tick();
  EXPECT_FALSE(service.errorFor(calendar->id));
  EXPECT_EQ(fetchState(*calendar).value("lastLocalPollAt", ""),
            clock.now().toIso8601().toStdString());
  EXPECT_EQ(calendar->items.size(), 1);
}

TEST_F(IcsLaneTest, SameBodyWithNewEtagKeepsTheEtagWithoutMerging) {
  const QByteArray body = feedOf({"Standup", "Review"});
  const auto calendar = subscribeTo(body);
  const DateTime subscribedAt = clock.now();
  // Emptied by hand: only a merge would bring the entries back.
  calendar->items.clear();
  server.setAnswer([&](const FeedRequest&) { return FeedReply::ok(body, "\"v2\""); });

  advance(5min);
  tick();
  EXPECT_TRUE(calendar->items.isEmpty());
  // The new ETag has to be kept even though the body is old news; otherwise the next poll would
  // send "v1" and receive the whole feed again.
  EXPECT_EQ(fetchState(*calendar).value("etag", ""), "\"v2\"");
  // The stamp is only 5 minutes old, and an unchanged body renews it no sooner than a 304 would.
  EXPECT_EQ(calendar->lastFetchedAt, subscribedAt);

  // Refresh now parses and merges the same body, and stamps the calendar.
  advance(1min);
  const auto counts = complete(service.refreshOne(calendar));
  ASSERT_TRUE(counts);
  EXPECT_EQ(calendar->items.size(), 2);
  EXPECT_EQ(calendar->lastFetchedAt, clock.now());
}

TEST_F(IcsLaneTest, PageInsteadOfCalendarKeepsTheEntries) {
  const QByteArray body = feedOf({"Standup", "Review"});
  const auto calendar = subscribeTo(body);
  server.setAnswer([](const FeedRequest&) { return FeedReply::ok("<html>Sign in</html>"); });
  // A failed refresh returns no counts and does not throw; the reason is read from errorFor.
  EXPECT_FALSE(complete(service.refreshOne(calendar)));
  EXPECT_EQ(service.errorFor(calendar->id), "That URL doesn't serve an .ics calendar.");
  EXPECT_EQ(calendar->items.size(), 2);
  // The state still describes the last good body. With the page's hash stored, the same page would
  // count as unchanged at the next poll and the error would be lost.
  EXPECT_EQ(fetchState(*calendar).value("bodyHash", ""), sha1Of(body).toStdString());
}

TEST_F(IcsLaneTest, BrokenFeedIsLoggedWithoutItsPathOrQuery) {
  const auto calendar = subscribeTo(feedOf({"Standup"}));
  server.setAnswer([](const FeedRequest&) {
    return FeedReply{.body = feedOf({"A", "B", "C", "D"}), .delivery = FeedReply::Delivery::Broken};
  });
  // A message handler is a plain function pointer, so the lambda cannot capture and needs a static
  // list. The list outlives the test, hence the clear before use.
  static QStringList logged;
  logged.clear();
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
  advance(5min);
  tick();
  // The previous handler returns before the checks, because a failing ASSERT leaves the function
  // at once.
  qInstallMessageHandler(previous);

  EXPECT_EQ(service.errorFor(calendar->id), kUnreachable);
  EXPECT_EQ(calendar->items.size(), 1);
  const QStringList lines = logged.filter("calendar feed refresh failed");
  ASSERT_EQ(lines.size(), 1) << logged.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("calendar feed refresh failed (Team): "))
      << lines[0].toStdString();
  // All captured lines are searched, not just the service's own, since other layers log through
  // the same handler.
  for (const QString& line : logged) {
    EXPECT_FALSE(line.contains("s3cret") || line.contains("/feeds")) << line.toStdString();
  }
}

TEST_F(IcsLaneTest, AStoredAddressOfAnotherSchemeIsNeverFetched) {
  // Goes straight into the store, because subscribe would refuse this address. The scheme
  // therefore has to be checked again when fetching.
  auto calendar = std::make_shared<Calendar>(
      Calendar::Args{.id = "local", .name = "Local", .sourceUrl = "file:///etc/passwd"});
  app.calendarStore().add(calendar);
  complete(service.refreshDue());
  EXPECT_EQ(service.errorFor("local"), kUnreachable);
  EXPECT_EQ(server.requestCount(), 0);
  EXPECT_TRUE(calendar->items.isEmpty());
}

// The passes leave disabled calendars alone, and provider calendars, which
// have no lane on this device yet, quietly; a return to the foreground
// ticks at once.
TEST_F(IcsLaneTest, PassesFollowEnabledKindAndForeground) {
  const auto feed = subscribeTo(feedOf({"Standup"}));
  auto google = std::make_shared<Calendar>(
      Calendar::Args{.id = "g", .name = "Work", .sourceUrl = "primary", .sourceKind = "google"});
  app.calendarStore().add(google);
  app.setCalendarEnabled(feed, false);
  // Two hours are enough for both passes, so only the disabled state can hold the feed back.
  advance(2h);
  complete(service.refreshDue());
  tick();
  // The one request is the subscription's own.
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_FALSE(service.errorFor("g"));

  app.setCalendarEnabled(feed, true);
  service.didChangeAppLifecycleState(Qt::ApplicationInactive);
  tick();
  EXPECT_EQ(server.requestCount(), 1) << "no fast tick in the background";
  service.didChangeAppLifecycleState(Qt::ApplicationActive);
  // The lifecycle call returns before its pass has ended. Waiting for the request alone would let
  // the next step run into a poll that is still open.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return server.requestCount() == 2 && service.refreshing().isEmpty(); }));
  advance(10min);
  // The app is active already, so this is no return to the foreground and must start nothing,
  // though the feed is due again.
  service.didChangeAppLifecycleState(Qt::ApplicationActive);
  // One pass runs at a time: had the call started one, this would end at once.
  QCoro::Task<> own = service.fastTick();
  EXPECT_FALSE(own.isReady()) << "already in the foreground";
  complete(std::move(own));
  // The third request comes from the test's own tick.
  EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(IcsLaneTest, RefreshingMarksThePollWhileItRuns) {
  const auto calendar = subscribeTo(feedOf({"Standup"}));
  QList<bool> marks;
  // Each signal notes whether the calendar is marked at that moment: true as the poll starts,
  // false once it has ended, here with an HTTP 500. Comparing the whole list also catches a signal
  // too many.
  QObject::connect(&service, &CalendarRefreshService::changed,
                   [&] { marks << service.refreshing().contains(calendar->id); });
  server.setAnswer([](const FeedRequest&) { return FeedReply{.status = 500}; });
  complete(service.refreshOne(calendar));
  EXPECT_EQ(marks, (QList<bool>{true, false}));
}

// A restart forgets back-off and error texts but keeps the validators; an
// unreadable entry reads as a new calendar.
TEST_F(IcsLaneTest, RestartKeepsValidatorsAndForgetsBackoff) {
  const auto calendar = subscribeTo(feedOf({"Standup"}));
  server.setAnswer([](const FeedRequest&) { return FeedReply{.status = 503}; });
  advance(5min);
  tick();
  ASSERT_TRUE(service.errorFor(calendar->id));

  // A second service over the same app stands for a restart: its memory is empty, but the stored
  // settings are the same.
  CalendarRefreshService restarted(app, secrets);
  EXPECT_FALSE(restarted.errorFor(calendar->id));
  // The clock has not moved since the 503, so a remembered back-off would stop this tick from
  // polling.
  complete(restarted.fastTick());
  ASSERT_EQ(server.requestCount(), 3);
  // The failed poll did not remove the validator stored at the subscription.
  EXPECT_EQ(server.requests()[2].header("if-none-match"), "\"v1\"");

  complete(app.setSetting("calfetch:" + calendar->id, "not json"));
  // Another new service, so that the damaged entry is read from storage and not covered by values
  // already in memory.
  CalendarRefreshService fresh(app, secrets);
  complete(fresh.refreshOne(calendar));
  ASSERT_EQ(server.requestCount(), 4);
  // With no readable validators the request is unconditional and fetches the feed in full.
  EXPECT_TRUE(server.requests()[3].header("if-none-match").isEmpty());
}

}  // namespace
}  // namespace lumenfold::test
