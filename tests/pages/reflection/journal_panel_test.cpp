// The journal half of the Reflect screen driven by clicks: the day journal,
// the contents and chapter pages.
#include "pages/reflection/journal_panel.h"

#include "pages/reflection/analytics_panel.h"
#include "pages/reflection/journal_harness.h"

namespace lumenfold::test {
namespace {

using View = JournalPanel::JournalView;

class JournalPanelTest : public JournalHarness {};

// Four records meet on March 10: a written event, an empty one, one on a disabled calendar and a
// chapter running from the 8th to the 12th. The test then walks forward to a day that has none of
// them.
TEST_F(JournalPanelTest, TheDayJournalListsTheDaysNotesAndChaptersButNotDisabledCalendars) {
  chapter(QStringLiteral("Spring"), 8, 12);
  event(QStringLiteral("Standup"), 10, 9, QStringLiteral("Talked"));
  event(QStringLiteral("Lunch"), 10, 13);
  event(QStringLiteral("Hidden"), 10, 15, QStringLiteral("secret"), disabledCalendar()->id);
  show();

  EXPECT_EQ(title(), QStringLiteral("Tuesday, March 10, 2026"));
  EXPECT_EQ(link(), QStringLiteral("Spring")) << "the chapter that holds the day";
  QStringList shownTexts = texts();
  EXPECT_TRUE(shownTexts.contains(QStringLiteral("Standup · 9:00 AM")));
  EXPECT_TRUE(shownTexts.contains(QStringLiteral("Lunch · 1:00 PM"))) << "empty notes show";
  EXPECT_TRUE(shownTexts.contains(QStringLiteral("Chapter · Spring")));
  // The texts are joined so that the name is found even as part of a longer heading such as one
  // with a time behind it.
  EXPECT_FALSE(shownTexts.join(u' ').contains(QStringLiteral("Hidden")));
  EXPECT_FALSE(shownTexts.contains(QStringLiteral("No notes for this day.")));

  // The open page has to follow the setting by itself; show() is not called again.
  setting(settings.setJournalShowEmpty(false));
  shownTexts = texts();
  EXPECT_TRUE(shownTexts.contains(QStringLiteral("Standup · 9:00 AM")));
  EXPECT_FALSE(shownTexts.contains(QStringLiteral("Lunch · 1:00 PM")));

  // A day with a chapter and no events shows the chapter's section.
  clickNamed(QStringLiteral("journalNextDay"));
  EXPECT_EQ(title(), QStringLiteral("Wednesday, March 11, 2026"));
  EXPECT_TRUE(texts().contains(QStringLiteral("Chapter · Spring")));
  EXPECT_FALSE(texts().contains(QStringLiteral("No notes for this day.")));

  // Past the chapter, with only an unwritten event: nothing to show.
  event(QStringLiteral("Quiet"), 13, 9);
  // Two steps from the 11th lead to the 13th, the first day after Spring ends on the 12th. Empty
  // notes are still switched off, so Quiet does not count as something to show.
  for (int i = 0; i < 2; ++i) clickNamed(QStringLiteral("journalNextDay"));
  EXPECT_EQ(title(), QStringLiteral("Friday, March 13, 2026"));
  // With no chapter holding the day, the link falls back to the contents' own name.
  EXPECT_EQ(link(), QStringLiteral("Contents"));
  EXPECT_TRUE(texts().contains(QStringLiteral("No notes for this day.")));
  EXPECT_EQ(CalendarDay::of(page->panels().day()), CalendarDay(2026, 3, 13));
  EXPECT_EQ(page->panels().analytics()->day(), CalendarDay(2026, 3, 13)) << "both halves move";
}

// Walks the journal's three views in a circle: day, contents, day again, contents, chapter page
// and back to a day. Each step starts from the view the last one left, so the order of the blocks
// matters.
TEST_F(JournalPanelTest, TheContentsListChaptersDaysAndGoalsAndOpenWhatIsClicked) {
  make.canvas(QStringLiteral("c"));
  make.goal(QStringLiteral("g1"),
            {.canvasId = QStringLiteral("c"), .name = QStringLiteral("Ship")});
  make.goal(QStringLiteral("g2"),
            {.canvasId = QStringLiteral("c"), .name = QStringLiteral("Learn")});
  // This goal only points at g2. Spring lists both, so Learn is reached twice and must appear
  // once, under the target's name. Spring also lists "gone", an id no goal here has, which must
  // not upset the list.
  make.goal(QStringLiteral("link"), {.canvasId = QStringLiteral("c"),
                                     .name = QStringLiteral("Learn link"),
                                     .linkTargetId = QStringLiteral("g2")});
  chapter(
      QStringLiteral("Spring"), 2, 8,
      {QStringLiteral("g1"), QStringLiteral("link"), QStringLiteral("g2"), QStringLiteral("gone")});
  // Trip lies inside Spring, so March 4 belongs to two chapters; the last check of the test
  // depends on that overlap.
  chapter(QStringLiteral("Trip"), 4, 4);
  event(QStringLiteral("Walk"), 4, 9, QStringLiteral("Sunny"));
  event(QStringLiteral("Read"), 6, 20, QStringLiteral("A book"));
  event(QStringLiteral("Other"), 9, 9, QStringLiteral("Outside"));
  event(QStringLiteral("Hidden"), 7, 9, QStringLiteral("secret"), disabledCalendar()->id);
  // March 9 lies outside both chapters. The setting is turned off so that its note is listed under
  // Other days.
  setting(settings.setJournalHideNonChapterDays(false));
  show();

  clickNamed(QStringLiteral("journalLink"));
  ASSERT_EQ(journal()->view(), View::toc);
  EXPECT_EQ(title(), QStringLiteral("Chapters"));
  // In the contents the link names the day it leads back to, here still today.
  EXPECT_EQ(link(), QStringLiteral("Tue, Mar 10"));
  const QStringList shownTexts = texts();
  const QStringList expected = {QStringLiteral("Spring"),
                                QStringLiteral("Mon, Mar 2 – Sun, Mar 8"),
                                QStringLiteral("Wednesday, March 4, 2026"),
                                QStringLiteral("Friday, March 6, 2026"),
                                QStringLiteral("Ship"),
                                QStringLiteral("Learn"),
                                QStringLiteral("Trip"),
                                QStringLiteral("Wed, Mar 4"),
                                QStringLiteral("Other days"),
                                QStringLiteral("Monday, March 9, 2026")};
  // Asks only that each text is there; order and further rows are left open.
  for (const QString& text : expected) EXPECT_TRUE(shownTexts.contains(text)) << text.toStdString();
  EXPECT_EQ(shownTexts.count(QStringLiteral("Learn")), 1) << "a goal reached twice shows once";
  EXPECT_FALSE(shownTexts.contains(QStringLiteral("Learn link")));
  // March 7 is within Spring, but its one event sits on the disabled calendar, so the day gets no
  // row.
  EXPECT_FALSE(shownTexts.contains(QStringLiteral("Saturday, March 7, 2026")))
      << "a disabled calendar's note day";

  // A day row moves the host to that day and shows its journal.
  for (QWidget* row : journal()->findChildren<QWidget*>(QStringLiteral("tocDay"))) {
    // All day rows share one object name, so the right one is told by its first label. The null
    // check comes first because a row without a label has no text to read.
    if (!row->findChild<QLabel*>() ||
        row->findChild<QLabel*>()->text() != QStringLiteral("Friday, March 6, 2026"))
      continue;
    click(row);
    // Opening the day replaces the contents, so the remaining row pointers may be dead by now.
    break;
  }
  EXPECT_EQ(journal()->view(), View::diary);
  EXPECT_EQ(title(), QStringLiteral("Friday, March 6, 2026"));
  EXPECT_EQ(page->panels().analytics()->day(), CalendarDay(2026, 3, 6));

  // The back link keeps the day.
  clickNamed(QStringLiteral("journalLink"));
  // The first click opened the contents and this one returns, without a day row being chosen in
  // between.
  clickNamed(QStringLiteral("journalLink"));
  EXPECT_EQ(journal()->view(), View::diary);
  EXPECT_EQ(title(), QStringLiteral("Friday, March 6, 2026"));

  // A chapter block opens its page: dated events, then the goals.
  clickNamed(QStringLiteral("journalLink"));
  clickNamed(QStringLiteral("tocChapter-Spring"));
  ASSERT_EQ(journal()->view(), View::chapter);
  EXPECT_EQ(title(), QStringLiteral("Spring"));
  EXPECT_EQ(link(), QStringLiteral("Contents"));
  const QStringList pageTexts = texts();
  // indexOf() gives -1 for a missing text, so an absent event fails the order checks below as
  // well.
  const qsizetype walk = pageTexts.indexOf(QStringLiteral("Walk · 9:00 AM"));
  const qsizetype read = pageTexts.indexOf(QStringLiteral("Read · 8:00 PM"));
  EXPECT_LT(pageTexts.indexOf(QStringLiteral("Wednesday, March 4, 2026")), walk);
  EXPECT_LT(walk, pageTexts.indexOf(QStringLiteral("Friday, March 6, 2026")));
  EXPECT_LT(pageTexts.indexOf(QStringLiteral("Friday, March 6, 2026")), read);
  EXPECT_FALSE(pageTexts.contains(QStringLiteral("Thursday, March 5, 2026"))) << "no events";
  EXPECT_FALSE(pageTexts.join(u' ').contains(QStringLiteral("Hidden")));
  // The chapter page has to merge the link and its target on its own account, as the contents did.
  EXPECT_EQ(pageTexts.count(QStringLiteral("Goal · Learn")), 1);
  EXPECT_TRUE(pageTexts.contains(QStringLiteral("Goal · Ship")));

  // A date header opens that day.
  for (QWidget* header : journal()->findChildren<QWidget*>(QStringLiteral("chapterDate"))) {
    if (header->findChild<QLabel*>()->text() != QStringLiteral("Wednesday, March 4, 2026"))
      continue;
    click(header);
    break;
  }
  EXPECT_EQ(journal()->view(), View::diary);
  EXPECT_EQ(title(), QStringLiteral("Wednesday, March 4, 2026"));
  // March 4 is in Spring, from the 2nd, and in Trip, from the 4th; the earlier start wins.
  EXPECT_EQ(link(), QStringLiteral("Spring")) << "the earliest chapter holding the day";
}

// The goals follow the events on a chapter page, so a long chapter puts its goal far below the
// visible part. Opening the page through the goal's row must jump there, and the jump must be used
// up by that one opening.
TEST_F(JournalPanelTest, AGoalRowScrollsItsChapterPageToTheGoalOnce) {
  make.canvas(QStringLiteral("c"));
  make.goal(QStringLiteral("g"), {.canvasId = QStringLiteral("c"), .name = QStringLiteral("Far")});
  chapter(QStringLiteral("Long"), 1, 9, {QStringLiteral("g")});
  // Nine days with events at 8, 9 and 10 make 27 notes of two lines, far more than a window 600
  // pixels high can hold.
  for (int day = 1; day <= 9; ++day)
    for (int hour = 8; hour < 11; ++hour)
      event(QStringLiteral("E%1-%2").arg(day).arg(hour), day, hour,
            QStringLiteral("Line one\nLine two"));
  show({1280, 600});

  clickNamed(QStringLiteral("journalLink"));
  clickNamed(QStringLiteral("tocGoal-g"));
  ASSERT_EQ(journal()->view(), View::chapter);
  // The click has settled already; this further round lets a scroll that waits for the new page's
  // layout take place.
  settle();
  auto* scroll = shown<QScrollArea>(QStringLiteral("journalScroll"));
  ASSERT_TRUE(scroll);
  QWidget* block = shown(QStringLiteral("goalBlock-g"));
  ASSERT_TRUE(block);
  // Without this check a page that fits the window would pass the next one too, as its maximum and
  // its value are both 0.
  EXPECT_GT(scrollValue(), 0);
  // The goal goes to the top edge if enough content follows it. Otherwise the bar stops at its
  // end: a block at 2000 with a maximum of 1700 gives 1700.
  EXPECT_EQ(scrollValue(), std::min(block->y(), scroll->verticalScrollBar()->maximum()));

  // Once: a rebuild keeps the place, and the chapter block opens at the top.
  scroll->verticalScrollBar()->setValue(0);
  // An unrelated chapter is added and deleted just to make the journal rebuild. If the goal were
  // still remembered as a target, the bar would leave 0 again.
  chapter(QStringLiteral("Elsewhere"), 20, 21);
  app.deleteChapter(QStringLiteral("Elsewhere"));
  settle();
  EXPECT_EQ(scrollValue(), 0);
  clickNamed(QStringLiteral("journalLink"));
  clickNamed(QStringLiteral("tocChapter-Long"));
  // The same page opened through the chapter's block has no goal to go to.
  EXPECT_EQ(scrollValue(), 0);
}

TEST_F(JournalPanelTest, AChapterDeletedWhileItsPageIsOpenKeepsItsTitle) {
  chapter(QStringLiteral("Fleeting"), 9, 9);
  event(QStringLiteral("Note"), 9, 9, QStringLiteral("kept"));
  show();
  clickNamed(QStringLiteral("journalLink"));
  EXPECT_TRUE(texts().contains(QStringLiteral("Mon, Mar 9"))) << "one day, no dash";
  clickNamed(QStringLiteral("tocChapter-Fleeting"));
  ASSERT_EQ(journal()->view(), View::chapter);

  // Chapters are deleted by id, and here the id is the same string as the name.
  app.deleteChapter(QStringLiteral("Fleeting"));
  settle();
  EXPECT_EQ(title(), QStringLiteral("Fleeting"));
  EXPECT_TRUE(texts().contains(QStringLiteral("This chapter was deleted.")));
  // The event itself still exists; only the page stops listing it, as there is no chapter left to
  // give the days.
  EXPECT_FALSE(texts().contains(QStringLiteral("Note · 9:00 AM")));

  // A new day from the host leaves the page as it is.
  page->panels().setDay(DateTime::local(2026, 3, 2));
  settle();
  EXPECT_EQ(journal()->view(), View::chapter);
  clickNamed(QStringLiteral("journalLink"));
  // The page stayed open, yet the new day was taken in: back in the contents, the link offers
  // March 2 and not March 10.
  EXPECT_EQ(link(), QStringLiteral("Mon, Mar 2"));
}

// No records are made, so the contents have neither chapters nor other days. The hint is compared
// whole and must be changed here together with the panel's text.
TEST_F(JournalPanelTest, EmptyContentsShowTheirHint) {
  show();
  clickNamed(QStringLiteral("journalLink"));
  EXPECT_TRUE(texts().contains(
      QStringLiteral("No chapters to show — drag across day numbers in the month view to create "
                     "one, or loosen the Contents settings under Settings → Reflect.")));
}

}  // namespace
}  // namespace lumenfold::test
