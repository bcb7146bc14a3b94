/*
 * Runs the phone's tasks page as the screen of a real planner root, with the clock held at noon on
 * March 10, 2026 in a fixed time zone. Tests fill the app state, show the page, and then compare
 * its two lists, the backlog and All tasks, with what the state should give. Typing into the
 * capture field and clicking the list buttons go through real input events. After a change the
 * page is allowed to settle before it is read, because its lists are rebuilt from the state.
 */
#include "pages/mobile/mobile_tasks_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/chapter.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

class MobileTasksPageTest : public ::testing::Test {
 protected:
  MobileTasksPageTest() {
    // With durations at 0, a switch of lists is finished by the time it is checked.
    animation::setDurationFactor(0);
    app.undo().enable();
  }
  // The root goes first, while the clock and time zone still stand, and leftover events are
  // handled after it. From the reset on, app refers to a dead object. The duration factor is
  // global, so it is set back for the tests that follow.
  ~MobileTasksPageTest() override {
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  MobileTasksPage* show() {
    // The page is handed to root by setScreen and not deleted here. Until show() has run, page is
    // null, so choose() and rowTexts() must come after it.
    page = new MobileTasksPage;
    root->setScreen(page);
    root->show();
    settle();
    return page;
  }
  // Handles queued work first and paints second, so that the paint already sees its results.
  void settle() {
    QApplication::processEvents();
    root->paintNow();
  }
  // Matches the exact text of a button. A text that no button bears clicks nothing, which shows
  // only in the checks that follow.
  void choose(const char* text) {
    for (QToolButton* b : page->findChildren<QToolButton*>())
      if (b->text() == QLatin1String(text)) QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  // Both days are days of March 2026, to be read against the clock's 10th: 9 to 12 is running, 2
  // to 9 has ended.
  std::shared_ptr<Chapter> chapter(const char* name, int startDay, int endDay) {
    return app.addChapter(QString::fromUtf8(name), DateTime::local(2026, 3, startDay),
                          DateTime::local(2026, 3, endDay));
  }
  // Without a day the task has no assigned date and lands in the backlog.
  std::shared_ptr<Task> task(const char* name, std::optional<int> day = std::nullopt) {
    return app.addTask(QString::fromUtf8(name),
                       day ? std::optional(DateTime::local(2026, 3, *day)) : std::nullopt);
  }
  // The All tasks rows as their headings, separators' chapter names and
  // the task names of the cards.
  QStringList rowTexts() const {
    // Keeps the order of the rows on screen. Chapter names get brackets so that a separator cannot
    // pass for a heading or a task, and rows of other kinds are skipped.
    QStringList texts;
    for (QWidget* row : page->allTaskRows()) {
      if (auto* heading = qobject_cast<QLabel*>(row)) texts << heading->text();
      else if (auto* separator = qobject_cast<ChapterSeparator*>(row))
        texts << QStringLiteral("[%1]").arg(separator->chapter()->name);
      else if (auto* card = qobject_cast<TaskCard*>(row)) texts << card->task()->name;
    }
    return texts;
  }

  // The order of these members matters: zone and clock are in force before root is built, and app
  // can be bound only once root exists.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({390, 844});
  AppState& app = root->appState();
  MobileTasksPage* page = nullptr;
};

TEST(MobileDayLabel, NamesTheNearDaysAndDatesTheRest) {
  const CalendarDay today(2026, 3, 10);
  EXPECT_EQ(mobileDayLabel(today, today), QStringLiteral("Today"));
  EXPECT_EQ(mobileDayLabel({2026, 3, 11}, today), QStringLiteral("Tomorrow"));
  EXPECT_EQ(mobileDayLabel({2026, 3, 9}, today), QStringLiteral("Yesterday"));
  // Two days ahead is already too far for a name, so the weekday and full date appear.
  EXPECT_EQ(mobileDayLabel({2026, 3, 12}, today), QStringLiteral("Thursday, Mar 12, 2026"));
}

TEST_F(MobileTasksPageTest, AllTasksOrdersUpcomingSectionsByDateThenThePastLatestFirst) {
  const auto running = chapter("Sprint", 9, 12);
  const auto ended = chapter("Old sprint", 2, 9);
  const auto later = chapter("Holiday", 11, 13);
  task("Today's task", 10);
  task("Yesterday's task", 9);
  task("Tomorrow's task", 11);
  task("Last week's task", 3);
  // These tasks get a chapter but no day, so only the chapter can decide where they appear.
  for (const auto& [name, ch] : {std::pair{"In the sprint", running}, std::pair{"Left over", ended},
                                 std::pair{"Pack", later}})
    app.setTaskChapter(task(name), ch);
  task("Loose");
  show();

  // The tasks of chapters that have not ended wait there, not in the
  // backlog; an ended chapter's task is back in it.
  QStringList backlog;
  for (const auto& t : page->backlogList()->tasks()) backlog << t->name;
  EXPECT_EQ(backlog, (QStringList{QStringLiteral("Left over"), QStringLiteral("Loose")}));

  choose("All tasks");
  EXPECT_TRUE(page->allTasks());
  // Within one date the day's own tasks precede the chapters. Sprint began on the 9th but is still
  // running, so it stands with today; Holiday starts on the 11th and follows Tomorrow. The past
  // runs backwards from the 9th to the 3rd to the 2nd, which places Old sprint by its start and
  // not by its end on the 9th. "Loose" has neither day nor chapter and is absent.
  EXPECT_EQ(rowTexts(), (QStringList{
                            QStringLiteral("Today"), QStringLiteral("Today's task"),
                            QStringLiteral("[Sprint]"), QStringLiteral("In the sprint"),
                            QStringLiteral("Tomorrow"), QStringLiteral("Tomorrow's task"),
                            QStringLiteral("[Holiday]"), QStringLiteral("Pack"),
                            QStringLiteral("Yesterday"), QStringLiteral("Yesterday's task"),
                            QStringLiteral("Tuesday, Mar 3, 2026"), QStringLiteral("Last week's task"),
                            QStringLiteral("[Old sprint]"), QStringLiteral("Left over"),
                        }));
}

TEST_F(MobileTasksPageTest, CaptureAddsToTheBacklogAndIgnoresBlanks) {
  show();
  QLineEdit* field = page->captureField();
  QTest::mouseClick(field, Qt::LeftButton);
  QTest::keyClicks(field, QStringLiteral("   "));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  EXPECT_TRUE(app.backlog().empty());
  // A rejected entry stays in the field, whereas an accepted one empties it.
  EXPECT_EQ(field->text(), QStringLiteral("   "));

  // The blanks are still there from the first attempt and would otherwise be part of the next
  // text.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("  Buy stamps "));
  QTest::keyClick(field, Qt::Key_Return);
  settle();
  ASSERT_EQ(app.backlog().size(), 1u);
  // The spaces around the typed text are trimmed, those inside it kept.
  EXPECT_EQ(app.backlog().front()->name, QStringLiteral("Buy stamps"));
  EXPECT_FALSE(app.backlog().front()->assignedDate);
  EXPECT_TRUE(field->text().isEmpty());
  // Focus stays so that the next task can be typed without another click.
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(page->backlogList()->tasks().size(), 1u);
}

TEST_F(MobileTasksPageTest, EmptyNotesAndADeletedLabelsFilterDrops) {
  show();
  // Asks the page anew on each call, because the note changes with the list and the filter. No
  // note reads as an empty string.
  const auto note = [&] { return page->emptyNote() ? page->emptyNote()->accessibleName() : QString(); };
  EXPECT_EQ(note(), QStringLiteral("Backlog is clear.\nType above to capture what's on your mind."));
  choose("All tasks");
  EXPECT_EQ(note(), QStringLiteral("Nothing planned yet.\nAssign tasks to days or chapters in the Plan tab."));
  choose("Backlog");

  const auto label = app.createTag(TagKind::Label, QStringLiteral("Errand"));
  const auto tagged = task("Post office");
  app.addLabel(tagged, label->id);
  task("Untagged");
  settle();
  page->setLabelFilter(label->id);
  settle();
  ASSERT_EQ(page->backlogList()->tasks().size(), 1u);
  choose("All tasks");
  // Both tasks are undated and outside any chapter, so this list would be empty without the filter
  // too. An active filter still changes the note from "Nothing planned yet".
  EXPECT_EQ(note(), QStringLiteral("No tasks match this filter."));
  choose("Backlog");
  EXPECT_EQ(page->backlogList()->tasks().front(), tagged);
  page->setModeFilter(QStringLiteral("no such mode"));
  settle();
  EXPECT_FALSE(page->filters().modeFilterId) << "an unknown tag's filter drops at once";

  // Deleting the label removes the filter but not the task. A filter left on the deleted label
  // would hide "Untagged"; with it dropped, both tasks are listed again.
  app.deleteTag(label);
  settle();
  EXPECT_FALSE(page->filters().labelFilterId);
  EXPECT_EQ(page->backlogList()->tasks().size(), 2u);
}

TEST_F(MobileTasksPageTest, PaintsBothListsInEachLook) {
  // The data fills both lists: the loose tasks show in the backlog, while the dated ones and the
  // running chapter give All tasks headings and a separator.
  const auto running = chapter("Sprint", 9, 12);
  task("Today's task", 10);
  task("Tomorrow's task", 11);
  app.setTaskChapter(task("In the sprint"), running);
  task("Loose");
  task("Another idea");
  show();
  for (const ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (const char* list : {"Backlog", "All tasks"}) {
      choose(list);
      // Spaces in the list's name become underscores, as in mobile_tasks_All_tasks_dark.
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("mobile_tasks_%1_%2")
                       .arg(QString::fromUtf8(list).replace(' ', '_'))
                       .arg(mode == ThemeMode::dark ? "dark" : "light"));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
