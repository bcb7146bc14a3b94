/*
 * Follows notifications from schedule through the pending list to being shown and clicked, with a
 * fake clock that the tests move by hand. One test asks for the due ones itself; the other leaves
 * that to the client's own timer.
 */
#include "platform/notifications/notification_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "support/test_support.h"

namespace lumenfold::test {
namespace {

class TimedNotificationClientTest : public ::testing::Test {
 protected:
  TimedNotificationClientTest() {
    [[maybe_unused]] QCoro::Task<bool> started =
        client.initialize([this](const NotificationResponse& r) { responses.append(r); });
  }

  // Waits for the answer: nullopt means accepted, a string means refused.
  std::optional<QString> schedule(ScheduledNotification notification) {
    return QCoro::waitFor(client.schedule(std::move(notification)));
  }

  // The id runs through title and payload, so at(2, 5) carries e2 and a click can be traced back
  // to it.
  ScheduledNotification at(int id, int minutesAhead) const {
    return {.id = id,
            .title = QStringLiteral("n%1").arg(id),
            .payload = QStringLiteral(R"({"id":"e%1"})").arg(id),
            .fireAt = clock.now().add(std::chrono::minutes(minutesAhead))};
  }

  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  InProcessNotificationClient client;
  QList<NotificationResponse> responses;
};

TEST_F(TimedNotificationClientTest, ShowsWhatFellDueInOrderAndForgetsIt) {
  EXPECT_EQ(schedule(at(1, 10)), std::nullopt);
  EXPECT_EQ(schedule(at(2, 5)), std::nullopt);
  EXPECT_EQ(schedule(at(3, 30)), std::nullopt);
  EXPECT_TRUE(schedule(at(4, 0))) << "a moment that has passed is refused";
  client.cancel(3);
  // Cancelling an id that was never scheduled leaves the others alone.
  client.cancel(99);
  EXPECT_EQ(client.pendingIds(), (QList<int>{1, 2}));

  // A machine that slept an hour shows both at once when it wakes.
  clock.advance(std::chrono::hours(1));
  client.showDue();
  ASSERT_EQ(client.shown().size(), 2);
  // Due time decides the order, not id or order of scheduling: 2 was due after 5 minutes, 1 after
  // 10.
  EXPECT_EQ(client.shown()[0].id, 2);
  EXPECT_EQ(client.shown()[1].id, 1);
  EXPECT_TRUE(client.pendingIds().isEmpty());

  client.click(client.shown()[0]);
  client.click(client.shown()[1], QStringLiteral("snooze|e1"));
  EXPECT_EQ(responses, (QList<NotificationResponse>{
                           {std::nullopt, QStringLiteral(R"({"id":"e2"})")},
                           {QStringLiteral("snooze|e1"), QStringLiteral(R"({"id":"e1"})")}}));
}

TEST_F(TimedNotificationClientTest, TheTimerShowsItWithoutHelp) {
  ScheduledNotification soon = at(7, 1);
  soon.fireAt = clock.now().add(std::chrono::milliseconds(30));
  ASSERT_EQ(schedule(soon), std::nullopt);
  // The fake clock must pass the 30 ms by hand; the wait then runs the event loop in real time so
  // that the timer can fire.
  clock.advance(std::chrono::milliseconds(40));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !client.shown().isEmpty(); }, 2000));
  EXPECT_EQ(client.shown()[0].id, 7);
}

}  // namespace
}  // namespace lumenfold::test
