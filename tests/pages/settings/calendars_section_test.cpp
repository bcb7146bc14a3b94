// The calendars page, reached from the hub and driven by clicks and keys.
#include "pages/settings/calendars_section.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QToolButton>

#include "../../state/calendar_refresh/calendar_refresh_fixture.h"
#include "app/planner_app.h"
#include "models/calendar.h"
#include "models/event.h"
#include "models/tag.h"
#include "models/task.h"
#include "pages/settings/calendar_dialogs.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "subpage_harness.h"
#include "support/test_support.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/calendar_refresh_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/menu_test_support.h"

namespace lumenfold::test {
namespace {

// Hands the pages below `host` a file in place of the open dialog and
// keeps what an export would write, while it lives.
class FakeFiles : public FileDialogs {
 public:
  // Registers itself with the host, so pages below it find this object when they ask for file
  // dialogs.
  explicit FakeFiles(QWidget* host) : host_(host) { FileDialogsScope::provide(host, this); }
  ~FakeFiles() override {
    // The guarded pointer turns null if the host is destroyed first, and then there is nothing
    // left to withdraw from.
    if (host_) scope::withdraw(host_, this);
  }

  QCoro::Task<std::optional<PickedFile>> pickToOpen(QWidget*, QStringList extensions) override {
    // Records the extensions the page asked for and answers at once. The prepared file is not used
    // up: a second pick gets it again until a test changes or resets it.
    asked.append(extensions);
    co_return next;
  }
  QCoro::Task<> saveText(QWidget*, QString name, QString text) override {
    // Keeps the suggested name with the text, so a test can check both without touching the disk.
    saved.append({name, text});
    co_return;
  }

  void pick(const QString& fixture) {
    QFile file(fixturePath(QStringLiteral("ics/") + fixture));
    // A failed assertion returns from this helper and not from the test, which then runs on with
    // the previous answer still in place.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << fixture.toStdString();
    next = PickedFile{fixture, file.readAll()};
  }

  // Empty stands for a user who cancels the dialog, and that is also the state before a test picks
  // something.
  std::optional<PickedFile> next;
  QList<QStringList> asked;
  QList<std::pair<QString, QString>> saved;

 private:
  QPointer<QWidget> host_;
};

// Drives the real page with a mouse and keys while its two outside edges are replaced: files
// answers the file dialogs, and server answers the feed requests. The remaining helpers look
// things up by the names a user sees, so the tests hold no pointers to tiles that a change may
// replace.
class CalendarsPageTest : public SubpageHarness {
 protected:
  CalendarsPageTest() { SnackBarMessenger::instance().clear(); }
  // Runs before the members are destroyed, so an open dialog cannot outlive the fake file dialogs
  // or the feed server.
  ~CalendarsPageTest() override { closeDialogsAndMenus(); }

  CalendarsSection* open() {
    return openSubpage<CalendarsSection>(QStringLiteral("Calendars"));
  }
  static void settle() {
    // One pass may post further events, such as a layout after a rebuild, so several passes are
    // made. No time is waited for; work that depends on a reply needs qWaitFor.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  void click(CalendarsSection* page, const QString& button) {
    QPushButton* b = page->button(button);
    // A missing button fails the test here but only leaves this helper, so the caller's next
    // checks still run.
    ASSERT_TRUE(b) << button.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  QMenu* menuOf(CalendarsSection* page, const QString& calendar) {
    CalendarTile* tile = page->tile(calendar);
    // Gives null for an unknown calendar, and also when no menu shows in time, so callers can
    // assert on the result.
    if (!tile) return nullptr;
    QTest::mouseClick(tile->menuButton(), Qt::LeftButton);
    (void)QTest::qWaitFor([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  std::shared_ptr<Calendar> calendarNamed(const QString& name) {
    // With two calendars of the same name, the first in the store's order is returned.
    for (const auto& c : app.calendarStore().live())
      if (c->name == name) return c;
    return nullptr;
  }
  QStringList eventNames() {
    QStringList names;
    for (const auto& e : app.eventStore().live()) names << e->name;
    // Sorted, so that expectations do not depend on the order in which events were stored.
    names.sort();
    return names;
  }
  static QDialog* dialogNamed(const char* name) {
    // Needed where two dialogs are open at once, as with the date range picker above the export
    // dialog. The visibility test skips a dialog that was closed but is not deleted yet.
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(top);
      if (dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(name)) return dialog;
    }
    return nullptr;
  }
  static QString snackText() { return SnackBarMessenger::instance().currentText(); }

  FakeFiles files{root.get()};
  FeedServer server;
};

TEST(CalendarStatusTexts, AgesAndStatusLines) {
  const DateTime now = DateTime::local(2026, 3, 10, 12);
  using std::chrono::hours;
  using std::chrono::minutes;
  using std::chrono::seconds;
  // Ages are rounded down to the largest whole unit: 90 seconds read "1m ago" and 47 hours "1d
  // ago". The pairs around 60 minutes, 24 hours and 48 hours pin the edges, and the last entry
  // shows that days are not turned into weeks or months.
  const struct {
    Duration ago;
    const char* reads;
  } ages[] = {
      {seconds(0), "just now"},      {seconds(30), "just now"},   {seconds(59), "just now"},
      {seconds(90), "1m ago"},       {minutes(59), "59m ago"},    {minutes(60), "1h ago"},
      {hours(23) + minutes(59), "23h ago"}, {hours(24), "1d ago"}, {hours(47), "1d ago"},
      {hours(48), "2d ago"},         {hours(24 * 30), "30d ago"},
  };
  for (const auto& age : ages)
    EXPECT_EQ(calendarAge(now, now - age.ago), QString::fromUtf8(age.reads)) << age.reads;

  // Without a source address there is nothing to fetch, so the line is the count alone. The same
  // three items under a feed address add the fetch state, first without and then with a fetch
  // time.
  Calendar local({.id = "c1", .name = "Local"});
  local.items = {CalendarItem{.uid = "a"}, CalendarItem{.uid = "b"}, CalendarItem{.uid = "c"}};
  EXPECT_EQ(calendarStatusLine(local, now), "3 events");
  Calendar feed({.id = "c2", .name = "Feed", .sourceUrl = "https://example.org/f.ics"});
  feed.items = local.items;
  EXPECT_EQ(calendarStatusLine(feed, now), "3 events · never fetched");
  feed.lastFetchedAt = now - minutes(5);
  EXPECT_EQ(calendarStatusLine(feed, now), "3 events · updated 5m ago");
}

TEST(CalendarDialogTexts, OnlyTheFirstExceptionPrefixGoes) {
  EXPECT_EQ(withoutExceptionPrefix("Exception: That URL doesn't serve an .ics calendar."),
            "That URL doesn't serve an .ics calendar.");
  // A prefix that belongs to the message itself survives, because the text is cut once and not in
  // a loop.
  EXPECT_EQ(withoutExceptionPrefix("Exception: Exception: twice"), "Exception: twice");
  EXPECT_EQ(withoutExceptionPrefix("Couldn't reach that URL."), "Couldn't reach that URL.");
}

TEST_F(CalendarsPageTest, TheRootPublishesTheRefreshServiceAndTellsItOfTheLifeCycle) {
  CalendarRefreshService& service = root->calendarRefresh();
  EXPECT_EQ(CalendarRefreshScope::maybeOf(root.get()), &service);
  EXPECT_TRUE(service.inForeground());
  // The signal is emitted by hand, since the test has no desktop that would hide the window. Going
  // back to active must undo the effect of hiding.
  emit root->lifecycleChanged(Qt::ApplicationHidden);
  EXPECT_FALSE(service.inForeground());
  emit root->lifecycleChanged(Qt::ApplicationActive);
  EXPECT_TRUE(service.inForeground());
}

TEST_F(CalendarsPageTest, WithoutCalendarsTheActionsStandAboveTheEmptyText) {
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // Comparing the complete list checks the order of the actions and also that no other button is
  // visible.
  QStringList texts;
  for (QPushButton* b : page->findChildren<QPushButton*>())
    if (b->isVisible()) texts << visibleText(b);
  EXPECT_EQ(texts, QStringList({"Export to .ics", "Import .ics", "Export task list (.lumenlist)",
                                "Import task list (.lumenlist)", "Subscribe to a calendar URL",
                                "Connect Google Calendar", "Connect Outlook Calendar"}));
  ASSERT_TRUE(page->emptyText());
  EXPECT_TRUE(page->emptyText()->isVisible());
  EXPECT_EQ(page->emptyText()->text(), "No imported calendars.");
  EXPECT_TRUE(page->tiles().isEmpty());
}

TEST_F(CalendarsPageTest, SubscribingToAFeedShowsItsTileAndPutsItsEventsOnTheSchedule) {
  // The answer is set before the dialog is used, as the request starts as soon as the address is
  // accepted.
  server.setAnswer([](const FeedRequest&) {
    return FeedReply::ok(feedOf({"Standup", "Review"}), "\"v1\"");
  });
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  click(page, "Subscribe to a calendar URL");
  auto* dialog = shownDialog<SubscribeDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->urlField()->hasFocus() || QApplication::focusWidget() == dialog->urlField());

  // An empty address does nothing.
  QTest::keyClick(dialog->urlField(), Qt::Key_Return);
  // Gives a subscription started by mistake the chance to show as busy or as an error before both
  // are ruled out.
  settle();
  EXPECT_FALSE(dialog->busy());
  EXPECT_EQ(dialog->errorText(), "");

  // Anything but a web address is refused in the dialog; nothing is made.
  QTest::keyClicks(dialog->urlField(), "file:///etc/passwd");
  QTest::keyClick(dialog->urlField(), Qt::Key_Return);
  // The refusal arrives through the event loop and not within the key press, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty(); }));
  EXPECT_EQ(dialog->errorText(),
            "Only web addresses (https://, http:// or webcal://) can be subscribed to.");
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->subscribeButton()->isEnabled());
  // No calendar in the store and no request at the server: the address was turned down before
  // anything was created or fetched. The dialog stays open with its button enabled for another
  // try.
  EXPECT_TRUE(app.calendarStore().live().empty());
  EXPECT_EQ(server.requestCount(), 0);

  dialog->urlField()->clear();
  // The blanks around the address are part of the test: the subscription succeeds only if they are
  // removed.
  QTest::keyClicks(dialog->urlField(), "  " + server.url("/team.ics") + " ");
  QTest::keyClicks(dialog->nameField(), "Team");
  // Return in the name field submits as well, not just in the address field.
  QTest::keyClick(dialog->nameField(), Qt::Key_Return);
  // Checked without turning the event loop, so the dialog must be busy by the time the key press
  // returns. Cancel is locked for as long as the request runs.
  EXPECT_TRUE(dialog->busy());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  // The dialog closes by itself on success, so its absence is the sign that the subscription is
  // complete.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shownDialog<SubscribeDialog>(); }, 5000));
  settle();

  EXPECT_EQ(server.requestCount(), 1);
  CalendarTile* tile = page->tile("Team");
  ASSERT_TRUE(tile);
  EXPECT_TRUE(tile->isVisible());
  EXPECT_EQ(tile->subtitle(), "2 events · updated just now");
  EXPECT_TRUE(tile->enabledBox()->isChecked());
  EXPECT_FALSE(page->emptyText());
  // The events reached the schedule's own store, beyond the count shown on the tile.
  EXPECT_EQ(eventNames(), QStringList({"Review", "Standup"}));
  EXPECT_EQ(snackText(), "Subscribed: 2 events from Team");

  // Its menu refreshes it; a feed that went away shows its error on the row.
  server.setAnswer([](const FeedRequest&) { return FeedReply{.status = 404}; });
  QMenu* menu = menuOf(page, "Team");
  ASSERT_TRUE(menu);
  // This is the full menu of a feed; a calendar imported from a file lacks "Refresh now".
  EXPECT_EQ(menuRowTexts(menu),
            QStringList({"Refresh now", "Export .ics…", "Export task list…", "Rename",
                         "Set mode…", "Flatten (keep events)", "Delete"}));
  chooseRow(menu, "Refresh now");
  // The tile is fetched by name at each poll because a refresh may replace it, and a pointer kept
  // from before could be stale.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->tile("Team") && page->tile("Team")->showsError(); },
                              5000));
  // The error takes the place of the count and age instead of being added to them.
  EXPECT_EQ(page->tile("Team")->subtitle(),
            "The feed answered HTTP 404 — check that the URL still works.");
  EXPECT_FALSE(page->tile("Team")->showsProgress());
}

TEST_F(CalendarsPageTest, ImportingIcsFilesKeepsEveryEventAndReplacesBadBytes) {
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // The calendar is named after the file without its extension. In the second file, bytes that are
  // not valid UTF-8 each become U+FFFD, and the events around them are still imported.
  const struct {
    const char* file;
    const char* calendar;
    QStringList events;
  } cases[] = {
      {"dentist.ics", "dentist", {"Café with Ana", "Dentist"}},
      {"windows1252.ics",
       "windows1252",
       {QStringLiteral("Caf\uFFFD meeting"), "Plain", QStringLiteral("Review \uFFFD Q1")}},
  };
  for (const auto& c : cases) {
    files.pick(QString::fromUtf8(c.file));
    // The store keeps the events of the previous case, so the count is compared as a difference.
    const qsizetype before = app.eventStore().live().size();
    click(page, "Import .ics");
    // The import runs after the click, through the file dialog's coroutine, so the calendar may
    // appear a moment later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calendarNamed(c.calendar) != nullptr; })) << c.file;
    EXPECT_EQ(files.asked.last(), QStringList({"ics"}));
    settle();
    CalendarTile* tile = page->tile(c.calendar);
    ASSERT_TRUE(tile) << c.file;
    EXPECT_EQ(tile->subtitle(), QString::number(c.events.size()) + " events") << c.file;
    EXPECT_EQ(snackText().isEmpty(), false);
    EXPECT_EQ(app.eventStore().live().size() - before, c.events.size()) << c.file;
    QStringList names;
    // Filtering by calendar shows that the events belong to the new import and are not those of
    // the case before.
    for (const auto& e : app.eventStore().live())
      if (e->calendarId == calendarNamed(c.calendar)->id) names << e->name;
    names.sort();
    QStringList expected = c.events;
    expected.sort();
    EXPECT_EQ(names, expected) << c.file;
    // Local calendars are not refreshed.
    QMenu* menu = menuOf(page, c.calendar);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menuRowTexts(menu).contains("Refresh now"));
    // Closed before the next round, because menuOf takes whichever menu is showing and could pick
    // up this one.
    menu->close();
    settle();
  }
  EXPECT_EQ(page->tiles().size(), 2);
  SnackBarMessenger::instance().clear();

  // Cancelling the picker imports nothing.
  files.next.reset();
  // With no file prepared the fake answers as a cancelled dialog, and the two calendars from above
  // must be all there is.
  click(page, "Import .ics");
  settle();
  EXPECT_EQ(app.calendarStore().live().size(), 2);
}

TEST_F(CalendarsPageTest, ImportingATaskListReportsItsTasksOrOnlyTheReadersMessage) {
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  const QByteArray bad = "{\"format\": \"something else\"}";
  QString message;
  // The expected wording is taken from the reader itself, so this test checks that the page passes
  // the message on unchanged and does not break when the wording is edited.
  try {
    app.importTaskList(QString::fromUtf8(bad));
  } catch (const FormatError& e) {
    message = e.message();
  }
  // An empty message would mean that the reader accepted the bad list, and the comparison below
  // would then pass for a page that says nothing.
  ASSERT_FALSE(message.isEmpty());
  files.next = PickedFile{"bad.lumenlist", bad};
  click(page, "Import task list (.lumenlist)");
  EXPECT_EQ(files.asked.last(), QStringList({"lumenlist", "json"}));
  EXPECT_EQ(snackText(), message);
  EXPECT_TRUE(app.calendarStore().live().empty());

  // Clears the error so that the success message checked later cannot be confused with a leftover.
  SnackBarMessenger::instance().clear();
  QFile file(fixturePath("exchange/errands.lumenlist"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  files.next = PickedFile{"errands.lumenlist", file.readAll()};
  click(page, "Import task list (.lumenlist)");
  const std::shared_ptr<Calendar> errands = calendarNamed("Errands");
  ASSERT_TRUE(errands);
  // The number in the expected message is counted from the store by calendar. The check for more
  // than zero keeps an import of nothing from agreeing with a message about nothing.
  qsizetype tasks = 0;
  for (const auto& task : app.taskStore().live())
    if (task->calendarId == errands->id) ++tasks;
  EXPECT_GT(tasks, 0);
  EXPECT_EQ(snackText(), QStringLiteral("Imported %1 tasks into \"Errands\"").arg(tasks));
  EXPECT_TRUE(page->tile("Errands"));
}

TEST_F(CalendarsPageTest, TheMenuRenamesFlattensAndDeletes) {
  // Both files are imported directly through the app, before the page opens, as importing by
  // clicks has its own test.
  for (const char* name : {"dentist.ics", "windows1252.ics"}) {
    QFile file(fixturePath(QStringLiteral("ics/") + name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    app.importCalendar(QString::fromUtf8(name), file.readAll());
  }
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  ASSERT_EQ(page->tiles().size(), 2);

  // Rename.
  chooseRow(menuOf(page, "dentist"), "Rename");
  QDialog* prompt = shownDialog();
  ASSERT_TRUE(prompt);
  auto* field = prompt->findChild<QLineEdit*>();
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), "dentist");
  // The field starts with the current name; without selecting it, the typed text would be added to
  // "dentist".
  field->selectAll();
  QTest::keyClicks(field, "Teeth");
  QTest::keyClick(field, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->tile("Teeth") != nullptr; }));
  EXPECT_TRUE(calendarNamed("Teeth"));

  // Flatten keeps the events, without asking.
  const std::shared_ptr<Calendar> teeth = calendarNamed("Teeth");
  chooseRow(menuOf(page, "Teeth"), "Flatten (keep events)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->tile("Teeth") == nullptr; }));
  // Flattening goes ahead without a confirmation, since no event is lost by it.
  EXPECT_FALSE(shownDialog());
  EXPECT_FALSE(calendarNamed("Teeth"));
  // The event is still in the store although its calendar is gone.
  EXPECT_TRUE(eventNames().contains("Dentist"));

  // Delete asks first; Cancel keeps it, Delete removes it and its events.
  const std::shared_ptr<Calendar> other = calendarNamed("windows1252");
  ASSERT_TRUE(other);
  // Cancel comes first on purpose: the second round can open the same calendar's menu only if the
  // first left it in place.
  for (const char* answer : {"Cancel", "Delete"}) {
    chooseRow(menuOf(page, "windows1252"), "Delete");
    QDialog* confirm = shownDialog();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->windowTitle(), "Delete \"windows1252\"?");
    QStringList texts;
    for (QLabel* label : confirm->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("This removes the calendar and its imported events. Your own "
                               "events, tasks, and chapters just leave the calendar. Use "
                               "Flatten to keep the imported events too."));
    QAbstractButton* button = buttonReading(confirm, answer);
    ASSERT_TRUE(button) << answer;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->tiles().isEmpty(); }));
  // What remains are the two events of the flattened calendar. Those of "windows1252" went with
  // it, and with no calendars left the empty text returns.
  EXPECT_EQ(eventNames(), QStringList({"Café with Ana", "Dentist"}));
  ASSERT_TRUE(page->emptyText());
  EXPECT_TRUE(page->emptyText()->isVisible());
}

TEST_F(CalendarsPageTest, TheEnabledBoxSwitchesTheCalendar) {
  QFile file(fixturePath("ics/dentist.ics"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto calendar = app.importCalendar("dentist.ics", file.readAll());
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  QTest::mouseClick(page->tile("dentist")->enabledBox(), Qt::LeftButton);
  settle();
  // The object returned by the import changes along with the click, so it is the same one the
  // store works on.
  EXPECT_FALSE(calendar->enabled);
  // The tile is looked up again after the click and must show the new state from the model.
  ASSERT_TRUE(page->tile("dentist"));
  EXPECT_FALSE(page->tile("dentist")->enabledBox()->isChecked());
}

TEST_F(CalendarsPageTest, SetModeReportsCountsAndNoneWithoutAModeDoesNothing) {
  QFile file(fixturePath("ics/dentist.ics"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto calendar = app.importCalendar("dentist.ics", file.readAll());
  const auto focus = app.createTag(TagKind::Mode, QStringLiteral("Focus"));
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // Goes through the menu and the dialog for each choice and finds the option by its accessible
  // name. It returns right after the click, because the dialog and the buttons still in the list
  // may be gone once settle has run.
  const auto choose = [&](const QString& option) {
    chooseRow(menuOf(page, "dentist"), "Set mode…");
    QDialog* dialog = shownDialog();
    if (!dialog) return ADD_FAILURE() << "no mode dialog";
    EXPECT_EQ(dialog->windowTitle(), "Mode for \"dentist\"");
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
      if (b->accessibleName() == option) {
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return;
      }
    }
    ADD_FAILURE() << "no option " << option.toStdString();
  };
  // There was no default mode to clear, so choosing None must neither change the calendar nor show
  // a message.
  choose("None");
  EXPECT_EQ(snackText(), "");
  EXPECT_FALSE(calendar->defaultModeId);
  choose("Focus");
  EXPECT_EQ(calendar->defaultModeId.value_or(""), focus->id);
  EXPECT_EQ(snackText(), "Mode applied to 2 events and 0 chapters");
  // Chosen again, it is applied again and reported, though nothing changes.
  SnackBarMessenger::instance().clear();
  // The two events already carry the mode from the first time, so the counts are zero, but the
  // message still confirms the choice.
  choose("Focus");
  EXPECT_EQ(calendar->defaultModeId.value_or(""), focus->id);
  EXPECT_EQ(snackText(), "Mode applied to 0 events and 0 chapters");
  SnackBarMessenger::instance().clear();
  // Now there is a default to clear, so the same option that was silent before reports what it did
  // and that events keep their mode.
  choose("None");
  EXPECT_FALSE(calendar->defaultModeId);
  EXPECT_EQ(snackText(), "Default mode cleared — existing events keep theirs");
}

TEST_F(CalendarsPageTest, ExportingWritesThroughTheSaveSeamWithTheChosenRange) {
  QFile file(fixturePath("ics/dentist.ics"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  app.importCalendar("dentist.ics", file.readAll());
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  click(page, "Export to .ics");
  auto* dialog = shownDialog<ExportDialog>();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->windowTitle(), "Export to .ics");
  // Today and thirty days on.
  EXPECT_EQ(visibleText(dialog->rangeButton()), "Tue, Mar 10 – Thu, Apr 9");

  // The three kinds off disable Export; expanding alone does not enable it.
  for (SwitchTile* tile : {dialog->softTile(), dialog->hardTile(), dialog->chaptersTile()})
    QTest::mouseClick(tile, Qt::LeftButton);
  // Expanding recurring events changes how events are written but selects none, so it cannot make
  // an export possible without one of the three kinds.
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  QTest::mouseClick(dialog->expandTile(), Qt::LeftButton);
  EXPECT_FALSE(dialog->exportButton()->isEnabled());
  // Soft and hard events are switched on again while chapters stay off and expanding stays on. The
  // options read further down must match this exactly.
  QTest::mouseClick(dialog->softTile(), Qt::LeftButton);
  EXPECT_TRUE(dialog->exportButton()->isEnabled());
  QTest::mouseClick(dialog->hardTile(), Qt::LeftButton);

  // The range picker offers 2015-01-01 to 2100-01-01 only.
  QTest::mouseClick(dialog->rangeButton(), Qt::LeftButton);
  settle();
  // The export dialog is still open underneath, so the picker is found by its object name.
  QDialog* picker = dialogNamed("dateRangeDialog");
  ASSERT_TRUE(picker);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  ASSERT_TRUE(calendar);
  EXPECT_EQ(calendar->minimumDate(), QDate(2015, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
  // A date before the minimum is tried from code, and the calendar must keep its selection within
  // the limits.
  calendar->setSelectedDate(QDate(2014, 6, 1));
  EXPECT_GE(calendar->selectedDate(), QDate(2015, 1, 1));
  // 1 to 3 March, picked with the keys: Enter on each day.
  calendar->setSelectedDate(QDate(2026, 3, 1));
  // This is the name Qt gives the day grid inside its calendar widget. Key presses have to go to
  // the grid, not to the widget around it.
  QWidget* view = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_calendarview"));
  ASSERT_TRUE(view);
  view->setFocus();
  // The first Enter fixes 1 March as the start, two steps to the right reach the 3rd, and the
  // second Enter fixes the end.
  QTest::keyClick(view, Qt::Key_Return);
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_Right);
  QTest::keyClick(view, Qt::Key_Return);
  QAbstractButton* save = buttonReading(picker, "Save");
  ASSERT_TRUE(save && save->isEnabled());
  QTest::mouseClick(save, Qt::LeftButton);
  settle();
  EXPECT_EQ(visibleText(dialog->rangeButton()), "Sun, Mar 1 – Tue, Mar 3");
  const ExportOptions options = dialog->options();
  EXPECT_TRUE(options.rangeStart == DateTime::local(2026, 3, 1));
  // The end is exclusive: the last chosen day is 3 March, so the range runs up to midnight at the
  // start of 4 March. Ending at the 3rd would drop that day's events.
  EXPECT_TRUE(options.rangeEnd == DateTime::local(2026, 3, 4));
  EXPECT_TRUE(options.softEvents && options.hardEvents && options.expandRecurring);
  EXPECT_FALSE(options.chapters);
  // Unset means no filter by tag, which differs from an empty set of tags.
  EXPECT_FALSE(options.tagIds);

  QTest::mouseClick(dialog->exportButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !files.saved.isEmpty(); }));
  // An export from the page's own button covers no single calendar, so it carries the general
  // name.
  EXPECT_EQ(files.saved.last().first, "calendar.ics");
  EXPECT_TRUE(files.saved.last().second.contains("BEGIN:VCALENDAR"));

  // One calendar's export is named after it; a blank name gives "calendar".
  ASSERT_EQ(page->tiles().size(), 1);
  // The blank name is written straight into the model, past the rename prompt. From here on the
  // tile is reached by position, as its name no longer identifies it.
  page->tiles().first()->calendar()->name = QStringLiteral("  ");
  QTest::mouseClick(page->tiles().first()->menuButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([] { return shownMenu() != nullptr; }));
  chooseRow(shownMenu(), "Export task list…");
  auto* listDialog = shownDialog<TaskListExportDialog>();
  ASSERT_TRUE(listDialog);
  QAbstractButton* exportList = buttonReading(listDialog, "Export");
  ASSERT_TRUE(exportList);
  QTest::mouseClick(exportList, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return files.saved.size() == 2; }));
  // For a task list, a blank name falls back to "tasks" and not to "calendar".
  EXPECT_EQ(files.saved.last().first, "tasks.lumenlist");
}

TEST_F(CalendarsPageTest, TagChecklistsHandBackAllTagsOrTheCheckedOnes) {
  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // Without tags there is no checklist.
  click(page, "Export task list (.lumenlist)");
  auto* bare = shownDialog<TaskListExportDialog>();
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->tagChecklist());
  EXPECT_EQ(bare->windowTitle(), "Export task list");
  // Closed before the tags are created, so the next dialog is built with them and shownDialog
  // cannot return this one.
  bare->reject();
  settle();

  const auto focus = app.createTag(TagKind::Mode, QStringLiteral("Focus"));
  const auto rest = app.createTag(TagKind::Mode, QStringLiteral("Rest"));
  const auto home = app.createTag(TagKind::Label, QStringLiteral("Home"));
  click(page, "Export to .ics");
  auto* dialog = shownDialog<ExportDialog>();
  ASSERT_TRUE(dialog && dialog->tagChecklist());
  // With each box checked the filter is unset instead of listing the three tags.
  EXPECT_FALSE(dialog->options().tagIds);
  QCheckBox* box = dialog->tagChecklist()->box(focus->id);
  ASSERT_TRUE(box && box->isChecked());
  QTest::mouseClick(box, Qt::LeftButton);
  // Unchecking Focus leaves the other two by their ids, a mode and a label alike. Checking it
  // again must bring back the unset filter and not a set of three.
  EXPECT_TRUE(dialog->options().tagIds == QSet<QString>({rest->id, home->id}));
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(dialog->options().tagIds);
}

TEST_F(CalendarsPageTest, LooksRightLightAndDarkNarrowAndWide) {
  // Answers by path, so one server plays both a working feed and one that has gone away.
  server.setAnswer([](const FeedRequest& request) {
    if (request.path.startsWith("/gone")) return FeedReply{.status = 404};
    return FeedReply::ok(feedOf({"Standup", "Review", "Retro"}), "\"v1\"");
  });
  CalendarRefreshService& refresh = root->calendarRefresh();
  QCoro::waitFor(refresh.subscribe(server.url("/team.ics"), false, "Team rota"));
  // Subscribed at the working address first, so that the calendar exists with its events. Its
  // address is then changed and refreshed, which leaves a tile in the error state, with a long
  // name to be cut in the narrow look.
  const auto gone = QCoro::waitFor(refresh.subscribe(server.url("/team.ics"), false,
                                                     "Holidays with a rather long name to cut"));
  gone->sourceUrl = server.url("/gone.ics");
  QCoro::waitFor(refresh.refreshOne(gone));
  QFile file(fixturePath("ics/dentist.ics"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  app.importCalendar("dentist.ics", file.readAll());
  // One tag of each kind makes the checklists appear in the export dialogs' snapshots.
  app.createTag(TagKind::Mode, QStringLiteral("Focus"));
  app.createTag(TagKind::Label, QStringLiteral("Home"));

  CalendarsSection* page = open();
  ASSERT_TRUE(page);
  // A working feed, a failed one and a local import: the three kinds of row the snapshots should
  // show.
  ASSERT_EQ(page->tiles().size(), 3);
  eachLook([&](const QString& look) {
    saveSnapshot(root->grab().toImage(), "calendars_page" + look);
    click(page, "Subscribe to a calendar URL");
    if (QDialog* d = shownDialog()) {
      saveSnapshot(d->grab().toImage(), "subscribe_dialog" + look);
      // Each dialog is closed before the next button is clicked, since shownDialog would otherwise
      // be able to return the old one.
      d->reject();
    }
    click(page, "Export to .ics");
    if (QDialog* d = shownDialog()) {
      saveSnapshot(d->grab().toImage(), "export_dialog" + look);
      // The cast relies on the button clicked above, which opens an ExportDialog.
      QTest::mouseClick(static_cast<ExportDialog*>(d)->rangeButton(), Qt::LeftButton);
      settle();
      if (QDialog* picker = dialogNamed("dateRangeDialog")) {
        saveSnapshot(picker->grab().toImage(), "range_picker" + look);
        // The range picker lies on top of the export dialog, so it is closed first and the dialog
        // below it after.
        picker->reject();
      }
      d->reject();
    }
    click(page, "Export task list (.lumenlist)");
    if (QDialog* d = shownDialog()) {
      saveSnapshot(d->grab().toImage(), "task_list_dialog" + look);
      d->reject();
    }
    settle();
  });
  // The error must still be on the tile after the changes of theme and width.
  EXPECT_TRUE(page->tile("Holidays with a rather long name to cut")->showsError());
}

}  // namespace
}  // namespace lumenfold::test
