/*
 * Drives the month grid of the plan page with simulated mouse input and checks what it shows and
 * what it does to the app's records. The tests seed chapters, tasks or events in the harness's app
 * state, call openMonth to switch to the month, and then find week rows, cells and bands by date.
 * Results are read back from the records, the undo label, the view's live range or callbacks set
 * on the view. Expected positions rest on March 2026, which starts on a Sunday and fills five
 * Sunday-first rows.
 */
#include "widgets/month/month_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "models/chapter.h"
#include "models/task.h"
#include "pages/active/active_scheduling_view.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/events/event_edit_dialog.h"
#include "widgets/kit/chapter_invites.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/theme.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"

namespace lumenfold::test {
namespace {

// Adds date lookups and a drag helper to the harness. The base class is built first, so root
// exists when drags takes its reference.
class MonthViewTest : public AgendaHarness {
 protected:
  // Fetches the view anew on each call, since leaving the month and coming back builds another
  // one. It returns void because gtest's ASSERT macros need that in a helper.
  void openMonth() {
    openPlanMode(QStringLiteral("Month"));
    view = root->findChild<MonthView*>();
    ASSERT_TRUE(view && view->isVisible());
    drags.settle();
  }

  // A chapter that runs past a Saturday has a piece in more than one row, so the week is part of
  // the lookup. The result is null if the chapter has no band there. The week must be a valid
  // index: a -1 from weekOf must not be passed on.
  MonthBand* bandIn(int week, const std::shared_ptr<Chapter>& chapter) const {
    for (MonthBand* band : view->weeks()[week]->bands())
      if (band->chapter() == chapter) return band;
    return nullptr;
  }
  // The week row holding the day.
  int weekOf(DateTime day) const {
    // Rows count from 0 at the top, so 30 March is in row 4 of the March grid; a day outside the
    // shown grid gives -1.
    for (int w = 0; w < view->weeks().size(); ++w)
      if (view->weeks()[w]->days().contains(day)) return w;
    return -1;
  }
  // Maps the cell's middle into the grid's coordinates, because the drags name the grid as their
  // target. The day must be on the shown grid.
  QPoint centreOf(DateTime day) const {
    MonthDayCell* cell = view->cellOf(day);
    return cell->mapTo(view->grid(), cell->rect().center());
  }
  QColor titleInk() const { return view->title()->palette().color(QPalette::WindowText); }
  const Theme& theme() const { return root->theme(); }

  PointerDrags drags{*root};
  // Turns null when Qt deletes the view, so a test can ask whether a month is open.
  QPointer<MonthView> view;
};

TEST_F(MonthViewTest, PlanShowsTheMonthBesideTheBacklogAndTheHeaderMovesBetweenMonths) {
  openMonth();
  auto* backlog = root->findChild<BacklogPanel*>();
  ASSERT_TRUE(backlog && backlog->isVisible());
  EXPECT_EQ(backlog->width(), ActiveSchedulingView::kMonthBacklogWidth);
  EXPECT_EQ(backlog->x(), root->findChild<QWidget*>(QStringLiteral("monthPage"))->width() -
                              ActiveSchedulingView::kMonthBacklogWidth);

  EXPECT_EQ(view->title()->fullText(), QStringLiteral("March 2026"));
  // The ink tells the current month from the others: primary here, onSurface after the step to
  // April.
  EXPECT_EQ(titleInk(), theme().color(theme().colors.primary));
  EXPECT_FALSE(view->thisMonthButton()->isEnabled());
  EXPECT_EQ(view->previousButton()->toolTip(), QStringLiteral("Previous month"));
  EXPECT_EQ(view->nextButton()->toolTip(), QStringLiteral("Next month"));

  QTest::mouseClick(view->nextButton(), Qt::LeftButton);
  EXPECT_EQ(view->shownMonth(), DateTime::local(2026, 4, 1));
  EXPECT_EQ(view->title()->fullText(), QStringLiteral("April 2026"));
  EXPECT_EQ(titleInk(), theme().color(theme().colors.onSurface));
  EXPECT_TRUE(view->thisMonthButton()->isEnabled());
  // December turns into January of the next year.
  for (int i = 0; i < 9; ++i) QTest::mouseClick(view->nextButton(), Qt::LeftButton);
  // Nine steps on from April make month 4 + 9 = 13, which is January 2027.
  EXPECT_EQ(view->shownMonth(), DateTime::local(2027, 1, 1));
  QTest::mouseClick(view->thisMonthButton(), Qt::LeftButton);
  EXPECT_EQ(view->shownMonth(), DateTime::local(2026, 3, 1));
  EXPECT_FALSE(view->thisMonthButton()->isEnabled());
}

TEST_F(MonthViewTest, RowsShareTheGridHeight) {
  openMonth();
  // previousMonths counts backwards, so -5 goes forward from March to August. February needs 28 /
  // 7 = 4 rows; August has 6 cells before its Saturday start, and 6 + 31 = 37 cells need 6 rows.
  struct Case {
    int previousMonths;
    int rows;
  };
  // February 2026 starts on a Sunday with 28 days; August 2026 starts on a
  // Saturday with 31.
  for (const Case c : {Case{1, 4}, Case{-5, 6}}) {
    view->shiftMonths(-c.previousMonths);
    drags.settle();
    ASSERT_EQ(view->weeks().size(), c.rows);
    // Adding up the heights checks that the rows touch without gaps and end exactly at the grid's
    // bottom. A row may be a pixel off the even share, because the grid's height need not divide
    // by the number of rows.
    int top = 0;
    for (MonthWeekRow* week : view->weeks()) {
      EXPECT_EQ(week->y(), top);
      EXPECT_NEAR(week->height(), view->grid()->height() / double(c.rows), 1);
      top += week->height();
    }
    EXPECT_EQ(top, view->grid()->height());
    // Back to March, since the next case's shift counts from the shown month.
    view->showCurrentMonth();
  }
}

TEST_F(MonthViewTest, BandsSpanTheirColumnsAndSquareTheEndsThatGoOn) {
  // Ten days from Thursday the 5th: to Saturday, then on from Sunday.
  const auto long_ = app.addChapter(QStringLiteral("Long"), DateTime::local(2026, 3, 5),
                                    DateTime::local(2026, 3, 14));
  // Began in February: from the grid's first Sunday.
  const auto early = app.addChapter(QStringLiteral("Early"), DateTime::local(2026, 2, 20),
                                    DateTime::local(2026, 3, 3));
  openMonth();
  // Kept as a fraction because the row's width need not be a multiple of 7; the comparisons allow
  // a pixel for rounding.
  const double w = view->weeks()[0]->width() / 7.0;

  MonthBand* first = bandIn(0, long_);
  ASSERT_TRUE(first);
  // The 5th is a Thursday, column 4 when Sunday is 0. This piece covers columns 4 to 6 and is
  // inset by 2 pixels at both ends, hence x = 4w + 2 and a width of 3w - 4.
  EXPECT_EQ(first->startColumn(), 4);
  EXPECT_FALSE(first->openLeft());
  EXPECT_TRUE(first->openRight());
  EXPECT_NEAR(first->x(), 4 * w + 2, 1);
  EXPECT_NEAR(first->width(), 3 * w - 4, 1);
  EXPECT_EQ(first->height(), 21);
  MonthBand* second = bandIn(1, long_);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->startColumn(), 0);
  EXPECT_TRUE(second->openLeft());
  // The 14th is this row's Saturday and also the chapter's last day, so the right end is closed
  // although the band reaches the edge of the row.
  EXPECT_FALSE(second->openRight());

  MonthBand* earlier = bandIn(0, early);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(earlier->startColumn(), 0);
  EXPECT_TRUE(earlier->openLeft());
  EXPECT_EQ(earlier->y(), MonthWeekRow::kBandTop);
  // "Long" overlaps nothing of "Early" and shares its lane.
  EXPECT_EQ(first->y(), MonthWeekRow::kBandTop);
  // Early ends on the 3rd and Long starts on the 5th, so the 4th reserves no lane even though
  // bands lie on both sides of it.
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 1))->laneDepth(), 1);
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 4))->laneDepth(), 0);
}

TEST_F(MonthViewTest, FourChaptersOnADayShowThreeBandsAndReserveThreeRows) {
  for (const char* name : {"A", "B", "C", "D"})
    app.addChapter(QString::fromUtf8(name), DateTime::local(2026, 3, 17),
                   DateTime::local(2026, 3, 18));
  openMonth();
  const int week = weekOf(DateTime::local(2026, 3, 17));
  ASSERT_EQ(view->weeks()[week]->bands().size(), 3u);
  // Lanes count from 0, so the third band sits two lane heights below the top one. The fourth
  // chapter gets neither a band nor a reserved row.
  EXPECT_EQ(view->weeks()[week]->bands()[2]->y(),
            MonthWeekRow::kBandTop + 2 * MonthWeekRow::kLaneHeight);
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 17))->laneDepth(), 3);
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 19))->laneDepth(), 0);
}

// Berlin springs forward in the night to Sunday 29 March.
TEST_F(MonthViewTest, BandsCountCalendarDaysAcrossTheClockChange) {
  const auto after = app.addChapter(QStringLiteral("After"), DateTime::local(2026, 3, 30),
                                    DateTime::local(2026, 4, 1));
  openMonth();
  MonthBand* band = bandIn(weekOf(DateTime::local(2026, 3, 30)), after);
  ASSERT_TRUE(band);
  // The 29th lasts 23 hours. Elapsed time from Sunday's midnight to Monday's would be 0 whole days
  // and put the band in Sunday's column; counting dates gives column 1.
  EXPECT_EQ(band->startColumn(), 1);
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 29))->laneDepth(), 0);
  EXPECT_EQ(view->cellOf(DateTime::local(2026, 3, 30))->laneDepth(), 1);
}

TEST_F(MonthViewTest, DraggingABandMovesTheChapterSoTheGrabbedDayLandsUnderThePointer) {
  struct Case {
    const char* why;
    DateTime start;
    DateTime end;
    DateTime grabbed;
    DateTime dropped;
    DateTime newStart;
    DateTime newEnd;
  };
  // In the first case the 11th is 2 days after the start, so a drop on the 20th gives a start on
  // the 18th, and the four days to the end are kept. In the second the 30th is 3 days after the
  // start, and 12 - 3 = 9. The band grabbed there is the piece that begins on Sunday the 29th, so
  // the offset must be counted from the chapter's start and not from the piece's.
  const Case cases[] = {
      {"grabbed on its third day", DateTime::local(2026, 3, 9), DateTime::local(2026, 3, 13),
       DateTime::local(2026, 3, 11), DateTime::local(2026, 3, 20), DateTime::local(2026, 3, 18),
       DateTime::local(2026, 3, 22)},
      {"across the clock change", DateTime::local(2026, 3, 27), DateTime::local(2026, 3, 31),
       DateTime::local(2026, 3, 30), DateTime::local(2026, 3, 12), DateTime::local(2026, 3, 9),
       DateTime::local(2026, 3, 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto chapter = app.addChapter(QStringLiteral("Trip"), c.start, c.end);
    // The month is opened once, with the first chapter already stored, and serves both cases.
    if (!view) openMonth();
    drags.settle();
    MonthBand* band = bandIn(weekOf(c.grabbed), chapter);
    ASSERT_TRUE(band);
    MonthDayCell* grabbedCell = view->cellOf(c.grabbed);
    // The grab point lies in the grabbed day's column, 10 pixels below the band's top. It is
    // worked out on the cell and mapped over, since the band's own middle may fall on another day.
    const QPoint grab = band->mapFromGlobal(
        grabbedCell->mapToGlobal(QPoint(grabbedCell->width() / 2, band->y() + 10)));
    drags.over(band, view->grid(), centreOf(c.dropped), grab);
    // The chapter's name rides under the pointer.
    const QWidget* feedback = root->dragManager().feedback();
    ASSERT_TRUE(feedback && feedback->isVisible());
    EXPECT_GT(feedback->width(), 2 * 8);
    // During the drag the range holds the span the chapter would take, so it begins at the new
    // start and not at the day under the pointer.
    ASSERT_TRUE(view->range().value());
    EXPECT_EQ(view->range().value()->first, c.newStart);
    EXPECT_TRUE(view->cellOf(c.newStart)->hover() == MonthDayCell::Hover::none);
    drags.drop();
    EXPECT_FALSE(view->range().value());
    // The same chapter object is read before and after the undo, so the test relies on moves
    // changing the record in place. One undo must bring back both dates.
    EXPECT_EQ(chapter->startDate, c.newStart);
    EXPECT_EQ(chapter->endDate, c.newEnd);
    EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Move chapter"));
    app.undo().undo();
    EXPECT_EQ(chapter->startDate, c.start);
    EXPECT_EQ(chapter->endDate, c.end);
    app.deleteChapter(chapter->id);
  }
}

TEST_F(MonthViewTest, ABandDroppedOffTheGridChangesNothing) {
  const auto chapter = app.addChapter(QStringLiteral("Trip"), DateTime::local(2026, 3, 9),
                                      DateTime::local(2026, 3, 13));
  openMonth();
  MonthBand* band = bandIn(weekOf(DateTime::local(2026, 3, 9)), chapter);
  ASSERT_TRUE(band);
  // The drag reaches a day first, so that there is a range to lose when the pointer leaves the
  // grid.
  drags.over(band, view->grid(), centreOf(DateTime::local(2026, 3, 20)));
  ASSERT_TRUE(view->range().value());
  drags.moveTo(view->title(), view->title()->rect().center());
  EXPECT_FALSE(view->range().value());
  drags.drop();
  EXPECT_EQ(chapter->startDate, DateTime::local(2026, 3, 9));
}

TEST_F(MonthViewTest, ABandFilesDroppedTasksUnderItsChapterAndRefusesItsOwn) {
  const auto chapter = app.addChapter(QStringLiteral("Trip"), DateTime::local(2026, 3, 9),
                                      DateTime::local(2026, 3, 13));
  const auto loose = app.addTask(QStringLiteral("Pack the bags"));
  const auto filed = app.addTask(QStringLiteral("Book the train"));
  app.setTaskChapter(filed, chapter);
  openMonth();
  MonthBand* band = bandIn(weekOf(DateTime::local(2026, 3, 9)), chapter);
  ASSERT_TRUE(band && card(loose->id) && card(filed->id));

  // This task is already in the chapter, so the band must not offer itself: it neither takes the
  // drag nor shows a hover.
  drags.over(card(filed->id), band, band->rect().center());
  EXPECT_NE(drags.takingWidget(), band);
  EXPECT_FALSE(band->taskHovering());
  drags.drop();

  // Looked up again, so that the test does not depend on the band widget outliving the drop.
  band = bandIn(weekOf(DateTime::local(2026, 3, 9)), chapter);
  drags.over(card(loose->id), band, band->rect().center());
  EXPECT_EQ(drags.takingWidget(), band);
  EXPECT_TRUE(band->taskHovering());
  drags.drop();
  EXPECT_EQ(loose->chapterId, chapter->id);
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Add to chapter"));
}

TEST_F(MonthViewTest, BacklogTasksDroppedOnDaysArePlannedForThemInAndOutOfTheMonth) {
  const auto task = app.addTask(QStringLiteral("Water the plants"));
  openMonth();
  // The March grid's last row runs from 29 March to 4 April, so 2 April has a cell and takes a
  // task like a day of the month itself.
  for (const DateTime day : {DateTime::local(2026, 3, 19), DateTime::local(2026, 4, 2)}) {
    MonthDayCell* cell = view->cellOf(day);
    ASSERT_TRUE(cell && card(task->id));
    drags.over(card(task->id), cell, QPoint(cell->width() / 2, cell->height() - 4));
    EXPECT_EQ(drags.takingWidget(), cell);
    drags.drop();
    ASSERT_TRUE(task->assignedDate);
    EXPECT_EQ(*task->assignedDate, day);
    EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Assign task"));
    // Back to the backlog for the next day.
    app.undo().undo();
    drags.settle();
  }
}

TEST_F(MonthViewTest, DraggingOverDayNumbersAsksForANewChapterOverTheSpan) {
  openMonth();
  std::vector<std::pair<DateTime, DateTime>> asked;
  // Noting the callback's arguments lets the test count the requests as well as check their dates.
  view->setOnNewChapter([&](DateTime a, DateTime b) { asked.emplace_back(a, b); });
  MonthDayCell* from = view->cellOf(DateTime::local(2026, 3, 12));
  // The drag runs backwards, from the 12th to the 9th, yet the span must come out with the earlier
  // day first.
  MonthDayCell* to = view->cellOf(DateTime::local(2026, 3, 9));
  const QPoint number = from->dayNumberRect().center().toPoint();
  QTest::mousePress(from, Qt::LeftButton, {}, number);
  // This first move exceeds the start distance, so that the press counts as a drag and not as a
  // tap.
  QTest::mouseMove(from, number + QPoint(0, 3 * QApplication::startDragDistance()));
  // The pressed widget keeps receiving the mouse during a drag, so the target's middle is mapped
  // through the view into the starting cell's coordinates.
  QTest::mouseMove(from, from->mapFrom(view, to->mapTo(view, to->rect().center())));
  ASSERT_TRUE(view->range().value());
  EXPECT_EQ(view->range().value()->first, DateTime::local(2026, 3, 9));
  EXPECT_EQ(view->range().value()->second, DateTime::local(2026, 3, 12));
  QTest::mouseRelease(from, Qt::LeftButton, {},
                      from->mapFrom(view, to->mapTo(view, to->rect().center())));
  EXPECT_FALSE(view->range().value());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, DateTime::local(2026, 3, 9));
  EXPECT_EQ(asked[0].second, DateTime::local(2026, 3, 12));

  // A tap asks for the one day.
  QTest::mouseClick(to, Qt::LeftButton, {}, to->dayNumberRect().center().toPoint());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].first, DateTime::local(2026, 3, 9));
  EXPECT_EQ(asked[1].second, DateTime::local(2026, 3, 9));
}

TEST_F(MonthViewTest, TappingABandAsksToEditItsChapter) {
  const auto chapter = app.addChapter(QStringLiteral("Trip"), DateTime::local(2026, 3, 9),
                                      DateTime::local(2026, 3, 13));
  openMonth();
  std::vector<std::shared_ptr<Chapter>> asked;
  view->setOnEditChapter([&](const std::shared_ptr<Chapter>& c) { asked.push_back(c); });
  MonthBand* band = bandIn(weekOf(DateTime::local(2026, 3, 9)), chapter);
  QTest::mouseClick(band, Qt::LeftButton, {}, band->rect().center());
  ASSERT_EQ(asked.size(), 1u);
  // Compares the shared pointers: the callback must hand over the stored chapter, not an equal
  // copy.
  EXPECT_EQ(asked[0], chapter);
}

TEST_F(MonthViewTest, OpeningADayShowsItInTheAgenda) {
  openMonth();
  MonthDayCell* cell = view->cellOf(DateTime::local(2026, 3, 19));
  // A click near the cell's bottom opens the day, whereas one on its number asks for a new
  // chapter.
  QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(cell->width() / 2, cell->height() - 4));
  drags.settle();
  EXPECT_FALSE(root->findChild<MonthView*>());
  EXPECT_TRUE(segment(QStringLiteral("Agenda"))->isChecked());
  ScheduleView* agenda = nullptr;
  // Several schedule views may exist under the root, so the visible one is picked.
  for (ScheduleView* v : root->findChildren<ScheduleView*>())
    if (v->isVisible()) agenda = v;
  ASSERT_TRUE(agenda);
  EXPECT_EQ(agenda->config().days, QList<DateTime>{DateTime::local(2026, 3, 19)});
}

TEST_F(MonthViewTest, TappingAnEventChipOpensItsEditor) {
  const auto lunch = app.addEvent(45, QStringLiteral("Lunch with Ana"), DateTime::local(2026, 3, 12, 12));
  openMonth();
  MonthDayCell* cell = view->cellOf(DateTime::local(2026, 3, 12));
  ASSERT_EQ(cell->chipRects().size(), 1);
  // Chip rectangles are in the cell's coordinates, so the click goes to the cell at the chip's
  // middle.
  QTest::mouseClick(cell, Qt::LeftButton, {}, cell->chipRects()[0].center().toPoint());
  drags.settle();
  auto* editor = shownDialog<EventEditDialog>();
  ASSERT_TRUE(editor) << "the tap opens the event editor";
  EXPECT_EQ(editor->event(), lunch);
  EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Lunch with Ana"));
  EXPECT_TRUE(root->findChild<MonthView*>()) << "the month stays behind it";
  editor->reject();
  drags.settle();
}

// The sharing service's chapter invitations, answered from fields.
class FakeChapterInvites : public ChapterInvites {
 public:
  QList<ChapterInvite> pending;
  QStringList accepted;
  QStringList declined;

  QList<ChapterInvite> pendingChapterInvites() const override { return pending; }
  // Both answers are noted and succeed without suspending. They leave the pending list alone and
  // signal no change; the test does that itself and so decides when the banner hears of it.
  QCoro::Task<bool> acceptInvite(QString shareId) override {
    accepted.append(shareId);
    co_return true;
  }
  QCoro::Task<bool> declineInvite(QString shareId) override {
    declined.append(shareId);
    co_return true;
  }
};

TEST_F(MonthViewTest, TheInvitationBannerShowsPendingChapterInvitationsWithTheirAnswers) {
  openMonth();
  EXPECT_FALSE(view->inviteBanner()->isVisible());

  auto* invites = new FakeChapterInvites;
  invites->setParent(root.get());
  invites->pending = {{QStringLiteral("s1"), QStringLiteral("Family trip")},
                      {QStringLiteral("s2"), QStringLiteral("Launch")}};
  // Offered at the root before the next month view is built, so that the new view can find it.
  Scope<ChapterInvites>::provide(root.get(), invites);
  // Back to the Agenda and into the month again builds a new view.
  QTest::mouseClick(segment(QStringLiteral("Agenda")), Qt::LeftButton);
  drags.settle();
  openMonth();
  ASSERT_TRUE(view->inviteBanner()->isVisible());
  QStringList texts;
  for (QLabel* label : view->inviteBanner()->findChildren<QLabel*>())
    if (auto* text = dynamic_cast<ElidedLabel*>(label)) texts.append(text->fullText());
  EXPECT_EQ(texts, QStringList({QStringLiteral("Chapter invitation: Family trip"),
                                QStringLiteral("Chapter invitation: Launch")}));
  // Cards are named after their share id, which ties the click to one invitation: s2 is accepted
  // although s1 comes first.
  QWidget* card = view->inviteBanner()->findChild<QWidget*>(QStringLiteral("chapterInvite-s2"));
  ASSERT_TRUE(card);
  for (QPushButton* b : card->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Accept")) QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(invites->accepted, QStringList{QStringLiteral("s2")});
  // Takes the answered s2 off the list and announces it. The s1 card is then looked up afresh, as
  // the banner may have been rebuilt.
  invites->pending.removeLast();
  emit invites->changed();
  drags.settle();
  card = view->inviteBanner()->findChild<QWidget*>(QStringLiteral("chapterInvite-s1"));
  ASSERT_TRUE(card);
  for (QPushButton* b : card->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Decline")) QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_EQ(invites->declined, QStringList{QStringLiteral("s1")});
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// Pictures to look at: a busy March with chapters, light and dark, wide and
// narrow.
TEST_F(MonthViewTest, Pictures) {
  // The remainders vary the load: the 14th gets 14 % 5 = 4 events, from 9:30 to 15:30 in steps of
  // two hours, and 14 % 3 = 2 tasks, while the 15th gets neither.
  for (int d = 1; d <= 31; ++d) {
    for (int i = 0; i < d % 5; ++i)
      app.addEvent(45, i % 2 ? QStringLiteral("Lunch with Ana") : QStringLiteral("Standup"),
                   DateTime::local(2026, 3, d, 9 + 2 * i, 30));
    for (int i = 0; i < d % 3; ++i)
      app.addTask(QStringLiteral("Task %1 of the %2th").arg(i + 1).arg(d),
                  DateTime::local(2026, 3, d));
  }
  // Spring sprint and Move house share the 10th and 11th and so need two lanes. The first begins
  // before the grid and the Easter chapter runs past its last day, 4 April, so both kinds of open
  // end are pictured.
  app.addChapter(QStringLiteral("Spring sprint"), DateTime::local(2026, 2, 25),
                 DateTime::local(2026, 3, 11));
  app.addChapter(QStringLiteral("Move house"), DateTime::local(2026, 3, 10),
                 DateTime::local(2026, 3, 13));
  app.addChapter(QStringLiteral("Easter holidays with the whole family"),
                 DateTime::local(2026, 3, 26), DateTime::local(2026, 4, 6));
  openMonth();
  // Saves four pictures, one for each pair of theme and width, and asserts nothing about them.
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root->settings().setThemeMode(mode);
    for (int width : {1280, 560}) {
      root->resize(width, 800);
      drags.settle();
      saveSnapshot(
          root->grab().toImage(),
          QStringLiteral("month_%1_%2").arg(mode == ThemeMode::dark ? "dark" : "light").arg(width));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
