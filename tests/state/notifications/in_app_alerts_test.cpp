/*
 * Calls computeInAppAlerts with hand-made events and tasks and checks the alerts for the stretch
 * between the last sweep and now. The arguments are the events, the last sweep, the event switch,
 * the default task time in minutes after midnight, the task switch, the tasks and the current
 * time. The helpers date every record's last edit to midnight unless told otherwise, because an
 * edit can silence a reminder.
 */
#include "state/notifications/in_app_alerts.h"

#include <gtest/gtest.h>

#include "models/event.h"
#include "models/task.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

DateTime at(int hour, int minute = 0) { return DateTime::local(2026, 3, 10, hour, minute); }

// Each lead, in minutes before the start, becomes one reminder, and repeated leads are passed on
// as they are.
std::shared_ptr<Event> event(const QString& id, DateTime start, QList<int> leads, int minutes = 30,
                             QStringList taskIds = {}, DateTime updated = at(0)) {
  QList<Reminder> reminders;
  for (int lead : leads) reminders.append(Reminder{lead});
  auto e = std::make_shared<Event>(Event::Args{.id = id,
                                               .name = id,
                                               .start = start,
                                               .durationMinutes = minutes,
                                               .taskIds = std::move(taskIds),
                                               .reminders = reminders});
  e->updatedAt = updated;
  return e;
}

std::shared_ptr<Task> task(const QString& id, DateTime due, std::optional<int> dueMinutes,
                           DateTime updated = at(0)) {
  auto t = std::make_shared<Task>(
      Task::Args{.id = id, .name = id, .dueDate = due, .dueMinutes = dueMinutes});
  t->updatedAt = updated;
  return t;
}

class InAppAlertsTest : public ::testing::Test {
 protected:
  ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(InAppAlertsTest, TheWindowIsOpenBeforeAndClosedAfter) {
  // Window (9:00, 9:10]: a moment at 9:00 is out, one at 9:10 is in.
  const std::vector<std::shared_ptr<Event>> events = {
      event("atStart", at(9, 10), {10}), event("atNow", at(9, 20), {10}),
      event("later", at(9, 30), {10}), event("twice", at(9, 15), {5, 5, 10})};
  // Start minus lead gives the moment: atStart 9:00 (out), atNow 9:10 (in), later 9:20 (still to
  // come), twice 9:10 and 9:05 (both in, with the repeated 5 counted once).
  const auto alerts = computeInAppAlerts(events, at(9), true, 540, true, {}, at(9, 10));
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0], (InAppAlert{"atNow", "Starts at 09:20 (in 10 min)", {}}));
  EXPECT_EQ(alerts[1].title, QStringLiteral("twice"));
  EXPECT_EQ(alerts[1].body, QStringLiteral("Starts at 09:15 (in 5 min)"));
  // The text names the lead, not the time left: this moment was 9:05, and at 9:10 only five
  // minutes remain. It also comes after the 9:10 one, so the order is that of the leads and not of
  // time.
  EXPECT_EQ(alerts[2].body, QStringLiteral("Starts at 09:15 (in 10 min)")) << "once per lead";
}

TEST_F(InAppAlertsTest, EditsAfterTheMomentChecklistsAndSwitches) {
  // "edited" was due to alert at 9:05 but was changed at 9:06, which drops it. The event with an
  // empty name shows up under the title "Event".
  const std::vector<std::shared_ptr<Event>> events = {
      event("edited", at(9, 15), {10}, 30, {}, at(9, 6)),
      event("micro", at(9, 8), {0}, 0, {"t1", "t2"}),
      event("long", at(9, 8), {0}, 30, {"t1"}),
      event("", at(9, 9), {0}),
  };
  // "touched" was edited at 9:05, the very minute it falls due, and that is already enough to drop
  // it. "tomorrow" has no time of its own, so the default of 9 * 60 puts its reminder at 9:00.
  const std::vector<std::shared_ptr<Task>> tasks = {
      task("due", DateTime::local(2026, 3, 10), 9 * 60 + 5),
      task("tomorrow", DateTime::local(2026, 3, 11), std::nullopt),
      task("touched", DateTime::local(2026, 3, 10), 9 * 60 + 5, at(9, 5)),
  };
  auto alerts = computeInAppAlerts(events, at(9), true, 9 * 60, true, tasks, at(9, 10));
  QStringList seen;
  for (const InAppAlert& a : alerts) seen << a.title + QLatin1Char('/') + a.body;
  // The day-before reminder of "tomorrow" falls on the window's start: out.
  EXPECT_EQ(seen, (QStringList{"micro/Starts at 09:08", "long/Starts at 09:08",
                               "Event/Starts at 09:09", "due/Due now"}));
  // The zero-minute event carries its task ids along as a checklist; the half-hour one has a task
  // too but does not.
  EXPECT_EQ(alerts[0].checklistTaskIds, (QStringList{"t1", "t2"}));
  EXPECT_TRUE(alerts[1].checklistTaskIds.isEmpty()) << "a long event raises a banner";

  // With the event switch off, "due" is the one alert left.
  alerts = computeInAppAlerts(events, at(9), false, 9 * 60, true, tasks, at(9, 10));
  ASSERT_EQ(alerts.size(), 1u) << "task reminders follow their own switch";
  EXPECT_TRUE(computeInAppAlerts(events, at(9), false, 9 * 60, false, tasks, at(9, 10)).empty());
}

}  // namespace
}  // namespace lumenfold::test
