/*
 * Drives a real RecurrenceField through its combo boxes, weekday chips, count edit and date
 * picker, and compares the rules it emits with the expected ones. Each test builds an Owner, which
 * shows the field and records what arrives by the changed signal; most checks then read the last
 * recorded rule. Where the result depends on the present time, a FakeClock is set before the Owner
 * is built.
 */
#include "widgets/kit/recurrence_field.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "widgets/dialog_test_support.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// The owner of the field: keeps every rule it is handed.
struct Owner {
  explicit Owner(const Recurrence& initial, std::optional<DateTime> firstDate = std::nullopt)
      : field(initial, firstDate, &window) {
    QObject::connect(&field, &RecurrenceField::changed,
                     [this](const Recurrence& rule) { rules.push_back(rule); });
    field.show();
  }
  // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user, so
  // the helper emits it by hand after the index is set.
  void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Needs at least one emitted rule: back() on an empty vector is undefined. Opening the field
  // records nothing, so a test has to change something first.
  const Recurrence& last() const { return rules.back(); }

  // Declared before field, whose constructor takes its address; members are destroyed in reverse
  // order, so the field goes while the window still exists.
  TestWindow window;
  RecurrenceField field;
  std::vector<Recurrence> rules;
};

QStringList entries(QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

}  // namespace

TEST(RecurrenceField, OpensWithTheRulesEndMode) {
  struct Case {
    Recurrence rule;
    RecurrenceField::EndMode mode;
    QString count;
  };
  // A rule without a count still shows "10" in the count edit. That is a mere suggestion: rule()
  // must return the initial rule unchanged, without a count of 10.
  const Case cases[] = {
      {Recurrence(RecurrenceFreq::daily), RecurrenceField::EndMode::never, "10"},
      {Recurrence(RecurrenceFreq::weekly, {}, std::nullopt, 5), RecurrenceField::EndMode::after,
       "5"},
      {Recurrence(RecurrenceFreq::monthly, {}, DateTime::local(2026, 9, 1)),
       RecurrenceField::EndMode::onDate, "10"},
  };
  for (const Case& c : cases) {
    Owner owner(c.rule);
    // The enum value doubles as the row in the box, so the order of EndMode and the order of the
    // entries checked below must stay the same.
    EXPECT_EQ(owner.field.endModeBox()->currentIndex(), static_cast<int>(c.mode));
    EXPECT_EQ(owner.field.countEdit()->text(), c.count);
    EXPECT_EQ(owner.field.rule(), c.rule);
  }
  Owner owner{Recurrence()};
  EXPECT_EQ(entries(owner.field.frequencyBox()),
            (QStringList{"Does not repeat", "Daily", "Weekly", "Monthly", "Custom days"}));
  EXPECT_EQ(entries(owner.field.endModeBox()), (QStringList{"Never", "On date", "After"}));
  EXPECT_FALSE(owner.field.endsRowShown());
}

// The end is left out of the rule while no weekday is chosen, but the field remembers it: a count
// of 4 vanishes on the switch to custom and returns once days 1 and 3 are picked.
TEST(RecurrenceField, CustomWithoutDaysDoesNotRepeat) {
  Owner owner(Recurrence(RecurrenceFreq::daily, {}, std::nullopt, 4));
  owner.choose(owner.field.frequencyBox(), static_cast<int>(RecurrenceFreq::custom));
  EXPECT_FALSE(owner.field.endsRowShown());
  EXPECT_EQ(owner.last(), Recurrence(RecurrenceFreq::custom));
  EXPECT_FALSE(owner.last().until().has_value());
  EXPECT_FALSE(owner.last().count().has_value());

  QTest::mouseClick(owner.field.weekdayChip(1), Qt::LeftButton);
  QTest::mouseClick(owner.field.weekdayChip(3), Qt::LeftButton);
  EXPECT_TRUE(owner.field.endsRowShown());
  EXPECT_EQ(owner.last(), Recurrence(RecurrenceFreq::custom, {1, 3}, std::nullopt, 4));
  snapshot(&owner.field, QStringLiteral("recurrence_custom"));

  // Back to no repetition: the chosen days go along, the end does not.
  owner.choose(owner.field.frequencyBox(), static_cast<int>(RecurrenceFreq::none));
  EXPECT_EQ(owner.last(), Recurrence(RecurrenceFreq::none, {1, 3}));
  EXPECT_FALSE(owner.field.weekdayChip(1)->isVisible());
}

TEST(RecurrenceField, CountIsClampedAndKeptOnGarbage) {
  Owner owner(Recurrence(RecurrenceFreq::daily));
  owner.choose(owner.field.endModeBox(), static_cast<int>(RecurrenceField::EndMode::after));
  EXPECT_EQ(owner.last().count(), 10);
  snapshot(&owner.field, QStringLiteral("recurrence_after"));
  QLineEdit* count = owner.field.countEdit();
  struct Case {
    const char* typed;
    int emitted;
  };
  // The rule's count stays within 1 to 200. The rows build on each other: the empty one expects 7
  // because that was the last valid count before it.
  for (const Case& c : {Case{"0", 1}, Case{"250", 200}, Case{"7", 7}, Case{"", 7}}) {
    count->selectAll();
    // Typing an empty string sends no keys, so the Backspace is what empties the edit for the last
    // row.
    QTest::keyClick(count, Qt::Key_Backspace);
    QTest::keyClicks(count, QString::fromUtf8(c.typed));
    EXPECT_EQ(owner.last().count(), c.emitted) << c.typed;
  }
  count->selectAll();
  QTest::keyClicks(count, QStringLiteral("500"));
  // Clamping touches the rule and not the text, so the edit keeps what was typed, 500, while the
  // rule says 200.
  EXPECT_EQ(count->text(), QStringLiteral("500"));
  EXPECT_EQ(owner.last().count(), 200);
}

TEST(RecurrenceField, OnDateWithoutAnEndSetsOneAMonthAhead) {
  FakeClock clock(DateTime::local(2026, 3, 20, 14, 5));
  Owner owner(Recurrence(RecurrenceFreq::weekly));
  owner.choose(owner.field.endModeBox(), static_cast<int>(RecurrenceField::EndMode::onDate));
  ASSERT_TRUE(owner.last().until().has_value());
  // The month is 30 days: 20 March plus 30 days is 19 April, where a calendar month would give the
  // 20th. The time of day, 14:05, is kept.
  EXPECT_EQ(*owner.last().until(), DateTime::local(2026, 4, 19, 14, 5));
  EXPECT_EQ(owner.field.untilButton()->text(), QStringLiteral("Sun, Apr 19"));
  EXPECT_FALSE(owner.last().count().has_value());
  snapshot(&owner.field, QStringLiteral("recurrence_on_date"));
}

TEST(RecurrenceField, EndDatePickerStartsNoEarlierThanTheRecordAndStoresMidnight) {
  FakeClock clock(DateTime::local(2026, 3, 20, 14, 5));
  Owner owner(Recurrence(RecurrenceFreq::daily, {}, DateTime::local(2026, 5, 2, 9)),
              DateTime::local(2026, 4, 1, 8));
  EXPECT_EQ(owner.field.untilButton()->text(), QStringLiteral("Sat, May 2"));
  QTest::mouseClick(owner.field.untilButton(), Qt::LeftButton);
  QDialog* picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  auto* calendar = picker->findChild<QCalendarWidget*>();
  // The first date's 8:00 plays no part in the limit; the calendar works in whole days.
  EXPECT_EQ(calendar->minimumDate(), QDate(2026, 4, 1));
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 5, 2));
  calendar->setSelectedDate(QDate(2026, 6, 30));
  QTest::mouseClick(buttonReading(picker, "OK"), Qt::LeftButton);
  // The picker's answer may arrive after the click has returned, so wait for a rule before last()
  // is read. The old end was at 9:00; the new one is at midnight.
  ASSERT_TRUE(waitUntil([&] { return !owner.rules.empty(); }));
  EXPECT_EQ(owner.last().until(), DateTime::local(2026, 6, 30));
  EXPECT_EQ(owner.field.untilButton()->text(), QStringLiteral("Tue, Jun 30"));
}

TEST(RecurrenceField, WithoutFirstDateThePickerStartsIn2020) {
  Owner owner(Recurrence(RecurrenceFreq::daily, {}, DateTime::local(2021, 5, 2)));
  QTest::mouseClick(owner.field.untilButton(), Qt::LeftButton);
  QDialog* picker = shownDialog();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->findChild<QCalendarWidget*>()->minimumDate(), QDate(2020, 1, 1));
  QTest::keyClick(picker, Qt::Key_Escape);
  // Lets a late answer from the closed picker arrive, so that the check for no rules cannot pass
  // merely by looking too early.
  QCoreApplication::processEvents();
  EXPECT_TRUE(owner.rules.empty());
}
