/*
 * Drives the series scope dialog, the date and time pickers and the map pin button the way a user
 * would, and checks what they show and answer. The dialog tests share one order: start the call,
 * which hands back a task while its dialog is open, find the dialog with shownDialog(), look at or
 * change its widgets, close it by click or Escape, and only then await the task. Awaiting sooner
 * would wait for an answer that needs the dialog closed first. The map pin tests open no dialog
 * and pass in a callback that records the URLs.
 */
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QLabel>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "util/map_links.h"
#include "widgets/dialog_test_support.h"
#include "widgets/events/map_pin_button.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/series_scope_dialog.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Answers a marker text when no such label exists, so a renamed or absent label fails as a
// readable text mismatch instead of a null dereference.
QString labelNamed(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label ? label->text() : QStringLiteral("<missing>");
}

}  // namespace

TEST(SeriesScopeDialog, TextsForEachCase) {
  struct Case {
    bool deleting;
    bool forTask;
    const char* title;
    const char* text;
    // Compared as a list, so the order of the buttons counts as well as their texts.
    QStringList buttons;
  };
  // The first flag picks the verb in the title and the sentence below it, the second picks the
  // noun. "This & following" is the one scope button that reads the same for tasks and events.
  const Case cases[] = {
      {true,
       true,
       "Delete recurring task",
       "Apply the deletion to:",
       {"Cancel", "This task", "This & following", "All tasks"}},
      {true,
       false,
       "Delete recurring event",
       "Apply the deletion to:",
       {"Cancel", "This event", "This & following", "All events"}},
      {false,
       true,
       "Edit recurring task",
       "Apply changes to:",
       {"Cancel", "This task", "This & following", "All tasks"}},
      {false,
       false,
       "Edit recurring event",
       "Apply changes to:",
       {"Cancel", "This event", "This & following", "All events"}},
  };
  TestWindow window;
  for (const Case& c : cases) {
    auto task = showSeriesScopeDialog(&window, c.deleting, c.forTask);
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelNamed(dialog, "dialogTitle"), QString::fromUtf8(c.title));
    EXPECT_EQ(labelNamed(dialog, "dialogBody"), QString::fromUtf8(c.text));
    EXPECT_EQ(buttonTexts(dialog), c.buttons);
    // Both flags go into the name, so each of the four cases gets a picture of its own.
    snapshot(dialog, QStringLiteral("series_scope_%1_%2").arg(c.deleting).arg(c.forTask));
    // Escape must count as no answer, not as some default scope. It also closes the dialog, so
    // that the next round finds its own.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(await(task), std::nullopt);
  }
}

TEST(SeriesScopeDialog, EachButtonAnswersItsScope) {
  TestWindow window;
  // The list needs one type for all its pairs, which is why the Cancel entry spells out an empty
  // std::optional<SeriesScope> rather than std::nullopt.
  for (auto [label, expected] : {std::pair{"Cancel", std::optional<SeriesScope>()},
                                 std::pair{"This event", std::optional(SeriesScope::one)},
                                 std::pair{"This & following", std::optional(SeriesScope::future)},
                                 std::pair{"All events", std::optional(SeriesScope::all)}}) {
    auto task = showSeriesScopeDialog(&window, false, false);
    QTest::mouseClick(buttonReading(shownDialog(), QString::fromUtf8(label)), Qt::LeftButton);
    EXPECT_EQ(await(task), expected) << label;
  }
}

TEST(PickPlanningDate, OpensWithinItsBounds) {
  TestWindow window;
  struct Case {
    std::optional<DateTime> initial;
    std::optional<DateTime> notBefore;
    QDate opens;
    QDate earliest;
  };
  // The opening day is the initial one, raised to the earliest day if it lies before it. Without a
  // lower bound 1 June 2019 becomes 1 January 2020; with one, 1 March 2026 becomes 10 March, and 9
  // August 2027 stays. The times of day, 15:30 and 9:00, play no part.
  const Case cases[] = {
      {DateTime::local(2019, 6, 1), std::nullopt, QDate(2020, 1, 1), QDate(2020, 1, 1)},
      {DateTime::local(2026, 3, 1, 15, 30), DateTime::local(2026, 3, 10, 9), QDate(2026, 3, 10),
       QDate(2026, 3, 10)},
      {DateTime::local(2027, 8, 9), DateTime::local(2026, 3, 10), QDate(2027, 8, 9),
       QDate(2026, 3, 10)},
  };
  for (const Case& c : cases) {
    auto task = pickPlanningDate(&window, c.initial, c.notBefore);
    QDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* calendar = dialog->findChild<QCalendarWidget*>();
    EXPECT_EQ(calendar->selectedDate(), c.opens);
    EXPECT_EQ(calendar->minimumDate(), c.earliest);
    EXPECT_EQ(calendar->maximumDate(), QDate(2040, 1, 1));
    // Nothing earlier can be chosen.
    calendar->setSelectedDate(c.earliest.addDays(-1));
    // In the third case this also moves the selection away from the day it opened on, so the
    // answer below must come from the calendar and not from the initial value.
    EXPECT_EQ(calendar->selectedDate(), c.earliest);
    QTest::mouseClick(buttonReading(dialog, "OK"), Qt::LeftButton);
    const std::optional<CalendarDay> picked = await(task);
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, CalendarDay(c.earliest.year(), c.earliest.month(), c.earliest.day()));
  }
}

TEST(PickPlanningDate, WithoutADateOpensTodayAndCancelGivesNothing) {
  // The clock has to be set before the picker opens, because the opening day is taken from it.
  // Half an hour before midnight, a day reckoned in another time zone could differ from the local
  // one.
  FakeClock clock(DateTime::local(2026, 5, 20, 23, 30));
  TestWindow window;
  auto task = pickPlanningDate(&window, std::nullopt);
  QDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QCalendarWidget*>()->selectedDate(), QDate(2026, 5, 20));
  snapshot(dialog, QStringLiteral("pick_planning_date"));
  QTest::mouseClick(buttonReading(dialog, "Cancel"), Qt::LeftButton);
  EXPECT_EQ(await(task), std::nullopt);
}

TEST(PickJournalDay, RunsFrom2015To2100) {
  TestWindow window;
  auto task = pickJournalDay(&window, DateTime::local(2016, 2, 29, 8));
  QDialog* dialog = shownDialog();
  auto* calendar = dialog->findChild<QCalendarWidget*>();
  EXPECT_EQ(calendar->selectedDate(), QDate(2016, 2, 29));
  EXPECT_EQ(calendar->minimumDate(), QDate(2015, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
  // Another day than the opening one, so that OK is seen to return the selection.
  calendar->setSelectedDate(QDate(2016, 3, 4));
  QTest::mouseClick(buttonReading(dialog, "OK"), Qt::LeftButton);
  EXPECT_EQ(await(task), CalendarDay(2016, 3, 4));
}

TEST(PickDueMinutes, OpensAtTheMinutesOr2359) {
  TestWindow window;
  // Minutes count from midnight: 540 / 60 is 9:00. Without a value the picker opens at the last
  // minute of the day.
  for (auto [given, opens] : {std::pair{std::optional<int>(), QTime(23, 59)},
                              std::pair{std::optional<int>(540), QTime(9, 0)}}) {
    auto task = pickDueMinutes(&window, given);
    QDialog* dialog = shownDialog();
    auto* time = dialog->findChild<QTimeEdit*>();
    EXPECT_EQ(time->time(), opens);
    if (!given) snapshot(dialog, QStringLiteral("pick_due_minutes"));
    time->setTime(QTime(17, 45));
    QTest::mouseClick(buttonReading(dialog, "OK"), Qt::LeftButton);
    // 1065 minutes in both rounds, whatever the picker opened with.
    EXPECT_EQ(await(task), 17 * 60 + 45);
  }
  auto dismissed = pickDueMinutes(&window, 60);
  QTest::keyClick(shownDialog(), Qt::Key_Escape);
  // Dismissing answers nothing, not the 60 that was passed in.
  EXPECT_EQ(await(dismissed), std::nullopt);
}

TEST(MapPinButton, BlankPlaceShowsNothing) {
  QStringList opened;
  MapPinButton pin(QStringLiteral("  "), 18, nullptr,
                   [&opened](const QUrl& url) { opened << url.toString(); });
  EXPECT_EQ(pin.button(), nullptr);
  // A maximum size of zero keeps the blank pin from taking room in a layout.
  EXPECT_EQ(pin.maximumSize(), QSize(0, 0));
}

TEST(MapPinButton, OpensAMapSearchForTheTrimmedPlace) {
  std::vector<QUrl> opened;
  MapPinButton pin(QStringLiteral("  Town Hall "), 18, nullptr,
                   [&opened](const QUrl& url) { opened.push_back(url); });
  ASSERT_NE(pin.button(), nullptr);
  EXPECT_EQ(pin.button()->toolTip(), QStringLiteral("Open in Maps"));
  EXPECT_EQ(pin.button()->iconSize(), QSize(18, 18));
  pin.show();
  snapshot(&pin, QStringLiteral("map_pin"));
  QTest::mouseClick(pin.button(), Qt::LeftButton);
  // Stops the test here if nothing was opened, since the next line reads the first entry.
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], mapsUri(QStringLiteral("Town Hall")));
}
