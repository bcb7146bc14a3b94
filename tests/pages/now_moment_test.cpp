/*
 * Checks the rules that decide what counts as now. nowMoment takes a day's events in start order,
 * a time and an optional picked id, and yields the running events, the next one and the current
 * one. forgetDismissalsAfterRun carries a flag from call to call to notice when a running spell
 * ends, and nowPanelEvents draws the day's list from the app state, which can then be fed to
 * nowMoment.
 */
#include "pages/active/now_moment.h"

#include <gtest/gtest.h>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// DateTime::local reads the local zone, so tests that fix a zone do so before their first call.
DateTime at(int hour, int minute = 0) { return DateTime::local(2026, 3, 10, hour, minute); }

std::shared_ptr<Event> event(const char* id, DateTime start, int minutes) {
  return std::make_shared<Event>(Event::Args{.id = QString::fromUtf8(id),
                                             .name = QString::fromUtf8(id),
                                             .start = start,
                                             .durationMinutes = minutes});
}

QStringList ids(const QList<std::shared_ptr<Event>>& events) {
  QStringList out;
  for (const auto& e : events) out.append(e->id);
  return out;
}

TEST(NowMoment, RunningNextAndCurrent) {
  const ScopedTimeZone zone{"Europe/Berlin"};
  // In start order, as the panel's list is.
  const QList<std::shared_ptr<Event>> day = {
      event("early", at(9), 60),  event("long", at(11), 120),     event("marker", at(12), 0),
      event("lunch", at(12), 30), event("later", at(12, 30), 30), event("evening", at(18), 60)};
  struct Case {
    const char* why;
    DateTime now;
    std::optional<QString> focused;
    QStringList running;
    QString next;
    QString current;
  };
  // At 12:00 long (11:00 to 13:00) and lunch (12:00 to 12:30) run, and lunch is current as the
  // later start. At 12:35 the picked lunch is over, so the choice falls to later, which began at
  // 12:30. An end is exclusive: at 10:00 early no longer runs.
  const Case cases[] = {
      {"before everything", at(8), {}, {}, "early", ""},
      {"an event's end is not inside it", at(10), {}, {}, "long", ""},
      {"the later start of two is current; a marker never runs",
       at(12),
       {},
       {"long", "lunch"},
       "later",
       "lunch"},
      {"a picked event stays current",
       at(12, 10),
       QStringLiteral("long"),
       {"long", "lunch"},
       "later",
       "long"},
      {"a picked event that ended falls back to the last",
       at(12, 35),
       QStringLiteral("lunch"),
       {"long", "later"},
       "evening",
       "later"},
      {"nothing after the last", at(19, 30), {}, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const NowMoment m = nowMoment(day, c.now, c.focused);
    EXPECT_EQ(ids(m.running), c.running);
    EXPECT_EQ(m.next ? m.next->id : QString(), c.next);
    EXPECT_EQ(m.current ? m.current->id : QString(), c.current);
  }
  // A marker that starts later may be the next event.
  EXPECT_EQ(nowMoment(day, at(11, 59), {}).next->id, QStringLiteral("marker"));
}

TEST(NowMoment, DismissalsLastUntilARunningSpellEnds) {
  QSet<QString> dismissed{QStringLiteral("t1")};
  const NowMoment idle;
  NowMoment busy;
  busy.running = {event("e", at(12), 30)};
  // The returned flag must be passed to the next call. Being idle with the flag unset keeps the
  // dismissals; they are cleared on the step from running to idle.
  bool had = forgetDismissalsAfterRun(false, idle, dismissed);
  EXPECT_FALSE(had);
  EXPECT_EQ(dismissed.size(), 1);
  had = forgetDismissalsAfterRun(had, busy, dismissed);
  EXPECT_TRUE(had);
  EXPECT_EQ(dismissed.size(), 1);
  had = forgetDismissalsAfterRun(had, idle, dismissed);
  EXPECT_FALSE(had);
  EXPECT_TRUE(dismissed.isEmpty());
}

TEST(NowPanelEvents, TodayWithThePreviewAppliedAndNoGhosts) {
  const ScopedTimeZone zone{"Europe/Berlin"};
  const FakeClock clock(at(12));
  AppState app;
  app.eventStore().add(event("a", at(9), 60));
  auto ghost = std::make_shared<Event>(Event::Args{
      .id = "ghost", .name = "ghost", .start = at(10), .durationMinutes = 30, .ghosted = true});
  app.eventStore().add(ghost);
  app.eventStore().add(event("tomorrow", DateTime::local(2026, 3, 11, 9), 60));
  // The preview stretches the event from 9:00 to 12:20, so it runs at 12:00; its stored 60 minutes
  // would have ended at 10:00.
  app.dragPreview().set(DragPreview{.starts = {}, .durations = {{QStringLiteral("a"), 200}}});
  const auto events = nowPanelEvents(app);
  ASSERT_EQ(ids(events), QStringList{QStringLiteral("a")});
  EXPECT_EQ(events.first()->durationMinutes, 200);
  EXPECT_TRUE(nowMoment(events, at(12), {}).current);
}

}  // namespace
}  // namespace lumenfold::test
