// A reminder set in the event editor, as a user sets it, reaches the
// desktop's notifications and the window's banner when it falls due, and
// its buttons act on the event.
#include <gtest/gtest.h>

#include <QMenu>
#include <QPushButton>
#include <QtTest/QtTest>
#include <qcoro/qcorotask.h>

#include "app/planner_app.h"
#include "models/event.h"
#include "platform/notifications/notification_client.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_rules.h"
#include "widgets/agenda_harness.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/events/event_editor_sections.h"
#include "widgets/menu_test_support.h"
#include "widgets/notices/in_app_reminder_host.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold::test {
namespace {

class ReminderRoundTripTest : public AgendaHarness {
 protected:
  static void settle() {
    // A queued call may queue another when it runs, so one pass need not be enough.
    for (int i = 0; i < 6; ++i) runQueued();
  }
  // Looks through the top-level windows for a visible editor and returns null when there is none.
  // The visibility test skips a dialog that was closed but not yet deleted.
  static EventEditDialog* openEditor() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<EventEditDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
  }

  // Built from the harness's app, which exists by then because base classes are constructed first.
  ModelRecords make{app};
};

TEST_F(ReminderRoundTripTest, AReminderSetInTheEditorRemindsAndItsButtonsAct) {
  const auto event = make.event(QStringLiteral("Standup"), DateTime::local(2026, 3, 10, 12, 30));
  auto* client = new InProcessNotificationClient;
  NotificationService& reminders = root->notifications();
  // The test keeps its own pointer to the client, to read what was scheduled and to press buttons
  // later on.
  reminders.setClient(client);
  QCoro::waitFor(reminders.init());
  openSchedule();

  clickTile(*event);
  settle();
  EventEditDialog* editor = openEditor();
  ASSERT_TRUE(editor);
  QTest::mouseClick(editor->remindersSection()->addButton(), Qt::LeftButton);
  QMenu* menu = shownMenu();
  ASSERT_TRUE(menu);
  chooseRow(menu, QStringLiteral("10 min before"));
  QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
  settle();
  // Read again from the app by id, so the check sees what saving stored. The list is a copy and
  // does not depend on the returned event staying alive.
  const QList<Reminder> set = app.eventById(event->id)->reminders;
  ASSERT_TRUE(std::any_of(set.begin(), set.end(), [](const Reminder& r) { return r.minutesBefore == 10; }));

  // The edit reschedules once its debounce ran out.
  ASSERT_TRUE(reminders.refreshDebounce().isActive());
  // Skips the real wait: the timer is stopped so that it cannot fire a second time, then its
  // timeout is raised by name.
  reminders.refreshDebounce().stop();
  QMetaObject::invokeMethod(&reminders.refreshDebounce(), "timeout");
  settle();
  // The notification's id is computed from the event's id and the lead in minutes, here "#10", so
  // changing that format changes the ids looked up here.
  EXPECT_TRUE(client->pendingIds().contains(idFor(event->id + QStringLiteral("#10"))));

  // Ten minutes before 12:30 is 12:20, the moment the reminder falls due.
  clock.set(DateTime::local(2026, 3, 10, 12, 20));
  client->showDue();
  ASSERT_EQ(client->shown().size(), 1);
  const ScheduledNotification& shown = client->shown().front();
  EXPECT_EQ(shown.title, QStringLiteral("Standup"));
  EXPECT_EQ(shown.body, QStringLiteral("Starts at 12:30 (in 10 min)"));
  QStringList labels;
  for (const NotificationButton& b : shown.buttons) labels << b.label;
  EXPECT_EQ(labels, (QStringList{"Acknowledge", "Snooze 20m", "Cancel"}));

  // The banner comes from the service's own sweep and not from the client, so it is run by hand
  // and checked separately.
  reminders.inAppSweep();
  settle();
  ASSERT_EQ(root->reminderHost().banners().size(), 1);
  EXPECT_EQ(root->reminderHost().banners().front()->alert().title, QStringLiteral("Standup"));

  // The button's action is the verb, a bar and the event's id. Snoozing moves the event itself by
  // the label's 20 minutes, from 12:30 to 12:50.
  client->click(shown, QStringLiteral("snooze|") + event->id);
  EXPECT_EQ(app.eventById(event->id)->start, DateTime::local(2026, 3, 10, 12, 50));
}

}  // namespace
}  // namespace lumenfold::test
