// The event editor in the production root: new events and how they are
// taken back, saving, deleting and the rows that depend on the event.
#include "widgets/events/event_edit_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "models/calendar.h"
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/events/event_editor_sections.h"
#include "widgets/events/event_time_cells.h"
#include "widgets/fake_share_session.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/provider_badge.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using EventPtr = std::shared_ptr<Event>;

TEST(NewEventStart, NextQuarterHourTodayElseNine) {
  ScopedTimeZone zone{"Europe/Berlin"};
  const DateTime today = DateTime::local(2026, 3, 10);
  struct Case {
    DateTime day, now, start;
  };
  const std::vector<Case> cases = {
      {today, DateTime::local(2026, 3, 10, 14, 7), DateTime::local(2026, 3, 10, 14, 15)},
      {today, DateTime::local(2026, 3, 10, 10, 0, 40), DateTime::local(2026, 3, 10, 10, 0)},
      {today, DateTime::local(2026, 3, 10, 23, 46), DateTime::local(2026, 3, 11, 0, 0)},
      {DateTime::local(2026, 3, 12), DateTime::local(2026, 3, 10, 14, 7),
       DateTime::local(2026, 3, 12, 9, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(newEventStart(c.day, c.now), c.start) << c.now.toIso8601().toStdString();
}

class EventEditDialogTest : public AgendaHarness {
 public:
  EventEditDialogTest() {
    host = new QWidget;
    new QVBoxLayout(host);
    root->setScreen(host);
    root->show();
  }
  static void settle() {
    for (int i = 0; i < 4; ++i) runQueued();
  }
  EventEditDialog* openEditor(const EventPtr& event) {
    flow.emplace(showEventEditDialog(host, event));
    settle();
    return qobject_cast<EventEditDialog*>(shownDialog<QDialog>());
  }
  EventEditDialog* openNew(DateTime day) {
    created.emplace(showNewEventDialog(host, day));
    settle();
    return qobject_cast<EventEditDialog*>(shownDialog<QDialog>());
  }
  void press(QWidget* dialog, const QString& text) {
    QTest::mouseClick(buttonReading(dialog, text), Qt::LeftButton);
    settle();
  }

  ModelRecords make{app};
  QWidget* host;
  std::optional<QCoro::Task<>> flow;
  std::optional<QCoro::Task<EventPtr>> created;
};

TEST_F(EventEditDialogTest, ANewEventTakenBackLeavesNothingBehind) {
  // Today at 14:07: the event starts at 14:15, for an hour.
  clock.set(DateTime::local(2026, 3, 10, 14, 7));
  EventEditDialog* dialog = openNew(kDay);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("New event"));
  EXPECT_EQ(dialog->deleteButton(), nullptr);
  const EventPtr made = dialog->event();
  EXPECT_EQ(made->start, DateTime::local(2026, 3, 10, 14, 15));
  EXPECT_EQ(made->durationMinutes, 60);
  const QString id = made->id;
  press(dialog, QStringLiteral("Cancel"));
  ASSERT_TRUE(created->isReady());
  EXPECT_EQ(QCoro::waitFor(*created), nullptr);
  EXPECT_FALSE(app.eventStore().anyById(id)) << "undone, and no tombstone left";
  EXPECT_FALSE(app.undo().canUndo());

  // A task attached meanwhile: only this event goes, not the event of the
  // task that waits on the attached one.
  const auto prerequisite = make.task(QStringLiteral("Pour the slab"));
  const auto dependent =
      make.task(QStringLiteral("Frame the walls"), {.dependencyIds = {QStringLiteral("Pour the slab")}});
  const EventPtr later = make.event(QStringLiteral("Framing"), DateTime::local(2026, 3, 12, 9),
                                    {.taskIds = {dependent->id}});
  dependent->eventIds = {later->id};
  dialog = openNew(DateTime::local(2026, 3, 11));
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->event()->start, DateTime::local(2026, 3, 11, 9, 0)) << "another day: 9:00";
  const QString second = dialog->event()->id;
  // Attached as a user does: typed into "Add task…" and taken with Tab.
  QLineEdit* add = dialog->tasksSection()->addField();
  add->setFocus();
  QTest::keyClicks(add, QStringLiteral("slab"));
  settle();
  QTest::keyClick(add, Qt::Key_Tab);
  settle();
  ASSERT_TRUE(prerequisite->eventIds.contains(second));
  press(dialog, QStringLiteral("Cancel"));
  EXPECT_EQ(QCoro::waitFor(*created), nullptr);
  EXPECT_FALSE(app.eventStore().anyById(second)) << "deleted and purged";
  EXPECT_TRUE(app.eventById(later->id)) << "the dependent's event stays";
  EXPECT_FALSE(prerequisite->eventIds.contains(second));
}

TEST_F(EventEditDialogTest, ANewEventSavedWithABlankNameKeepsNewEvent) {
  EventEditDialog* dialog = openNew(DateTime::local(2026, 3, 11));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->nameField()->text().isEmpty());
  QTest::keyClicks(dialog->nameField(), QStringLiteral("   "));
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  settle();
  ASSERT_TRUE(created->isReady());
  const EventPtr saved = QCoro::waitFor(*created);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->name, QStringLiteral("New event"));
}

TEST_F(EventEditDialogTest, SaveWritesTheWorkingCopiesAsOneEdit) {
  const auto task = make.task(QStringLiteral("Outline"), {.description = QStringLiteral("From the task")});
  const EventPtr event = make.event(QStringLiteral("Writing"), DateTime::local(2026, 3, 12, 22),
                                    {.taskIds = {task->id}});
  EventEditDialog* dialog = openEditor(event);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->notesField()->toPlainText(), QStringLiteral("From the task"));
  EXPECT_EQ(dialog->timeFields()->endCell()->label(), QStringLiteral("End"));
  QLineEdit* duration = dialog->timeFields()->durationField()->lineEdit();
  duration->selectAll();
  QTest::keyClicks(duration, QStringLiteral("120"));
  EXPECT_EQ(dialog->timeFields()->endCell()->label(), QStringLiteral("End +1"));
  QTest::mouseClick(dialog->lockButton(), Qt::LeftButton);
  dialog->nameField()->selectAll();
  QTest::keyClicks(dialog->nameField(), QStringLiteral("Writing hour"));
  press(dialog, QStringLiteral("Save"));
  ASSERT_TRUE(flow->isReady());
  EXPECT_EQ(event->name, QStringLiteral("Writing hour"));
  EXPECT_EQ(event->durationMinutes, 120);
  EXPECT_TRUE(event->isHard);
  EXPECT_TRUE(event->notes.isEmpty()) << "untouched notes from the task stay the task's";
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Edit event"));
  app.undo().undo();
  EXPECT_EQ(event->name, QStringLiteral("Writing"));
  EXPECT_EQ(event->durationMinutes, 60);
  EXPECT_FALSE(event->isHard);
}

TEST_F(EventEditDialogTest, WhatSaveRefusesOrKeeps) {
  // A synced event: read-only, only its reminders change.
  auto calendar = std::make_shared<Calendar>(Calendar::Args{
      .id = QStringLiteral("feed"), .name = QStringLiteral("Work"),
      .sourceUrl = QStringLiteral("work@example.com"), .sourceKind = QStringLiteral("google")});
  app.calendarStore().add(calendar);
  const EventPtr synced = make.event(QStringLiteral("Standup"), DateTime::local(2026, 3, 12, 9),
                                     {.reminders = QList<Reminder>{{10}},
                                      .calendarId = QStringLiteral("feed")});
  EventEditDialog* dialog = openEditor(synced);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->synced());
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("syncedPanel")));
  EXPECT_TRUE(dialog->nameField()->isReadOnly());
  EXPECT_FALSE(dialog->timeFields()->dateCell()->isEnabled());
  EXPECT_EQ(dialog->lockButton(), nullptr);
  ASSERT_TRUE(dialog->repeatNote());
  EXPECT_EQ(dialog->repeatNote()->text(), QStringLiteral("Repeats follow the source calendar."));
  dialog->timeFields()->startCell()->lineEdit()->setText(QStringLiteral("11:00"));
  dialog->remindersSection()->addReminder(0);
  press(dialog, QStringLiteral("Save"));
  EXPECT_EQ(synced->reminders, (QList<Reminder>{{0}, {10}})) << "its reminders are the user's";
  EXPECT_EQ(synced->name, QStringLiteral("Standup"));
  EXPECT_EQ(synced->start, DateTime::local(2026, 3, 12, 9)) << "the source owns the times";
}

TEST_F(EventEditDialogTest, ASeriesAsksTheScopeAndAViewOnlyShareRefuses) {
  const EventPtr first = make.event(QStringLiteral("Gym"), DateTime::local(2026, 3, 12, 7),
                                    {.seriesId = QStringLiteral("s")});
  make.event(QStringLiteral("Gym 2"), DateTime::local(2026, 3, 13, 7), {.seriesId = QStringLiteral("s")});
  EventEditDialog* dialog = openEditor(first);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->timeFields()->dateCell()->isEnabled()) << "a series member keeps its day";
  ASSERT_TRUE(dialog->repeatNote());
  EXPECT_EQ(dialog->repeatNote()->text(), QStringLiteral("Part of a repeating series."));
  dialog->nameField()->selectAll();
  QTest::keyClicks(dialog->nameField(), QStringLiteral("Swim"));
  press(dialog, QStringLiteral("Save"));
  QDialog* scope = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d != dialog && d->isVisible()) scope = d;
  ASSERT_TRUE(scope);
  press(scope, QStringLiteral("Cancel"));
  EXPECT_TRUE(dialog->isVisible()) << "the editor stays open";
  EXPECT_EQ(first->name, QStringLiteral("Gym"));
  press(dialog, QStringLiteral("Cancel"));

  app.setShareEditResolver([](const QString& id) { return id != QStringLiteral("viewer"); });
  const EventPtr shared = make.event(QStringLiteral("Team lunch"), DateTime::local(2026, 3, 12, 12),
                                     {.sync = {.shareId = QStringLiteral("viewer")}});
  dialog = openEditor(shared);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->repeatNote()->text(), QStringLiteral("Shared events can't repeat."));
  dialog->nameField()->selectAll();
  QTest::keyClicks(dialog->nameField(), QStringLiteral("Lunch"));
  press(dialog, QStringLiteral("Save"));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("View only — ask the owner for edit access."));
  EXPECT_EQ(shared->name, QStringLiteral("Team lunch"));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(EventEditDialogTest, ALongPressOnTheLockGhostsAndATapLocks) {
  QCoro::waitFor(root->settings().setGhostToggleEnabled(true));
  const EventPtr event = make.event(QStringLiteral("Podcast"), DateTime::local(2026, 3, 12, 18));
  EventEditDialog* dialog = openEditor(event);
  ASSERT_TRUE(dialog);
  QToolButton* lock = dialog->lockButton();
  EXPECT_EQ(lock->toolTip(), QStringLiteral("Tap to lock in place (hard event) · long-press to ghost"));
  QTest::mousePress(lock, Qt::LeftButton);
  EXPECT_FALSE(app.isGhosted(*event)) << "not before the hold";
  ASSERT_TRUE(fireTimer(*lock, QStringLiteral("lockHold"), ProviderBadge::kLongPress));
  QTest::mouseRelease(lock, Qt::LeftButton);
  EXPECT_TRUE(app.isGhosted(*event));
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Ghosted (nice to know) — outline only, skipped by Do Now"));
  EXPECT_FALSE(dialog->isHard()) << "the long press is no tap";
  QTest::mouseClick(lock, Qt::LeftButton);
  EXPECT_TRUE(dialog->isHard());
  EXPECT_EQ(lock->toolTip(),
            QStringLiteral("Locked in place (hard event) — tap to unlock · long-press to ghost"));
  press(dialog, QStringLiteral("Cancel"));
  EXPECT_FALSE(event->isHard) << "the lock is stored on Save only";
}

TEST_F(EventEditDialogTest, OpenInOpensOnlyWebAddresses) {
  struct Case {
    const char* url;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"https://calendar.example.com/event/7", true},
      {"http://example.com/e", true},
      {"file:///etc/passwd", false},
      {"calshow:12345", false},
      {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const EventPtr event = make.event(QStringLiteral("From a feed ") + QString::fromLatin1(c.url),
                                      DateTime::local(2026, 3, 12, 9),
                                      {.sourceUrl = QString::fromLatin1(c.url)});
    EventEditDialog* dialog = openEditor(event);
    ASSERT_TRUE(dialog);
    QList<QUrl> opened;
    dialog->setLinkOpener([&](const QUrl& url) { opened << url; });
    ASSERT_TRUE(dialog->openSourceButton());
    EXPECT_EQ(dialog->openSourceButton()->toolTip(), QStringLiteral("Open in your calendar feed"));
    QTest::mouseClick(dialog->openSourceButton(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    press(dialog, QStringLiteral("Cancel"));
  }
}

TEST_F(EventEditDialogTest, DeleteAsksTheScopeOnlyInASeries) {
  const EventPtr single = make.event(QStringLiteral("Dentist"), DateTime::local(2026, 3, 12, 9));
  EventEditDialog* dialog = openEditor(single);
  ASSERT_TRUE(dialog);
  press(dialog, QStringLiteral("Delete"));
  ASSERT_TRUE(flow->isReady());
  EXPECT_FALSE(app.eventById(single->id));
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Delete event"));
}

TEST_F(EventEditDialogTest, ASharedEventIsLeftByAMemberAndDeletedByItsOwnerAfterAQuestion) {
  FakeShareSession shares;
  CloudServicesScope cloud(&shares, nullptr);
  Scope<CloudServicesScope>::provide(host, &cloud);
  shares.shares[QStringLiteral("M")] = {.id = QStringLiteral("M"), .ownerUid = QStringLiteral("ana"), .kind = QStringLiteral("event")};
  shares.shares[QStringLiteral("O")] = {.id = QStringLiteral("O"), .ownerUid = QStringLiteral("me"), .kind = QStringLiteral("event")};
  const EventPtr member = make.event(QStringLiteral("Book club"), DateTime::local(2026, 3, 12, 19),
                                     {.sync = {.shareId = QStringLiteral("M")}});
  EventEditDialog* dialog = openEditor(member);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(visibleText(dialog->deleteButton()), QStringLiteral("Leave"));
  press(dialog, QStringLiteral("Leave"));
  EXPECT_EQ(shares.left, QStringList{QStringLiteral("M")}) << "no question for a member";
  EXPECT_TRUE(flow->isReady());

  const EventPtr owned = make.event(QStringLiteral("Dinner"), DateTime::local(2026, 3, 12, 20),
                                    {.sync = {.shareId = QStringLiteral("O")}});
  dialog = openEditor(owned);
  ASSERT_TRUE(dialog);
  press(dialog, QStringLiteral("Delete"));
  QDialog* question = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d != dialog && d->isVisible()) question = d;
  ASSERT_TRUE(question);
  EXPECT_TRUE(buttonReading(question, QStringLiteral("Delete")));
  press(question, QStringLiteral("Cancel"));
  EXPECT_TRUE(dialog->isVisible()) << "Cancel keeps the editor";
  EXPECT_TRUE(shares.deleted.isEmpty());
  press(dialog, QStringLiteral("Cancel"));
}

// The sharing service moves the event into a share named after it.
class FakeEventShares : public EventSharing {
 public:
  explicit FakeEventShares(AppState& app) : app_(app) {}
  QStringList shared;
  QCoro::Task<SharingResult> shareEvent(std::shared_ptr<Event> event) override {
    shared << event->id;
    const QString id = QStringLiteral("share-") + event->id;
    app_.detachEventForSharing(event);
    app_.assignEventToShare(event, id);
    co_return SharingResult{SharingStatus::ok, id};
  }

 private:
  AppState& app_;
};

TEST_F(EventEditDialogTest, InvitingPeopleSharesTheEventAndItStopsRepeating) {
  const EventPtr standup = make.event(QStringLiteral("Standup"), DateTime::local(2026, 3, 12, 9),
                                      {.recurrence = Recurrence(RecurrenceFreq::weekly)});
  // Signed out: no share line.
  EventEditDialog* dialog = openEditor(standup);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(buttonReading(dialog, QStringLiteral("Invite people")));
  press(dialog, QStringLiteral("Cancel"));

  FakeShareSession shares;
  FakeEventShares eventShares(app);
  CloudServicesScope cloud(&shares, nullptr, &eventShares);
  Scope<CloudServicesScope>::provide(host, &cloud);
  // An event in a calendar can't be shared.
  const EventPtr inCalendar = make.event(QStringLiteral("Match"), DateTime::local(2026, 3, 12, 18),
                                         {.calendarId = QStringLiteral("cal")});
  dialog = openEditor(inCalendar);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(buttonReading(dialog, QStringLiteral("Invite people")));
  press(dialog, QStringLiteral("Cancel"));

  dialog = openEditor(standup);
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(dialog->repeatField());
  press(dialog, QStringLiteral("Invite people"));
  QDialog* question = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d != dialog && d->isVisible()) question = d;
  ASSERT_TRUE(question);
  QStringList texts;
  for (QLabel* label : question->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Invite people to “Standup”?"))) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.join('|').contains(QStringLiteral(
      "\n\nThis event repeats: only THIS occurrence is shared — it leaves the series, which keeps "
      "repeating without it.")));
  press(question, QStringLiteral("Share"));
  settle();
  EXPECT_EQ(eventShares.shared, QStringList{QStringLiteral("Standup")});
  EXPECT_EQ(shares.managed, QStringList{QStringLiteral("share-Standup")}) << "members managed next";
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(buttonReading(dialog, QStringLiteral("Shared — manage members")));
  EXPECT_FALSE(dialog->repeatField());
  ASSERT_TRUE(dialog->repeatNote());
  EXPECT_EQ(dialog->repeatNote()->text(), QStringLiteral("Shared events can't repeat."));
  press(dialog, QStringLiteral("Save"));
  EXPECT_TRUE(flow->isReady());
  EXPECT_FALSE(app.eventById(QStringLiteral("Standup"))->recurrence.repeats());
}

TEST_F(EventEditDialogTest, Pictures) {
  const auto task = make.task(QStringLiteral("Draft the intro"));
  const EventPtr event = make.event(QStringLiteral("Writing"), DateTime::local(2026, 3, 10, 23),
                                    {.taskIds = {task->id}, .location = QStringLiteral("Library")});
  auto calendar = std::make_shared<Calendar>(Calendar::Args{
      .id = QStringLiteral("feed"), .name = QStringLiteral("Work"),
      .sourceUrl = QStringLiteral("work@example.com"), .sourceKind = QStringLiteral("google")});
  app.calendarStore().add(calendar);
  const EventPtr synced = make.event(
      QStringLiteral("Standup"), DateTime::local(2026, 3, 12, 9),
      {.notes = QStringLiteral("Daily sync with the team."), .calendarId = QStringLiteral("feed"),
       .sourceUrl = QStringLiteral("https://calendar.example.com/e/1")});
  FakeShareSession shares;
  FakeEventShares eventShares(app);
  CloudServicesScope cloud(&shares, nullptr, &eventShares);
  Scope<CloudServicesScope>::provide(host, &cloud);
  for (const bool dark : {false, true}) {
    [[maybe_unused]] auto mode = root->settings().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
    settle();
    const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
    EventEditDialog* dialog = openEditor(event);
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("event-editor-") + theme);
    saveSnapshot(dialog->findChild<QWidget*>(QStringLiteral("eventEditContent"))->grab().toImage(),
                 QStringLiteral("event-editor-content-") + theme);
    press(dialog, QStringLiteral("Cancel"));
    dialog = openEditor(synced);
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("event-editor-synced-") + theme);
    saveSnapshot(dialog->findChild<QWidget*>(QStringLiteral("eventEditContent"))->grab().toImage(),
                 QStringLiteral("event-editor-synced-content-") + theme);
    press(dialog, QStringLiteral("Cancel"));
    dialog = openNew(kDay);
    ASSERT_TRUE(dialog);
    saveSnapshot(dialog->grab().toImage(), QStringLiteral("event-editor-new-") + theme);
    press(dialog, QStringLiteral("Cancel"));
  }
}

}  // namespace
}  // namespace lumenfold::test
