// The Reflect screen: reached from the rail, its one day moved by the
// journal's arrows, the mobile tab's switch, and pictures of the journal.
#include "pages/reflection/reflection_page.h"

#include <QAbstractButton>
#include <QDialog>

#include "pages/reflection/analytics_panel.h"
#include "pages/reflection/journal_harness.h"
#include "pages/reflection/mobile_reflect_page.h"
#include "util/format.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

class ReflectionPageTest : public JournalHarness {};

// Goes the user's way through the shell and its rail instead of calling show(), and then hands the
// page it finds to the harness so that the usual helpers work.
TEST_F(ReflectionPageTest, TheRailsReflectOpensTodaysJournalAndTheLeftArrowYesterday) {
  const auto standup = event(QStringLiteral("Standup"), 10, 9, QStringLiteral("Talked"));
  auto* shell = qobject_cast<RootShell*>(root->showScreen(ScreenKind::shell));
  ASSERT_TRUE(shell);
  root->show();
  root->paintNow();
  // If no button had this text nothing would be clicked, and the cast to ReflectionPage below
  // would be what fails.
  for (QAbstractButton* b : shell->homeShell()->destinations())
    if (b->text() == QStringLiteral("Reflect")) QTest::mouseClick(b, Qt::LeftButton);
  settle();
  page = qobject_cast<ReflectionPage*>(shell->homeShell()->surfacePage());
  ASSERT_TRUE(page);
  EXPECT_EQ(title(), QStringLiteral("Tuesday, March 10, 2026"));
  EXPECT_TRUE(texts().contains(QStringLiteral("Standup · 9:00 AM")));
  EXPECT_EQ(page->panels().analytics()->day(), CalendarDay(2026, 3, 10));

  clickNamed(QStringLiteral("journalPrevDay"));
  EXPECT_EQ(title(), QStringLiteral("Monday, March 9, 2026"));
  EXPECT_EQ(page->panels().analytics()->day(), CalendarDay(2026, 3, 9));
  // The host's day is the local midnight of the date, not noon, the time at which the test's clock
  // stands.
  EXPECT_EQ(page->panels().day(), DateTime::local(2026, 3, 9));

  // The right half: the week's charts, with the Standup's time in them.
  AnalyticsPanel* analytics = page->panels().analytics();
  // The journal is on Monday the 9th by now. The week beginning there still holds the Standup of
  // the 10th.
  QAbstractButton* week = nullptr;
  for (auto* b : analytics->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("Week")) week = b;
  ASSERT_TRUE(week);
  QTest::mouseClick(week, Qt::LeftButton);
  settle();
  EXPECT_EQ(analytics->findChild<QAbstractButton*>(QStringLiteral("rangeLabel"))->text(),
            QStringLiteral("Week of Mar 9"));
  auto* modes = analytics->findChild<DonutChart*>(QStringLiteral("modeDonut"));
  ASSERT_TRUE(modes);
  EXPECT_TRUE(modes->isVisible());
  // The expected length is read from the store, so the test does not depend on the default
  // duration. Standup is the only event of the week, so the total in the ring's centre must equal
  // its length.
  const auto stored = app.eventStore().anyById(standup->id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(modes->centreText(),
            fmtDurationShort(std::chrono::minutes(stored->durationMinutes)));
}

// In Berlin, March 30, 2025 has 23 hours and October 26 has 25. Adding 24 hours to midnight would
// give 1 AM on March 31, and 11 PM on the same October 26. Taking 24 hours from midnight on March
// 31 would even land on the 29th. The arrows must therefore step by date.
TEST_F(ReflectionPageTest, TheArrowsStepOneDateAcrossTheDaylightSavingChanges) {
  show();
  const struct {
    CalendarDay from;
    const char* arrow;
    CalendarDay to;
  } cases[] = {
      {{2025, 3, 30}, "journalNextDay", {2025, 3, 31}},  // a 23-hour day
      {{2025, 3, 31}, "journalPrevDay", {2025, 3, 30}},
      {{2025, 3, 29}, "journalNextDay", {2025, 3, 30}},
      {{2025, 10, 26}, "journalNextDay", {2025, 10, 27}},  // a 25-hour day
      {{2025, 10, 27}, "journalPrevDay", {2025, 10, 26}},
      {{2025, 10, 26}, "journalPrevDay", {2025, 10, 25}},
  };
  for (const auto& c : cases) {
    // The day is set afresh for each case, so a wrong step in one does not carry over into the
    // next.
    page->panels().setDay(c.from.toLocalMidnight());
    settle();
    clickNamed(QString::fromLatin1(c.arrow));
    // Comparing with local midnight catches a drift of one hour as well as a wrong date.
    EXPECT_EQ(page->panels().day(), c.to.toLocalMidnight()) << c.from.day() << " " << c.arrow;
    EXPECT_EQ(journal()->day(), c.to.toLocalMidnight());
  }
}

// The picker must open without blocking: if the click waited for the dialog to close, the lines
// that look for it and dismiss it would never be reached.
TEST_F(ReflectionPageTest, TheDayTitleOpensThePickerAndDismissingItKeepsTheDay) {
  show();
  clickNamed(QStringLiteral("journalDayTitle"));
  QDialog* picker = nullptr;
  // The dialog is a window of its own, so it is looked for among the application's top level
  // widgets and not inside the journal. Hidden dialogs are skipped.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) picker = d;
  ASSERT_TRUE(picker) << "the journal day picker";
  picker->reject();
  settle();
  EXPECT_EQ(page->panels().day(), DateTime::local(2026, 3, 10));
  EXPECT_EQ(title(), QStringLiteral("Tuesday, March 10, 2026"));
}

// Uses its own mobile page, and the harness's page pointer stays null. Helpers such as title() or
// clickNamed() cannot be used here; the panels are searched directly.
TEST_F(ReflectionPageTest, TheMobileTabSwitchesBetweenLivePanelsOfOneDay) {
  chapter(QStringLiteral("Spring"), 8, 12);
  auto* mobile = new MobileReflectPage;
  root->resize({480, 800});
  root->setScreen(mobile);
  root->show();
  settle();
  JournalPanel* panel = mobile->panels().journal();
  AnalyticsPanel* analytics = mobile->panels().analytics();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(analytics->isVisible());

  // The arrow moves to March 11 and the link then opens the contents, so the journal has both a
  // day and a view to keep while it is hidden.
  QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("journalNextDay")), Qt::LeftButton);
  QTest::mouseClick(panel->findChild<QWidget*>(QStringLiteral("journalLink")), Qt::LeftButton);
  settle();
  // March 11 is in Spring, yet the link leads to the contents and not straight to the chapter's
  // page.
  ASSERT_EQ(panel->view(), JournalPanel::JournalView::toc);

  auto segment = [&](const char* text) {
    for (QToolButton* b : mobile->findChildren<QToolButton*>())
      if (b->text() == QLatin1String(text)) return b;
    // The cast gives this return the same type as the one in the loop, which a lambda with a
    // deduced return type requires.
    return static_cast<QToolButton*>(nullptr);
  };
  QTest::mouseClick(segment("Analytics"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(analytics->isVisible());
  EXPECT_FALSE(panel->isVisible());
  // Analytics was hidden when the day moved, so it must have received the change without being on
  // screen.
  EXPECT_EQ(analytics->day(), CalendarDay(2026, 3, 11));
  QTest::mouseClick(segment("Journal"), Qt::LeftButton);
  settle();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->view(), JournalPanel::JournalView::toc) << "the journal kept its view";
  EXPECT_EQ(panel->day(), DateTime::local(2026, 3, 11));
  saveSnapshot(root->grab().toImage(), QStringLiteral("reflect-mobile"));
}

// Pictures of the day journal, the contents and a chapter page, with
// markdown on and off, light and dark, wide and narrow.
TEST_F(ReflectionPageTest, PaintsTheJournalInEachLookAndWidth) {
  make.canvas(QStringLiteral("c"));
  make.goal(QStringLiteral("g"), {.canvasId = QStringLiteral("c"),
                                  .name = QStringLiteral("Run a half marathon"),
                                  .description = QStringLiteral("Three runs a week.")});
  const auto spring = chapter(QStringLiteral("Spring training"), 8, 14, {QStringLiteral("g")});
  // The bold text here and the heading, ticks and italics in the run's note make the pictures with
  // markdown on differ from the plain ones.
  spring->note = QStringLiteral("Build the base: **easy** miles, sleep, and food.");
  event(QStringLiteral("Morning run"), 10, 7,
        QStringLiteral("## Felt good\n- [x] 5 km easy\n- [ ] stretch\nPace *steady*."));
  event(QStringLiteral("Team sync"), 10, 11, QStringLiteral("Talked about the launch."));
  // Has no note on purpose, so the day pictures also show an empty field.
  event(QStringLiteral("Dentist"), 10, 16);
  event(QStringLiteral("Long run"), 8, 9, QStringLiteral("12 km along the river."));
  // March 3 is before the chapter's first day, the 8th. With the setting below turned off it fills
  // the Other days part of the contents.
  event(QStringLiteral("Museum"), 3, 14, QStringLiteral("Old maps."));
  setting(settings.setJournalHideNonChapterDays(false));
  // Two themes, two widths and two markdown states make eight rounds of three pictures, 24 in all.
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    setting(settings.setThemeMode(mode));
    for (const int width : {1280, 480}) {
      for (const bool markdown : {true, false}) {
        setting(settings.setMarkdownNotesEnabled(markdown));
        // A new page for each round starts on the day view again; the round before ended on the
        // chapter page.
        show({width, 800});
        // Every varying value is part of the name, as in reflect-light-1280-md-day, so no picture
        // replaces another.
        const QString name = QStringLiteral("reflect-%1-%2-%3")
                                 .arg(mode == ThemeMode::light ? "light" : "dark")
                                 .arg(width)
                                 .arg(markdown ? "md" : "plain");
        saveSnapshot(root->grab().toImage(), name + QStringLiteral("-day"));
        clickNamed(QStringLiteral("journalLink"));
        saveSnapshot(root->grab().toImage(), name + QStringLiteral("-contents"));
        clickNamed(QStringLiteral("tocChapter-Spring training"));
        saveSnapshot(root->grab().toImage(), name + QStringLiteral("-chapter"));
        // Confirms that the clicks really led through the contents to the chapter page, as the
        // pictures themselves are not compared here.
        EXPECT_EQ(title(), QStringLiteral("Spring training"));
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
