// The event editor's day and time cells, typed into as a user would, with
// the rules that keep start, duration and end consistent.
#include "widgets/events/event_time_cells.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

#include "support/test_support.h"
#include "util/format.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/snack_bar.h"

namespace lumenfold::test {
namespace {

TEST(EventTimeRules, PureFunctions) {
  // An end earlier than the start counts as the next day: 60 - 1320 is -1260, and adding 1440
  // gives 180. Equal times give 0, not a whole day.
  EXPECT_EQ(spanMinutes({22, 0}, {1, 0}), 180);
  EXPECT_EQ(spanMinutes({9, 0}, {9, 0}), 0);
  // Wraps round the clock in both directions: 1410 + 1485 is 2895, which leaves 15 after two days,
  // and 10 - 20 is -10, which becomes 1430, or 23:50.
  EXPECT_EQ(timePlusMinutes({23, 30}, 1440 + 45), (TimeOfDay{0, 15}));
  EXPECT_EQ(timePlusMinutes({0, 10}, -20), (TimeOfDay{23, 50}));
  // Floor, not truncation: 45 minutes before 00:15 is the day before.
  const StartFromEnd before = resolveStartFromEnd({0, 15}, 0, 60);
  // 15 - 60 is -45 minutes, which floors to day -1 and leaves 1395, or 23:15. Truncation would
  // give day 0.
  EXPECT_EQ(before.dayStep, -1);
  EXPECT_EQ(before.start, (TimeOfDay{23, 15}));
  // The second argument says how many days after the start's day the end falls: 1440 + 60 - 30 is
  // 1470, so the start is at 0:30 one day on.
  const StartFromEnd after = resolveStartFromEnd({1, 0}, 1, 30);
  EXPECT_EQ(after.dayStep, 1);
  EXPECT_EQ(after.start, (TimeOfDay{0, 30}));
  // The arguments are the current end, the current length and the picked start. A start before the
  // end keeps the end and shortens the length, here from 120 to 30.
  const StartPick keepsEnd = resolveStartPick({11, 0}, 120, {10, 30});
  EXPECT_EQ(keepsEnd.minutes, 30);
  EXPECT_EQ(keepsEnd.end, (TimeOfDay{11, 0}));
  // A start past the end cannot keep it, so the length of 60 stays and the end moves to 12:00.
  const StartPick movesEnd = resolveStartPick({10, 0}, 60, {11, 0});
  EXPECT_EQ(movesEnd.minutes, 60);
  EXPECT_EQ(movesEnd.end, (TimeOfDay{12, 0}));
}

// Each test types into real cells in an active window. The fixture holds one set of fields at a
// time, and the helpers act on that set.
class EventTimeFieldsTest : public ::testing::Test {
 public:
  EventTimeFieldsTest() {
    // Twelve-hour times, as the program's own locale writes them.
    window.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    // Gives the notices a place to be shown; takeNotice() reads them from the messenger.
    overlay = new SnackBarOverlay(&window);
    // Installs itself as the window's layout, which make() then adds the fields to.
    new QVBoxLayout(&window);
    window.activateWindow();
    // Keyboard focus needs an active window, and the cells commit when focus leaves them, so
    // typing would not work reliably before this.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  ~EventTimeFieldsTest() override {
    // The messenger is shared by the whole process, so a notice left behind would turn up in the
    // next test.
    SnackBarMessenger::instance().clear();
  }

  EventTimeFields* make(DateTime start, int minutes, bool movable = true) {
    // Replaces the earlier fields, so a pointer from a previous make() must not be used after
    // this. The first call deletes null, which does nothing.
    delete fields;
    fields = new EventTimeFields({.start = start, .minutes = minutes, .dateMovable = movable});
    window.layout()->addWidget(fields);
    fields->show();
    QApplication::processEvents();
    return fields;
  }
  // Selects the cell's text, types over it and commits with Enter, or by
  // moving the focus on.
  void typeInto(QLineEdit* cell, const QString& text, bool enter = true) {
    cell->setFocus();
    cell->selectAll();
    QTest::keyClicks(cell, text);
    // Without Enter the focus moves to the duration field, and leaving the cell is what commits
    // the text.
    if (enter)
      QTest::keyClick(cell, Qt::Key_Return);
    else
      fields->durationField()->lineEdit()->setFocus();
    QApplication::processEvents();
  }
  void typeTime(TimeCell* cell, const QString& text, bool enter = true) {
    typeInto(cell->lineEdit(), text, enter && true);
    if (!enter) QApplication::processEvents();
  }
  // Needs no Enter: the duration takes effect with each key, so "120" passes through 1 and 12 on
  // the way. The focus stays in the field.
  void typeDuration(const QString& text) {
    QLineEdit* edit = fields->durationField()->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QApplication::processEvents();
  }
  // Answers the time picker of the cell with `time`.
  void pickTime(TimeCell* cell, QTime time) {
    QTest::mouseClick(cell->pickerButton(), Qt::LeftButton);
    QApplication::processEvents();
    QDialog* picker = shownDialog<QDialog>();
    // Leaves only this helper on failure; the calling test goes on and fails at its own checks.
    ASSERT_TRUE(picker);
    picker->findChild<QTimeEdit*>()->setTime(time);
    QTest::mouseClick(buttonReading(picker, QStringLiteral("OK")), Qt::LeftButton);
    // Several passes, so that work queued by the closing picker can run along with whatever it
    // queues in turn.
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  }
  // The notice on the snack bar, taken off it so the next one shows.
  QString takeNotice() {
    const QString text = SnackBarMessenger::instance().currentText();
    SnackBarMessenger::instance().clear();
    return text;
  }
  QString shown(TimeCell* cell) { return cell->lineEdit()->text(); }

  // Fixes the zone that local dates are read in, whatever the machine is set to. Declared first,
  // it is in place before the window is built and goes last.
  ScopedTimeZone zone{"Europe/Berlin"};
  TestWindow window;
  SnackBarOverlay* overlay;
  // Belongs to the window once make() has added it to the layout, so the last set is deleted with
  // the window.
  EventTimeFields* fields = nullptr;
};

TEST_F(EventTimeFieldsTest, TheTwoLastEditedValuesStayAndTheThirdFollows) {
  const DateTime day = DateTime::local(2026, 3, 10);
  // `start` and `minutes` set the fields up; `start_`, `end` and the members after them are what
  // must be shown once `act` has run. `act` receives the fixture because the typing helpers are
  // its members.
  struct Case {
    const char* what;
    TimeOfDay start;
    int minutes;
    std::function<void(EventTimeFieldsTest&, EventTimeFields*)> act;
    QString start_, end, endLabel;
    int duration;
    QString notice;
  };
  const std::vector<Case> cases = {
      {"end, then start", {9, 0}, 60,
       [](EventTimeFieldsTest& t, EventTimeFields* f) {
         // From 9:00 to 11:00 makes 120 minutes. Start and end are then the two last edited
         // values, so typing 10:30 as the start changes the duration to 30 and leaves the end.
         t.typeTime(f->endCell(), QStringLiteral("11:00"));
         EXPECT_EQ(f->times().minutes(), 120);
         t.typeTime(f->startCell(), QStringLiteral("10:30"), false);
       },
       QStringLiteral("10:30 AM"), QStringLiteral("11:00 AM"), QStringLiteral("End"), 30, {}},
      {"a start picked past the end", {9, 0}, 60,
       [](EventTimeFieldsTest& t, EventTimeFields* f) { t.pickTime(f->startCell(), QTime(11, 0)); },
       QStringLiteral("11:00 AM"), QStringLiteral("12:00 PM"), QStringLiteral("End"), 60, {}},
      {"an end past midnight", {22, 0}, 60,
       [](EventTimeFieldsTest& t, EventTimeFields* f) { t.typeTime(f->endCell(), QStringLiteral("1:00 am")); },
       QStringLiteral("10:00 PM"), QStringLiteral("1:00 AM"), QStringLiteral("End +1"), 180,
       QStringLiteral("Ends 1:00 AM the NEXT day (3h 00m).")},
      {"an end equal to the start", {9, 0}, 60,
       [](EventTimeFieldsTest& t, EventTimeFields* f) { t.typeTime(f->endCell(), QStringLiteral("9:00")); },
       QStringLiteral("9:00 AM"), QStringLiteral("9:00 AM"), QStringLiteral("End"), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New fields for each case, since the values edited last decide which one follows and must not
    // carry over.
    EventTimeFields* f = make(DateTime::local(2026, 3, 10, c.start.hour, c.start.minute), c.minutes);
    c.act(*this, f);
    EXPECT_EQ(shown(f->startCell()), c.start_);
    EXPECT_EQ(shown(f->endCell()), c.end);
    EXPECT_EQ(f->endCell()->label(), c.endLabel);
    EXPECT_EQ(f->times().minutes(), c.duration);
    EXPECT_EQ(f->durationField()->minutes(), c.duration);
    EXPECT_EQ(f->times().date(), day) << "the day stays";
    // Also clears the notice, so the next case begins without one; an empty expectation means that
    // none was shown.
    EXPECT_EQ(takeNotice(), c.notice);
  }
}

TEST_F(EventTimeFieldsTest, AStartRecomputedAcrossMidnightMovesTheDayOnce) {
  const DateTime day = DateTime::local(2026, 3, 10);
  // An end picked before the start, after the duration was edited.
  for (const bool movable : {true, false}) {
    SCOPED_TRACE(movable ? "movable" : "in a series");
    EventTimeFields* f = make(DateTime::local(2026, 3, 10, 0, 30), 60, movable);
    // Marks the duration as edited although it ends up unchanged. With the end picked next, the
    // start is the value that follows.
    typeDuration(QStringLiteral("60"));
    takeNotice();
    // 0:15 less 60 minutes is 23:15 of the day before.
    pickTime(f->endCell(), QTime(0, 15));
    EXPECT_EQ(shown(f->startCell()), QStringLiteral("11:15 PM"));
    // In a series the date is fixed, so the start still becomes 23:15 but on the same day, and
    // there is no notice of a change of day.
    const DateTime expected = movable ? day.addDays(-1) : day;
    EXPECT_EQ(f->times().date(), expected);
    EXPECT_EQ(fmtMdy(f->times().date()), f->dateCell()->lineEdit()->text());
    EXPECT_EQ(f->startMoment(), DateTime::local(expected.year(), expected.month(), expected.day(), 23, 15));
    EXPECT_EQ(takeNotice(), movable ? QStringLiteral("Starts 11:15 PM the day BEFORE (") +
                                          fmtFullDate(day.addDays(-1)) + QStringLiteral(").")
                                    : QString());
  }

  // 23:00 for two hours; the duration typed digit by digit moves the day
  // on the 3 and says so once; the 30 then stays on that day.
  EventTimeFields* f = make(DateTime::local(2026, 3, 10, 23, 0), 120);
  typeDuration(QStringLiteral("120"));
  // Picks the end it already has, so that duration and end are the last two edited. 25:00 less two
  // hours is 23:00 again, which moves no day.
  pickTime(f->endCell(), QTime(1, 0));
  EXPECT_EQ(f->times().date(), day) << "a step of 0";
  takeNotice();
  // The 3 gives 25:00 less 3 minutes, 0:57 of the next day, and moves the date. The end is then on
  // the start's own day, so the 30 gives 0:30 without a second move. The notice still names 12:57
  // because it came with the first digit.
  typeDuration(QStringLiteral("30"));
  EXPECT_EQ(shown(f->startCell()), QStringLiteral("12:30 AM"));
  EXPECT_EQ(f->times().date(), day.addDays(1));
  EXPECT_EQ(takeNotice(),
            QStringLiteral("Starts 12:57 AM on ") + fmtFullDate(day.addDays(1)) + QStringLiteral("."));
  EXPECT_EQ(takeNotice(), QString()) << "shown once";

  // The same change in one edit (pasted) gives 00:30 of the next day.
  f = make(DateTime::local(2026, 3, 10, 23, 0), 120);
  typeDuration(QStringLiteral("120"));
  pickTime(f->endCell(), QTime(1, 0));
  takeNotice();
  QApplication::clipboard()->setText(QStringLiteral("30"));
  QLineEdit* duration = f->durationField()->lineEdit();
  // With the old text selected, the paste replaces 120 by 30 in one change, without passing
  // through 3, so the day moves straight to 0:30 and the notice names that time.
  duration->selectAll();
  QTest::keyClick(duration, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(shown(f->startCell()), QStringLiteral("12:30 AM"));
  EXPECT_EQ(f->times().date(), day.addDays(1));
  EXPECT_EQ(takeNotice(),
            QStringLiteral("Starts 12:30 AM on ") + fmtFullDate(day.addDays(1)) + QStringLiteral("."));
}

TEST_F(EventTimeFieldsTest, WhatDoesNotParseRevertsAndTheSameTimeIsNoEdit) {
  EventTimeFields* f = make(DateTime::local(2026, 3, 10, 9, 0), 60);
  for (const QString& typed : {QStringLiteral("25:00"), QStringLiteral("soon")}) {
    typeTime(f->startCell(), typed);
    EXPECT_EQ(shown(f->startCell()), QStringLiteral("9:00 AM")) << typed.toStdString();
  }
  // 10:00 AM is already the end of an hour from 9:00. Counting it as an edit would change which
  // value follows later.
  typeTime(f->endCell(), QStringLiteral("10:00 AM"), false);
  EXPECT_TRUE(f->times().touched().empty()) << "nothing was edited";

  QLineEdit* date = f->dateCell()->lineEdit();
  // One date has no such month and the other no such day in its month; both must fall back to the
  // date held before.
  for (const QString& typed : {QStringLiteral("13/45/2026"), QStringLiteral("02/30/2026")}) {
    typeInto(date, typed);
    EXPECT_EQ(date->text(), QStringLiteral("03/10/2026")) << typed.toStdString();
  }
  EXPECT_EQ(f->dateCell()->weekdayLabel()->text(), QStringLiteral("Tue"));
  // A full date commits as soon as it is typed out; the times stay.
  date->setFocus();
  date->selectAll();
  // Only digits are typed, with neither slashes nor Enter: the eighth digit completes 03/12/2026
  // and commits it.
  QTest::keyClicks(date, QStringLiteral("03122026"));
  EXPECT_EQ(f->times().date(), DateTime::local(2026, 3, 12));
  EXPECT_EQ(f->dateCell()->weekdayLabel()->text(), QStringLiteral("Thu"));
  EXPECT_EQ(shown(f->startCell()), QStringLiteral("9:00 AM"));
  EXPECT_EQ(f->startCell()->pickerButton()->toolTip(), QStringLiteral("Pick start time"));
}

TEST_F(EventTimeFieldsTest, Pictures) {
  EventTimeFields* f = make(DateTime::local(2026, 3, 10, 23, 0), 60);
  // A fixed width keeps the picture's layout independent of the window's size.
  f->setFixedWidth(432);
  QApplication::processEvents();
  snapshot(f, QStringLiteral("event-time-fields"));
}

}  // namespace
}  // namespace lumenfold::test
