/*
 * Drives the form pieces of a task editor through real key and mouse events, then checks both what
 * they show and what they report. The widgets tell their owner about changes through signals or
 * callbacks, and the tests play that owner: they store the reported value and, where the widget
 * needs it, hand the new state back. For durations that loop runs through a small editor struct,
 * for queued subtasks through a string list captured by the handlers. The last two tests cover
 * builder functions that return plain widgets, so they look at order, texts, ownership and clicks
 * instead of signals. Several tests also take snapshots, and they show the widget first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "widgets/dialog_test_support.h"
#include "widgets/kit/description_location_fields.h"
#include "widgets/kit/due_date_buttons.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/queued_subtasks_field.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// The editor side of the field: it keeps every reported value.
struct DurationEditor {
  // The handler captures `this`, so an editor must stay where it was built; copying or moving it
  // would leave the connection pointing at the old one. `field` is the last member and therefore
  // destroyed first, while `minutes` and `reports` still exist for a late report.
  explicit DurationEditor(int start)
      : minutes(start), field(start, {.label = QStringLiteral("Estimated"), .width = 130}) {
    QObject::connect(&field, &DurationUnitsField::minutesChanged, [this](int m) {
      minutes = m;
      reports.push_back(m);
    });
  }
  // Keys arrive one at a time, so typing 2000 passes through the texts 2, 20, 200 and 2000.
  // `reports` can grow by more than one per call, and tests that count reports take their count
  // after the typing.
  void retype(const QString& text) {
    field.lineEdit()->clear();
    QTest::keyClicks(field.lineEdit(), text);
  }
  QString text() const { return field.lineEdit()->text(); }

  int minutes;
  std::vector<int> reports;
  DurationUnitsField field;
};

}  // namespace

TEST(DurationUnitsField, TypedValuesAreClampedWholeMinutes) {
  DurationEditor editor(30);
  // The reported value is clamped to 1440 while the text keeps what was typed; rewriting it under
  // the cursor would get in the way of further typing.
  editor.retype(QStringLiteral("2000"));
  EXPECT_EQ(editor.minutes, 1440);
  EXPECT_EQ(editor.text(), QStringLiteral("2000"));
  editor.retype(QStringLiteral("-5"));
  EXPECT_EQ(editor.minutes, 0);
  editor.retype(QStringLiteral("45"));
  // Counted after 45 was typed, so that only reports caused by the letters could change it. Text
  // that is no number reports nothing and leaves the editor's last value standing.
  const std::size_t before = editor.reports.size();
  editor.retype(QStringLiteral("ab"));
  EXPECT_EQ(editor.reports.size(), before);
  EXPECT_EQ(editor.minutes, 45);
  EXPECT_EQ(editor.text(), QStringLiteral("ab"));
}

TEST(DurationUnitsField, HoursModeReadsAndSwitchesBack) {
  DurationEditor editor(30);
  editor.field.show();
  QTest::mouseClick(editor.field.unitButton(), Qt::LeftButton);
  EXPECT_TRUE(editor.field.hoursMode());
  EXPECT_EQ(editor.field.unitButton()->toolTip(), QStringLiteral("Hours — tap for minutes"));
  snapshot(&editor.field, QStringLiteral("duration_hours"));
  // In hours mode the text is multiplied by 60: 1.25 gives 75. Switching back then shows those 75
  // minutes instead of reading 1.25 as minutes.
  editor.retype(QStringLiteral("1.25"));
  EXPECT_EQ(editor.minutes, 75);
  QTest::mouseClick(editor.field.unitButton(), Qt::LeftButton);
  EXPECT_EQ(editor.text(), QStringLiteral("75"));
  EXPECT_EQ(editor.field.unitButton()->toolTip(), QStringLiteral("Minutes — tap for hours"));
  snapshot(&editor.field, QStringLiteral("duration_minutes"));
}

TEST(DurationUnitsField, SwitchingUnitsRoundTripsAndReportsAgain) {
  DurationEditor editor(20);
  // 20 / 60 is shown with two decimals as 0.33. Read back exactly that would be 19.8 minutes, so
  // the way back has to end on the whole 20 and not on 19.
  editor.field.setHoursMode(true);
  EXPECT_EQ(editor.text(), QStringLiteral("0.33"));
  editor.field.setHoursMode(true);  // already there: nothing
  editor.field.setHoursMode(false);
  EXPECT_EQ(editor.text(), QStringLiteral("20"));
  // Two real switches give two reports, both with the unchanged 20. The repeated call in the
  // middle adds none.
  EXPECT_EQ(editor.reports, (std::vector<int>{20, 20}));

  // Empty text switches with the editor's minutes.
  editor.retype(QString());
  editor.field.setHoursMode(true);
  EXPECT_EQ(editor.text(), QStringLiteral("0.33"));
  EXPECT_EQ(editor.reports.back(), 20);
}

TEST(DurationUnitsField, RebuildFollowsNewMinutesWithoutRewritingTyping) {
  DurationEditor editor(60);
  editor.retype(QStringLiteral("90"));
  // Typing leaves the cursor at the end, and setting a line edit's text moves it there as well.
  // Position 1 therefore shows whether the field rewrote its text, even if it wrote the same
  // characters.
  editor.field.lineEdit()->setCursorPosition(1);
  editor.field.setMinutes(90);
  EXPECT_EQ(editor.text(), QStringLiteral("90"));
  EXPECT_EQ(editor.field.lineEdit()->cursorPosition(), 1);

  editor.field.setHoursMode(true);
  // 1.50 stands for 90 minutes but is not the shortest way to write it. That it survives shows
  // that the field compares minutes and not strings before it replaces the text; 120 differs from
  // 90, so the text becomes 2.
  editor.retype(QStringLiteral("1.50"));
  editor.field.setMinutes(90);
  EXPECT_EQ(editor.text(), QStringLiteral("1.50"));
  editor.field.setMinutes(120);
  EXPECT_EQ(editor.text(), QStringLiteral("2"));
}

TEST(DurationUnitsField, ReadOnlyAndSubmit) {
  DurationUnitsField readOnly(15, {.label = QStringLiteral("Duration"), .readOnly = true});
  EXPECT_TRUE(readOnly.lineEdit()->isReadOnly());
  EXPECT_FALSE(readOnly.unitButton()->isEnabled());

  DurationUnitsField field(15, {.label = QStringLiteral("Duration")});
  QSignalSpy submitted(&field, &DurationUnitsField::submitted);
  // Return hands over the field's content without any typing before it; the argument is read as a
  // string.
  QTest::keyClick(field.lineEdit(), Qt::Key_Return);
  ASSERT_EQ(submitted.count(), 1);
  EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("15"));
  // The temporary field lives until the end of the full expression, so its width can still be
  // read.
  EXPECT_EQ(DurationUnitsField(5, {.label = "x", .width = 130}).width(), 130);
}

TEST(EndOfDayField, ShowsTheWinningFlagAndReportsAllThree) {
  // Two flags are set at once, which a single choice cannot express. Discard takes precedence over
  // the next day.
  EndOfDayField field({.isDisposable = true, .toNextDay = true});
  EXPECT_EQ(field.selected(), EndOfDay::discard);
  EXPECT_TRUE(field.segment(EndOfDay::discard)->isChecked());
  EXPECT_EQ(field.segment(EndOfDay::discard)->toolTip(),
            QStringLiteral("Deleted — for disposable one-offs"));
  field.show();
  snapshot(&field, QStringLiteral("end_of_day"));

  // Connected after construction and the snapshot, so the spy records what the clicks cause.
  QSignalSpy spy(&field, &EndOfDayField::flagsChanged);
  struct Case {
    EndOfDay choice;
    const char* label;
    bool isDisposable, toBacklog, toNextDay;
  };
  // The field starts on discard, and the order makes each click choose something other than the
  // current segment. At most one flag is true per choice, and Keep is the choice with none.
  for (const Case& c : {Case{EndOfDay::nextDay, "Next day", false, false, true},
                        Case{EndOfDay::keep, "Keep", false, false, false},
                        Case{EndOfDay::backlog, "Backlog", false, true, false},
                        Case{EndOfDay::discard, "Discard", true, false, false}}) {
    QToolButton* segment = field.segment(c.choice);
    EXPECT_EQ(segment->text(), QString::fromUtf8(c.label));
    QTest::mouseClick(segment, Qt::LeftButton);
    EXPECT_EQ(field.selected(), c.choice);
    // Taking the report out leaves nothing stale for the next pass. The list must not be empty
    // here, so each click has to report at least once.
    const QList<QVariant> args = spy.takeLast();
    EXPECT_EQ(args.at(0).toBool(), c.isDisposable) << c.label;
    EXPECT_EQ(args.at(1).toBool(), c.toBacklog) << c.label;
    EXPECT_EQ(args.at(2).toBool(), c.toNextDay) << c.label;
  }
}

TEST(QueuedSubtasksField, AddsTrimmedNamesRemovesAndEditsInPlace) {
  QStringList held{QStringLiteral("Buy paint")};
  QueuedSubtasksField field(held);
  // The handlers act as the list's owner: the field asks, the owner changes `held` and gives the
  // whole list back through setSubtasks. The edit handler below differs on purpose of that loop,
  // as it stores the text without rebuilding the rows, and typing can go on in the same line edit.
  QObject::connect(&field, &QueuedSubtasksField::addRequested, [&](const QString& name) {
    held << name;
    field.setSubtasks(held);
  });
  QObject::connect(&field, &QueuedSubtasksField::removeRequested, [&](int index) {
    held.removeAt(index);
    field.setSubtasks(held);
  });
  QObject::connect(&field, &QueuedSubtasksField::subtaskEdited,
                   [&](int index, const QString& text) { held[index] = text; });

  // A name of nothing but spaces is empty once trimmed, so Return must not ask for a subtask.
  QTest::keyClicks(field.newSubtaskLine(), QStringLiteral("   "));
  QTest::keyClick(field.newSubtaskLine(), Qt::Key_Return);
  EXPECT_EQ(held.size(), 1);

  // Starts the next entry from an empty line, whatever the refused one left behind.
  field.newSubtaskLine()->clear();
  QTest::keyClicks(field.newSubtaskLine(), QStringLiteral("  Sand the door "));
  QTest::keyClick(field.newSubtaskLine(), Qt::Key_Return);
  EXPECT_EQ(held, (QStringList{"Buy paint", "Sand the door"}));
  EXPECT_EQ(field.newSubtaskLine()->text(), QString());
  EXPECT_EQ(field.rowCount(), 2);

  QTest::keyClicks(field.newSubtaskLine(), QStringLiteral("Paint"));
  // The tick inside the line edit is a second way to add, next to Return. It is looked up by
  // object name because the field has no accessor for it here.
  auto* tick = field.newSubtaskLine()->findChild<QAction*>(QStringLiteral("addSubtaskAction"));
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick->toolTip(), QStringLiteral("Add subtask"));
  tick->trigger();
  EXPECT_EQ(held.size(), 3);

  // The keys land behind the existing text, and the edits reach `held` by way of row index 0.
  QTest::keyClicks(field.rowEdit(0), QStringLiteral(" white"));
  EXPECT_EQ(held[0], QStringLiteral("Buy paint white"));

  field.show();
  snapshot(&field, QStringLiteral("queued_subtasks"));
  QToolButton* removeSecond = nullptr;
  // The remove buttons share one tooltip, so the row is told by its parent: the button wanted sits
  // in the same parent widget as the second row's line edit.
  for (QToolButton* button : field.findChildren<QToolButton*>()) {
    if (button->toolTip() == QStringLiteral("Remove subtask") &&
        button->parentWidget() == field.rowEdit(1)->parentWidget()) {
      removeSecond = button;
    }
  }
  ASSERT_NE(removeSecond, nullptr);
  // Index 1 is "Sand the door"; "Paint" moves up into its place.
  QTest::mouseClick(removeSecond, Qt::LeftButton);
  EXPECT_EQ(held, (QStringList{"Buy paint white", "Paint"}));
}

TEST(DescriptionLocationFields, PutsTheMiddleViewsBetween) {
  // Created without a parent. The returned widget takes them in, so the unique_ptr around it frees
  // them too and the test must not delete them.
  auto* description = new QPlainTextEdit;
  auto* location = new QLineEdit;
  auto* estimate = new QLabel(QStringLiteral("estimate row"));
  std::unique_ptr<QWidget> fields(descriptionLocationFields(description, location, {estimate}));
  // The positions below are only meaningful after the layout has run, hence the size, the show and
  // the round of events before any is read.
  fields->resize(360, fields->sizeHint().height());
  fields->show();
  QCoreApplication::processEvents();
  // Maps to the common ancestor, since y() alone is relative to each view's own parent. mapTo
  // needs `fields` to be an ancestor of `w`.
  const auto top = [&](QWidget* w) { return w->mapTo(fields.get(), QPoint()).y(); };
  EXPECT_LT(top(description), top(estimate));
  EXPECT_LT(top(estimate), top(location));
  snapshot(fields.get(), QStringLiteral("description_location"));

  // Without middle views the last argument can be left out. The location's window being the
  // returned widget shows that it was taken in.
  auto* plainLocation = new QLineEdit;
  std::unique_ptr<QWidget> plain(descriptionLocationFields(new QPlainTextEdit, plainLocation));
  EXPECT_EQ(plainLocation->window(), plain.get());
}

TEST(DueDateButtons, ShowTimeAndClearOnlyWithADate) {
  TestWindow window;
  int clears = 0, dates = 0, times = 0;
  auto onClear = [&] { ++clears; };
  auto onDate = [&] { ++dates; };
  auto onTime = [&] { ++times; };

  // Without a date there is nothing to clear and no time to set, so the list holds just the date
  // button.
  std::vector<QWidget*> none =
      dueDateButtons(&window, std::nullopt, std::nullopt, onClear, onDate, onTime);
  ASSERT_EQ(none.size(), 1u);
  auto* noDate = qobject_cast<QPushButton*>(none[0]);
  EXPECT_EQ(noDate->text(), QStringLiteral("No due date"));
  QTest::mouseClick(noDate, Qt::LeftButton);
  EXPECT_EQ(dates, 1);
  // Nothing has put this button into a layout, so the test removes it before asking for the next
  // set.
  delete noDate;

  // Fixes the language of the texts, which would otherwise follow the machine the test runs on.
  window.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  std::vector<QWidget*> dated =
      dueDateButtons(&window, DateTime::local(2026, 3, 7), std::nullopt, onClear, onDate, onTime);
  ASSERT_EQ(dated.size(), 3u);
  EXPECT_EQ(qobject_cast<QPushButton*>(dated[0])->text(), QStringLiteral("Sat, Mar 7"));
  const QString time = qobject_cast<QPushButton*>(dated[1])->text();
  // A date without a time shows as 23:59. The expected text comes from the same locale call
  // because the space before PM may vary; the check for 11:59 further down pins the digits.
  EXPECT_EQ(time, window.locale().toString(QTime(23, 59), QLocale::ShortFormat));
  QWidget cLocale;
  cLocale.setLocale(QLocale::c());
  // 540 minutes after midnight are 9 * 60, shown as 09:00 in the C locale. The handlers may stay
  // empty as these buttons are not clicked.
  std::vector<QWidget*> plain =
      dueDateButtons(&cLocale, DateTime::local(2026, 3, 7), 540, {}, {}, {});
  EXPECT_EQ(qobject_cast<QPushButton*>(plain[1])->text(), QStringLiteral("09:00"));
  qDeleteAll(plain);
  EXPECT_TRUE(time.startsWith(QStringLiteral("11:59"))) << time.toStdString();
  EXPECT_EQ(dated[2]->toolTip(), QStringLiteral("Clear due date"));
  // The order is date, time, clear, and each click must reach its own handler.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(dated[1]), Qt::LeftButton);
  QTest::mouseClick(qobject_cast<QAbstractButton*>(dated[2]), Qt::LeftButton);
  EXPECT_EQ(times, 1);
  EXPECT_EQ(clears, 1);

  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  // Adding a view to the layout of `row` also makes it a child of `row`, which then deletes it.
  for (QWidget* view : dated) layout->addWidget(view);
  row.show();
  snapshot(&row, QStringLiteral("due_date_buttons"));
}
