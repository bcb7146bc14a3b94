/*
 * Tests the Pomodoro box by clicking its buttons and reading its labels, which are looked up by
 * object name. Time is stepped by calling tick directly, so a whole period runs out without
 * waiting; one test goes through the named ticker instead. The fixture builds a fresh box for each
 * test, so each starts from 25 minutes of focus, 5 of break and a count of zero.
 */
#include "pages/active/do_now_widgets.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/agenda_harness.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// A Pomodoro box on a screen of the production root, driven by clicks.
class PomodoroTest : public AgendaHarness {
 protected:
  PomodoroTest() {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(28, 28, 28, 28);
    pomodoro = new PomodoroWidget;
    column->addWidget(pomodoro);
    column->addStretch();
    root->setScreen(screen);
    root->show();
    root->paintNow();
  }

  template <typename T>
  T* part(const char* name) const {
    // A lookup that fails names the missing part in the message. EXPECT is used because ASSERT
    // can't return from a function with a result.
    T* found = pomodoro->findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(found) << name;
    return found;
  }
  QString text(const char* label) const { return part<QLabel>(label)->text(); }
  QString period() const { return text("pomodoroPeriod"); }
  QString count() const { return text("pomodoroCount"); }
  QString clock() const { return PomodoroWidget::fmt(pomodoro->remainingSeconds()); }
  void click(const char* button) { QTest::mouseClick(part<QAbstractButton>(button), Qt::LeftButton); }
  void clickTimes(const char* button, int times) {
    for (int i = 0; i < times; ++i) click(button);
  }
  // Each call stands for one second, whether or not the ticker is running.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) pomodoro->tick();
  }

  PomodoroWidget* pomodoro = nullptr;
};

TEST(PomodoroFormat, PadsMinutesAndSecondsToTwoDigits) {
  // Minutes don't roll over into hours: 180 * 60 seconds reads "180:00", the longest length the
  // steppers allow. 25 * 60 - 1 is 1499 seconds, or 24 minutes and 59 seconds.
  const std::pair<int, const char*> cases[] = {
      {0, "00:00"}, {5, "00:05"}, {59, "00:59"}, {60, "01:00"}, {25 * 60, "25:00"},
      {25 * 60 - 1, "24:59"}, {180 * 60, "180:00"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(PomodoroWidget::fmt(seconds), QString::fromLatin1(text)) << seconds;
}

TEST_F(PomodoroTest, ANewTimerIsAnIdleFocusPeriodOf25Minutes) {
  EXPECT_EQ(period(), QStringLiteral("FOCUS"));
  EXPECT_EQ(clock(), QStringLiteral("25:00"));
  EXPECT_EQ(count(), QStringLiteral("0 focus sessions done"));
  EXPECT_EQ(part<QPushButton>("pomodoroToggle")->text(), QStringLiteral("Start"));
  EXPECT_EQ(text("focusMinutes"), QStringLiteral("25"));
  EXPECT_EQ(text("breakMinutes"), QStringLiteral("5"));
  EXPECT_FALSE(pomodoro->tickerActive());
  EXPECT_EQ(PomodoroWidget::kTickInterval, std::chrono::milliseconds(1000));
}

TEST_F(PomodoroTest, StartPausesAndResumesKeepingTheTimeLeft) {
  click("pomodoroToggle");
  EXPECT_TRUE(pomodoro->running());
  EXPECT_TRUE(pomodoro->tickerActive());
  EXPECT_EQ(part<QPushButton>("pomodoroToggle")->text(), QStringLiteral("Pause"));
  ticks(3);
  EXPECT_EQ(clock(), QStringLiteral("24:57"));

  click("pomodoroToggle");
  EXPECT_FALSE(pomodoro->tickerActive());
  EXPECT_EQ(part<QPushButton>("pomodoroToggle")->text(), QStringLiteral("Start"));
  EXPECT_EQ(clock(), QStringLiteral("24:57"));

  click("pomodoroToggle");
  EXPECT_TRUE(pomodoro->tickerActive());
  EXPECT_EQ(clock(), QStringLiteral("24:57"));
}

TEST_F(PomodoroTest, TheStepperButtonsStopAtOneAnd180Minutes) {
  // 25 down to 1: the minus greys out there and further presses change nothing.
  clickTimes("focusMinus", 24);
  EXPECT_EQ(pomodoro->workMinutes(), 1);
  EXPECT_FALSE(part<QToolButton>("focusMinus")->isEnabled());
  EXPECT_TRUE(part<QToolButton>("focusPlus")->isEnabled());
  // An idle focus period follows its length at once, so the clock shows the new minute without a
  // reset.
  EXPECT_EQ(clock(), QStringLiteral("01:00"));
  clickTimes("focusMinus", 2);
  EXPECT_EQ(pomodoro->workMinutes(), 1);

  // The break starts at 5 minutes, so 175 presses land exactly on 180.
  clickTimes("breakPlus", 175);
  EXPECT_EQ(pomodoro->breakMinutes(), 180);
  EXPECT_FALSE(part<QToolButton>("breakPlus")->isEnabled());
  EXPECT_TRUE(part<QToolButton>("breakMinus")->isEnabled());
  EXPECT_EQ(text("breakMinutes"), QStringLiteral("180"));
  clickTimes("breakPlus", 2);
  EXPECT_EQ(pomodoro->breakMinutes(), 180);
  // A break length does not touch a focus period's time.
  EXPECT_EQ(clock(), QStringLiteral("01:00"));
}

TEST_F(PomodoroTest, AFocusLengthResetsThePausedFocusButNotTheRunningOne) {
  click("pomodoroToggle");
  ticks(10);
  // Ten ticks leave 1500 - 10 = 1490 seconds, or 24:50. The new length is stored as 26, but the
  // running clock keeps its time.
  click("focusPlus");
  EXPECT_EQ(pomodoro->workMinutes(), 26);
  EXPECT_EQ(clock(), QStringLiteral("24:50"));

  click("pomodoroToggle");
  // Now paused, the step from 26 back to 25 refills the clock to the full 25:00 and drops the ten
  // seconds already spent.
  click("focusMinus");
  EXPECT_EQ(clock(), QStringLiteral("25:00"));
}

TEST_F(PomodoroTest, PeriodsAlternateAndOnlyFocusPeriodsCount) {
  clickTimes("focusMinus", 24);  // 1 minute of focus
  clickTimes("breakMinus", 3);   // 2 minutes of break
  click("pomodoroToggle");

  // The 60th tick only brings the clock to 00:00; the period changes on the one after it. A period
  // of n seconds thus takes n + 1 ticks.
  ticks(60);
  EXPECT_EQ(clock(), QStringLiteral("00:00"));
  EXPECT_EQ(period(), QStringLiteral("FOCUS"));
  EXPECT_EQ(count(), QStringLiteral("0 focus sessions done"));
  ticks(1);
  EXPECT_EQ(period(), QStringLiteral("BREAK"));
  EXPECT_EQ(clock(), QStringLiteral("02:00"));
  EXPECT_EQ(count(), QStringLiteral("1 focus session done"));
  EXPECT_TRUE(pomodoro->tickerActive());

  // A break run out adds nothing.
  ticks(121);
  // Those 121 ticks are the 120 seconds of break and the one that switches back to focus.
  EXPECT_EQ(period(), QStringLiteral("FOCUS"));
  EXPECT_EQ(clock(), QStringLiteral("01:00"));
  EXPECT_EQ(count(), QStringLiteral("1 focus session done"));

  // The second focus minute and its switching tick, which leaves the box at the start of a
  // two-minute break.
  ticks(61);
  EXPECT_EQ(count(), QStringLiteral("2 focus sessions done"));
  // While on a break, a paused break takes a new break length; focus does not.
  click("pomodoroToggle");
  click("breakPlus");
  EXPECT_EQ(clock(), QStringLiteral("03:00"));
  click("focusPlus");
  EXPECT_EQ(clock(), QStringLiteral("03:00"));
}

TEST_F(PomodoroTest, ResetReturnsToAnIdleFocusAndKeepsTheCount) {
  clickTimes("focusMinus", 24);
  click("pomodoroToggle");
  // 61 ticks finish the focus minute and switch, and 30 more go into the break, so the reset has
  // both a period and a part-used clock to undo.
  ticks(61 + 30);
  ASSERT_EQ(period(), QStringLiteral("BREAK"));

  click("pomodoroReset");
  EXPECT_FALSE(pomodoro->running());
  EXPECT_FALSE(pomodoro->tickerActive());
  EXPECT_EQ(period(), QStringLiteral("FOCUS"));
  // Reset refills from the chosen length of one minute, not from the 25 a new box starts with.
  EXPECT_EQ(clock(), QStringLiteral("01:00"));
  EXPECT_EQ(count(), QStringLiteral("1 focus session done"));
  EXPECT_EQ(part<QPushButton>("pomodoroToggle")->text(), QStringLiteral("Start"));
}

TEST_F(PomodoroTest, TheRealTickerCountsDownOnItsOwn) {
  click("pomodoroToggle");
  // The tick comes from the timer here, so this covers the link between the ticker and the
  // countdown that the other tests step around.
  ASSERT_TRUE(fireTimer(*pomodoro, QStringLiteral("pomodoroTicker"), std::chrono::seconds(1)));
  EXPECT_EQ(clock(), QStringLiteral("24:59"));
}

TEST_F(PomodoroTest, Pictures) {
  eachPictureSetting(*root, [&](const QString& suffix) {
    root->paintNow();
    saveSnapshot(pomodoro->grab().toImage(), QStringLiteral("pomodoro_idle") + suffix);
  });
  clickTimes("focusMinus", 24);
  click("pomodoroToggle");
  // Seven seconds into the default five-minute break, so the picture shows a running clock at
  // 04:53.
  ticks(61 + 7);
  eachPictureSetting(*root, [&](const QString& suffix) {
    root->paintNow();
    saveSnapshot(pomodoro->grab().toImage(), QStringLiteral("pomodoro_break") + suffix);
  });
}

}  // namespace
}  // namespace lumenfold::test
