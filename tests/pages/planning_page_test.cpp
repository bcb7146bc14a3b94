/*
 * Drives the planning board with simulated clicks and drags, and checks the week it shows, the
 * split between the schedule and the task bins, and the chapter bands with their bins. The tests
 * build on one another's fixtures: one opens the board, a second begins with the bar already
 * pressed, and a third opens a board of fixed height for pixel checks. Page, panel controller and
 * app state are shared, so a test can act on one and read the result from another. State that must
 * be there when the board opens is set up before it is opened. The expected dates rest on a today
 * within the week of Sunday 8 March 2026.
 */
#include "pages/planning/planning_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEasingCurve>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>
#include <functional>

#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "pages/active/active_scheduling_view.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/bins_panel_controller.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/event_editor_stubs.h"
#include "widgets/kit/theme.h"
#include "widgets/paint_log.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/bins_panel.h"
#include "widgets/tasks/day_task_bins.h"

namespace lumenfold::test {
namespace {

class PlanningPageTest : public AgendaHarness {
 protected:
  // Goes through the same mode switch a user has, then paints once so that sizes and positions are
  // laid out before a test reads them.
  void openBoard() {
    openPlanMode(QStringLiteral("Board"));
    page = root->findChild<PlanningPage*>();
    ASSERT_TRUE(page && page->isVisible());
    root->paintNow();
  }

  // Matches the tooltip or the text, so icon buttons and labelled ones are both reached by one
  // name. Hidden buttons are passed over, and the search ends at the first match because the click
  // may rebuild the page.
  void click(const QString& tip) {
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
      if ((b->toolTip() == tip || b->text() == tip) && b->isVisible())
        return QTest::mouseClick(b, Qt::LeftButton);
    FAIL() << "no button " << tip.toStdString();
  }
  // Returns the button even when it is disabled, since tests check that state. The result is null
  // if there is no such button.
  QPushButton* thisWeek() const {
    for (QPushButton* b : page->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("This week")) return b;
    return nullptr;
  }
  QLabel* title() const { return page->findChild<QLabel*>(QStringLiteral("weekTitle")); }
  // Reads the label's palette, not painted pixels, so the colour can be compared exactly with a
  // theme colour.
  QColor titleInk() const { return title()->palette().color(QPalette::WindowText); }
  const Theme& theme() const { return root->theme(); }
  BinsPanelController& bins() { return root->settings().binsPanel(); }
  QWidget* binsBox() const { return page->findChild<QWidget*>(QStringLiteral("binsBox")); }

  // A QPointer turns null once the page is destroyed, which is how tests see that leaving the
  // board really deletes it.
  QPointer<PlanningPage> page;
};

TEST(PlanningPageWeek, StartsOnTheSundayOnOrBeforeToday) {
  // Berlin sets its clocks forward on 29 March 2026, so that day has 23 hours. From midnight on
  // Tuesday the 31st, going back 48 hours gives 23:00 on the 28th, while going back two calendar
  // days gives the wanted midnight on the 29th.
  const ScopedTimeZone zone{"Europe/Berlin"};
  struct Case {
    DateTime now;
    DateTime sunday;
  };
  const Case cases[] = {
      {DateTime::local(2026, 3, 8, 9), DateTime::local(2026, 3, 8)},    // a Sunday
      {DateTime::local(2026, 3, 14, 23), DateTime::local(2026, 3, 8)},  // a Saturday
      {DateTime::local(2026, 3, 10, 0, 5), DateTime::local(2026, 3, 8)},
      {DateTime::local(2026, 3, 1, 1), DateTime::local(2026, 3, 1)},     // across a month
      {DateTime::local(2026, 3, 31, 12), DateTime::local(2026, 3, 29)},  // after the clocks moved
  };
  for (const Case& c : cases) {
    // currentSunday takes no argument, so the time of each case has to be in place before the
    // call.
    const FakeClock clock(c.now);
    EXPECT_EQ(PlanningPage::currentSunday(), c.sunday) << fmtDate(c.now).toStdString();
  }
}

TEST_F(PlanningPageTest, WeekHeaderMovesTheWindowAndThisWeekReturnsToSunday) {
  openBoard();
  const DateTime sunday = DateTime::local(2026, 3, 8);
  EXPECT_EQ(page->weekStart(), sunday);
  EXPECT_EQ(page->schedule()->config().days.size(), 7);
  EXPECT_EQ(page->schedule()->config().days.first(), sunday);
  EXPECT_EQ(page->bins()->days(), page->days());
  EXPECT_EQ(title()->text(),
            fmtDate(sunday) + QStringLiteral(" – ") + fmtDate(DateTime::local(2026, 3, 14)));
  // The primary colour marks the current week; any other window has the plain ink checked below.
  EXPECT_EQ(titleInk(), theme().color(theme().colors.primary));
  EXPECT_FALSE(thisWeek()->isEnabled());

  // The window moves by days as well as weeks and need not begin on a Sunday. It starts on the 9th
  // here, then the 16th, then the 15th, whose seventh day is the 21st; two weeks back from there
  // is the 1st.
  click(QStringLiteral("Next day"));
  EXPECT_EQ(page->weekStart(), DateTime::local(2026, 3, 9));
  EXPECT_EQ(titleInk(), theme().color(theme().colors.onSurface));
  EXPECT_TRUE(thisWeek()->isEnabled());
  click(QStringLiteral("Next week"));
  click(QStringLiteral("Previous day"));
  EXPECT_EQ(page->weekStart(), DateTime::local(2026, 3, 15));
  EXPECT_EQ(page->schedule()->config().days.last(), DateTime::local(2026, 3, 21));
  click(QStringLiteral("Previous week"));
  click(QStringLiteral("Previous week"));
  EXPECT_EQ(page->weekStart(), DateTime::local(2026, 3, 1));
  QTest::mouseClick(thisWeek(), Qt::LeftButton);
  EXPECT_EQ(page->weekStart(), sunday);
  EXPECT_EQ(page->schedule()->config().days.first(), sunday);
  EXPECT_FALSE(thisWeek()->isEnabled());
}

TEST_F(PlanningPageTest, TheBarShowsTheStoredStateFromTheStart) {
  // Stored before the page exists, so the check covers the state the bar is built with and not a
  // later update.
  bins().reset(0);
  openBoard();
  EXPECT_EQ(page->binsBar()->state(), BinsPanelState::collapsed);
  EXPECT_EQ(page->binsBar()->button(0)->toolTip(), QStringLiteral("Split: schedule + task lists"));
  EXPECT_FALSE(binsBox()->isVisible());
  // A window too low for a 72 px panel shows it shut too.
  bins().apply(BinsPanelAction::half);
  // The stored action is now half, yet the bar reports collapsed: its state depends on the room at
  // hand as well as on what is stored.
  root->resize(1280, 220);
  root->paintNow();
  EXPECT_EQ(page->binsBar()->state(), BinsPanelState::collapsed);
}

TEST_F(PlanningPageTest, ADayHeadingOpensTheAgendaOnThatDay) {
  openBoard();
  ScheduleView* week = page->schedule();
  // The seven day columns share the width to the right of the gutter. The factor 4.5 / 7 lands in
  // the middle of the fifth one, clear of its edges.
  const double columns = week->width() - ScheduleGeometry::kGutter;
  // Thursday the 12th is the fifth column.
  const QPoint heading(int(ScheduleGeometry::kGutter + columns * 4.5 / 7), 12);
  // QTest sends the click straight to the widget it is given, without looking for a child under
  // the point. The child is therefore found first and the position mapped into its coordinates.
  QWidget* row = week->childAt(heading);
  ASSERT_TRUE(row);
  QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(week, heading));
  // Carries out pending deleteLater calls now; without this the page could still exist at the next
  // check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);
  ScheduleView* agenda = nullptr;
  // Only a visible view counts, as the search also returns hidden ones.
  for (ScheduleView* v : root->findChildren<ScheduleView*>())
    if (v->isVisible()) agenda = v;
  ASSERT_TRUE(agenda);
  EXPECT_EQ(agenda->config().days, QList<DateTime>{DateTime::local(2026, 3, 12)});
  EXPECT_TRUE(segment(QStringLiteral("Agenda"))->isChecked());
}

TEST_F(PlanningPageTest, ANewEventOutsideTheWeekMovesTheBoardToItsWeek) {
  const DateTime start = DateTime::local(2026, 4, 22, 15, 30);  // a Wednesday
  // Stands in for the editor and ignores the time it is offered, so the new event lands on 22
  // April wherever the board happens to be.
  StubEventEditors dialog(root.get(), [this, start](DateTime) {
    return app.addEvent(60, QStringLiteral("Dentist"), start);
  });
  openBoard();
  QTest::mouseClick(page->schedule()->newEventButton(), Qt::LeftButton);
  QApplication::processEvents();
  // The board goes to the Sunday on or before the event: Wednesday the 22nd gives the 19th.
  EXPECT_EQ(page->weekStart(), DateTime::local(2026, 4, 19));
  EXPECT_EQ(page->schedule()->config().focusTime, start);
  QApplication::processEvents();
  const int top = page->schedule()->scrollArea()->verticalScrollBar()->value();
  // 15:30 is minute 930 of the day. The check lets the scroll offset differ from the event's
  // position by up to one viewport height, so it does not pin where in the view the event sits.
  const double eventY = page->schedule()->geometry().minutesToY(15 * 60 + 30);
  EXPECT_LE(std::abs(top - eventY), page->schedule()->scrollArea()->viewport()->height());
}

TEST_F(PlanningPageTest, BoardIsRememberedAcrossActiveAndAPendingDayOpensTheAgenda) {
  openBoard();
  click(QStringLiteral("Next week"));
  auto* shell = qobject_cast<RootShell*>(root->screen());
  ASSERT_TRUE(shell);
  auto destination = [&](const QString& label) {
    for (QAbstractButton* b : shell->homeShell()->destinations())
      if (b->text() == label) return b;
    // The lambda has no declared return type, so both returns must have the same one; a bare
    // nullptr would not compile.
    return static_cast<QAbstractButton*>(nullptr);
  };
  QTest::mouseClick(destination(QStringLiteral("Active")), Qt::LeftButton);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);
  // Plan comes back with the Board without choosing it again. The mode is remembered, while the
  // step to the next week made above is not.
  QTest::mouseClick(destination(QStringLiteral("Plan")), Qt::LeftButton);
  page = root->findChild<PlanningPage*>();
  ASSERT_TRUE(page && page->isVisible());
  // A board made anew starts on the current week.
  EXPECT_EQ(page->weekStart(), DateTime::local(2026, 3, 8));

  // The time given is nine o'clock, but the agenda's day is compared as the plain date.
  root->router().openScheduleDay(DateTime::local(2026, 3, 20, 9));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(page);
  EXPECT_TRUE(segment(QStringLiteral("Agenda"))->isChecked());
  for (ScheduleView* v : root->findChildren<ScheduleView*>()) {
    if (v->isVisible()) {
      EXPECT_EQ(v->config().days.first(), DateTime::local(2026, 3, 20));
    }
  }
}

// The bar dragged as a user would: pressed in its middle, moved in steps.
class BinsBarDragTest : public PlanningPageTest {
 protected:
  // Leaves the mouse button down, so each test starts in the middle of a press and can move at
  // once.
  void SetUp() override {
    openBoard();
    bar = page->binsBar();
    board = page->scheduleLayer()->parentWidget();
    // The height that schedule and bins share; the bar's own height is not part of it. Panel
    // fractions are measured against this value.
    content = board->height() - PlanningPage::kBarHeight;
    // The drags below travel up to 160 px, so a much lower board would run into the ends of the
    // range.
    ASSERT_GT(content, 300);
    at = QPoint(bar->width() / 2, bar->height() / 2);
    page->schedule()->scrollArea()->verticalScrollBar()->setValue(
        int(page->schedule()->geometry().minutesToY(8 * 60)));
    // Read back from the scroll bar, which clamps and rounds what it is given, so later checks
    // compare with the true offset.
    scrolled = gridScroll();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
  }
  int gridScroll() const { return page->schedule()->scrollArea()->verticalScrollBar()->value(); }
  // Also runs after tests that have released the button themselves, which then get a second
  // release.
  void TearDown() override { QTest::mouseRelease(bar, Qt::LeftButton, {}, at); }
  // Moves the pointer by dy pixels; the bar moves along, so the pointer
  // stays over the same point of it.
  void moveBy(int dy) {
    const QPoint global = bar->mapToGlobal(at) + QPoint(0, dy);
    QTest::mouseMove(bar, bar->mapFromGlobal(global));
    // Mapped again after the event, because the bar may have moved under the pointer. The next
    // step and the release both start from this point.
    at = bar->mapFromGlobal(global);
  }
  // Lets the window paint what changed, as the event loop would.
  static void flush() {
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
  }
  // A hidden widget keeps its last height, so visibility is asked first and a hidden panel counts
  // as 0.
  int shownBins() const { return binsBox()->isVisible() ? binsBox()->height() : 0; }

  BinsPanelBar* bar = nullptr;
  QWidget* board = nullptr;
  int content = 0;
  int scrolled = 0;
  // The pointer's position in the bar's own coordinates, kept current by moveBy.
  QPoint at;
};

TEST_F(BinsBarDragTest, FollowsThePointerAtOnceThenSnapsAndSettlesOnce) {
  // The checks below need an animation that really runs for its full 300 ms, so the factor is set
  // before any is started.
  animation::setDurationFactor(1);
  auto* animation = page->findChild<QVariantAnimation*>(QStringLiteral("binsAnimation"));
  ASSERT_TRUE(animation);
  const double hour = page->schedule()->config().hourHeight;
  for (int step = 1; step <= 5; ++step) {
    // Five steps of 6 % add 0.3 to the starting half, which gives the 0.8 checked after the loop.
    // The tolerance there takes up the rounding to whole pixels.
    moveBy(-qRound(content * 0.06));
    EXPECT_TRUE(bins().value().dragging);
    EXPECT_NEAR(shownBins(), bins().fraction() * content, 1) << step;
    // During a drag the panel height is set directly. An animation would lag behind the pointer.
    EXPECT_NE(animation->state(), QAbstractAnimation::Running);
    // The hour height stays fixed during the drag, so the grid is covered and not rescaled.
    EXPECT_EQ(page->schedule()->config().hourHeight, hour);
  }
  EXPECT_NEAR(bins().fraction(), 0.8, 0.01);
  // Counted from just before the release, so the one change expected is the end of the drag and
  // none of its steps.
  int changes = 0;
  QObject::connect(&bins(), &BinsPanelController::changed, [&] { ++changes; });
  QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
  EXPECT_FALSE(bins().value().dragging);
  EXPECT_NEAR(bins().fraction(), 0.8, 0.01);
  EXPECT_EQ(changes, 1);
  // Already where it settles: nothing left to animate.
  EXPECT_NE(animation->state(), QAbstractAnimation::Running);
  EXPECT_EQ(gridScroll(), scrolled);

  // Let go past 0.85 it snaps fully open over 300 ms, then the grid is laid
  // aside.
  QTest::mousePress(bar, Qt::LeftButton, {}, at);
  // From 0.8 this goes to about 0.88, past the snapping point.
  moveBy(-qRound(content * 0.08));
  // Taken before the release, to show that the animation starts from the height the user let go at
  // and does not jump.
  const int released = shownBins();
  QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
  // The controller holds the target at once, while the shown height is still the released one and
  // catches up through the animation.
  EXPECT_EQ(bins().fraction(), 1);
  ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
  EXPECT_EQ(animation->duration(), 300);
  EXPECT_EQ(animation->easingCurve().type(), QEasingCurve::InOutCubic);
  EXPECT_EQ(shownBins(), released);
  // The grid stays visible while part of it can still be seen, and is hidden only after the last
  // frame.
  EXPECT_TRUE(page->scheduleLayer()->isVisible());
  // Its last frame.
  animation->setCurrentTime(animation->duration());
  // Setting the current time to the full duration runs the final step at once, so the test need
  // not wait.
  EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
  EXPECT_EQ(shownBins(), content);
  EXPECT_FALSE(page->scheduleLayer()->isVisible());
  EXPECT_EQ(bar->state(), BinsPanelState::full);

  // Shut from the bar's button, the hour height grows back over the same
  // animation.
  QTest::mouseClick(bar->button(1), Qt::LeftButton);
  EXPECT_EQ(bins().fraction(), 0);
  ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
  animation->setCurrentTime(animation->duration());
  EXPECT_EQ(animation->state(), QAbstractAnimation::Stopped);
  // With the bins shut, the grid is back at its height of 80 per hour.
  EXPECT_EQ(page->schedule()->config().hourHeight, 80);
  EXPECT_TRUE(page->scheduleLayer()->isVisible());
  EXPECT_EQ(bar->state(), BinsPanelState::collapsed);
}

TEST_F(BinsBarDragTest, NeitherGridNorBinsArePaintedWhileThePanelMoves) {
  // The first move and its painting come before the logs are attached, so the logs hold only what
  // the further steps cause.
  moveBy(-10);
  flush();
  QWidget* grid = page->schedule()->scrollArea()->widget();
  PaintLog paints(grid);
  // Held by pointer, so each log keeps its address while the vector grows.
  std::vector<std::unique_ptr<PaintLog>> binPaints;
  for (QWidget* w : page->bins()->findChildren<QWidget*>())
    binPaints.push_back(std::make_unique<PaintLog>(w));
  for (int step = 0; step < 6; ++step) {
    moveBy(-25);
    flush();
  }
  // Moving up by 6 × 25 = 150 px only covers more of the grid, so nothing in it needs painting.
  EXPECT_TRUE(paints.region.isEmpty()) << paints.region.boundingRect().height();
  for (const auto& log : binPaints) EXPECT_TRUE(log->region.isEmpty());
  // Going down uncovers a strip of the grid, which is all that is painted.
  for (int step = 0; step < 4; ++step) {
    moveBy(20);
    flush();
  }
  // The region adds up over all steps. Four steps of 20 px uncover 80 px, with 2 px of slack; a
  // repaint of the whole grid would be far taller.
  EXPECT_LE(paints.region.boundingRect().height(), 4 * 20 + 2);
  EXPECT_TRUE(bins().value().dragging);
  EXPECT_EQ(gridScroll(), scrolled);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
  EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("binsPicture"))->isVisible());
}

TEST_F(PlanningPageTest, ATapOnEmptyBoardClearsTheSelection) {
  const auto task = app.addTask(QStringLiteral("Sort the post"));
  openBoard();
  TaskCard* held = card(task->id);
  ASSERT_TRUE(held);
  // Control-click selects the card, which gives the tap below something to clear.
  QTest::mouseClick(held, Qt::LeftButton, Qt::ControlModifier, held->rect().center());
  ASSERT_TRUE(app.selection().isNotEmpty());
  QTest::mouseClick(title(), Qt::LeftButton);
  EXPECT_FALSE(app.selection().isNotEmpty());
}

// The Board with its bins fully open and 1,000 px high, and chapters over
// the shown week (Sunday 8 to Saturday 14 March).
class BoardChaptersTest : public PlanningPageTest {
 protected:
  static DateTime march(int day) { return DateTime::local(2026, 3, day); }
  // The id doubles as the name. The last day is included: 10 to 12 covers three columns.
  void addChapter(const QString& id, int first, int last) {
    app.chapterStore().add(std::make_shared<Chapter>(Chapter::Args{
        .id = id, .name = id, .note = "", .startDate = march(first), .endDate = march(last)}));
  }
  void openTallBoard() {
    bins().reset(1);
    openBoard();
    // Grows the window by just what the board lacks. With a board of 700 px, for example, the
    // window gets 300 px more, as the parts around it keep their height.
    root->resize(1280, root->height() + 1000 - board()->height());
    settle();
    ASSERT_EQ(board()->height(), 1000);
  }
  void settle() { drags.settle(); }
  DayAndChapterBins* board() const { return page->bins(); }
  // Looks the band up anew on each call, as taps may rebuild the board. Null means no such band is
  // shown.
  ChapterBand* band(const QString& id) const {
    for (ChapterBand* b : board()->bands())
      if (b->fields().chapter->id == id) return b;
    return nullptr;
  }
  // Clicks 8 px in from the right end and then settles, so positions read afterwards are final
  // ones.
  void tap(const QString& id) {
    ChapterBand* b = band(id);
    ASSERT_TRUE(b) << id.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 8, b->height() / 2));
    settle();
  }
  // One height for each day column, in the board's order from Sunday; each gives the room left
  // above the bands and the open bin.
  QList<int> dayHeights() const {
    QList<int> heights;
    for (DayTaskColumn* c : board()->columns()) heights << c->height();
    return heights;
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  ModelRecords make{app};
  // Bound while the fixture is constructed, so the base class must have its root ready by then.
  PointerDrags drags{*root};
};

TEST_F(BoardChaptersTest, ATapOnABandOpensItsBinAtHalfTheHeightAndASecondTapClosesIt) {
  addChapter("Move house", 10, 12);
  openTallBoard();
  // One lane of bands takes 22 px, so 1000 - 22 = 978. All seven days give up that room, even
  // those the chapter does not touch.
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 978, 978, 978, 978, 978}));
  ASSERT_TRUE(band("Move house"));
  EXPECT_EQ(band("Move house")->y(), 978);

  tap("Move house");
  EXPECT_EQ(board()->openedChapterId(), QStringLiteral("Move house"));
  ChapterBin* bin = board()->bin();
  ASSERT_TRUE(bin);
  EXPECT_EQ(band("Move house")->y(), 500);
  // The band moves to half the height, 500, and the bin fills the rest below it, from 522 to 1000.
  EXPECT_EQ(bin->geometry().top(), 522);
  // QRect's bottom is the last row inside, one less than top plus height.
  EXPECT_EQ(bin->geometry().bottom() + 1, 1000);
  const QList<DayTaskColumn*> days = board()->columns();
  EXPECT_EQ(bin->x(), days[2]->x());
  EXPECT_EQ(bin->geometry().right(), days[4]->geometry().right());
  // Only Tuesday to Thursday, the days under the chapter, shrink to 500.
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 500, 500, 500, 978, 978}));

  tap("Move house");
  EXPECT_FALSE(board()->openedChapterId());
  EXPECT_FALSE(board()->bin());
  EXPECT_EQ(band("Move house")->y(), 978);
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 978, 978, 978, 978, 978}));
}

TEST_F(BoardChaptersTest, WithLaneZeroOpenTheBandAboveRisesOverItAndATapMovesTheBin) {
  addChapter("A", 10, 12);
  addChapter("B", 12, 14);  // from A's last day: lane 1
  openTallBoard();
  EXPECT_EQ(band("A")->y(), 978);
  // Both chapters cover the 12th, so they cannot share a lane. The second lane lies 22 px higher,
  // at 978 - 22 = 956.
  EXPECT_EQ(band("B")->y(), 956);

  tap("A");
  EXPECT_EQ(band("A")->y(), 500);
  EXPECT_EQ(band("B")->y(), 478);
  // A's band rises to 500 and lifts B to 478 along its whole length. The 13th and 14th are
  // therefore shortened too, though A does not reach them, while the 8th and 9th keep 956.
  EXPECT_EQ(dayHeights(), (QList<int>{956, 956, 500, 500, 478, 478, 478}));
  EXPECT_EQ(board()->bin()->chapter()->id, QStringLiteral("A"));

  tap("B");
  ASSERT_TRUE(board()->bin());
  EXPECT_EQ(board()->bin()->chapter()->id, QStringLiteral("B"));
  // Only one bin is open at a time: A's band drops back to the bottom as B's takes the half-height
  // place.
  EXPECT_EQ(band("A")->y(), 978);
  EXPECT_EQ(band("B")->y(), 500);
  EXPECT_TRUE(band("B")->fields().isOpen);
  EXPECT_FALSE(band("A")->fields().isOpen);
}

TEST_F(BoardChaptersTest, TasksDroppedOnABandAreFiledWithTheSelectionInOneStep) {
  addChapter("Move house", 10, 12);
  make.task("a");
  make.task("b");
  make.task("c", {.batchId = QStringLiteral("B"), .batchOrder = 0});
  make.task("c2", {.batchId = QStringLiteral("B"), .batchOrder = 1});
  // The third member of the batch has a date, to show that filing clears it.
  make.task("c3", {.assignedDate = march(13), .batchId = QStringLiteral("B"), .batchOrder = 2});
  make.task("alone");
  openTallBoard();
  ChapterBand* target = band("Move house");

  drags.over(card("alone"), target, target->rect().center());
  EXPECT_EQ(drags.takingWidget(), target);
  EXPECT_TRUE(target->dropHovering());
  drags.drop();
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to chapter"));
  EXPECT_EQ(app.taskById(QStringLiteral("alone"))->chapterId, QStringLiteral("Move house"));

  // Only the first member of the batch is selected; the other two must follow because a batch is
  // filed as a whole.
  app.selection().replace(SelectionKind::Task, {"a", "b", "c"});
  const qsizetype depth = undoDepth();
  drags.over(card("a"), band("Move house"), band("Move house")->rect().center());
  drags.drop();
  // Five tasks change, but a single undo must take them all back.
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to chapter"));
  for (const char* id : {"a", "b", "c", "c2", "c3"}) {
    EXPECT_EQ(app.taskById(QString::fromLatin1(id))->chapterId, QStringLiteral("Move house")) << id;
    EXPECT_FALSE(app.taskById(QString::fromLatin1(id))->assignedDate) << id;
  }
  // The filed tasks show in the chapter's bin once it is open.
  tap("Move house");
  // The five tasks of this drop and the one filed before; members of a batch are counted singly.
  EXPECT_EQ(board()->bin()->grid()->tasks().size(), 6u);
}

TEST_F(BoardChaptersTest, ASubtaskDroppedOnTheOpenBinBecomesATaskOfTheChapter) {
  addChapter("Move house", 10, 12);
  make.task("Pack", {});
  make.task("Books", {.parentId = QStringLiteral("Pack")});
  openTallBoard();
  tap("Move house");
  ChapterBin* bin = board()->bin();
  ASSERT_TRUE(bin);
  // Pack has one subtask, so the search inside its card can only find the handle of Books.
  QWidget* handle = card("Pack")->findChild<QWidget*>(QStringLiteral("subtaskHandle"));
  ASSERT_TRUE(handle);
  const qsizetype depth = undoDepth();

  drags.over(handle, bin, QPoint(bin->width() / 2, bin->height() / 2));
  EXPECT_EQ(drags.takingWidget(), bin);
  EXPECT_TRUE(bin->dropHovering());
  drags.drop();

  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote into chapter"));
  const auto filed = app.tasksForChapter(*app.chapterById(QStringLiteral("Move house")));
  // Only the subtask is filed; its parent stays outside the chapter.
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed.front()->name, QStringLiteral("Books"));
  EXPECT_FALSE(filed.front()->assignedDate);
  EXPECT_EQ(board()->bin()->grid()->tasks(), filed);
}

TEST_F(BoardChaptersTest, AnUndatedTaskOfTheChapterIsRefusedByItsBand) {
  addChapter("Move house", 10, 12);
  make.task("Boxes", {.chapterId = QStringLiteral("Move house")});
  openTallBoard();
  tap("Move house");
  // Searched for inside the bin, so the card dragged is the one already filed there.
  auto* filed = board()->bin()->findChild<TaskCard*>(QStringLiteral("taskCard-Boxes"));
  ASSERT_TRUE(filed);
  ChapterBand* target = band("Move house");

  drags.over(filed, target, target->rect().center());
  EXPECT_NE(drags.takingWidget(), target);
  EXPECT_FALSE(target->dropHovering());
  // Read while the card hovers, so the comparison covers the drop alone. The task is already in
  // the chapter and has no date, so filing it again would change nothing.
  const qsizetype depth = undoDepth();
  drags.drop();
  EXPECT_EQ(undoDepth(), depth);
}

}  // namespace
}  // namespace lumenfold::test

namespace lumenfold::test {
namespace {

// A week of events and tasks, with two chapters over it.
void fillPictureWeek(AppState& app) {
  for (int d = 8; d <= 14; ++d) {
    const DateTime day = DateTime::local(2026, 3, d);
    app.addEvent(90, QStringLiteral("Standup and planning"), DateTime::local(2026, 3, d, 9));
    if (d % 2)
      app.addEvent(60, QStringLiteral("Lunch with Ana"), DateTime::local(2026, 3, d, 12, 30));
    // Gives 1 to 4 tasks a day: the 8th gets 8 % 4 + 1 = 1, the 11th gets 4, and the 12th starts
    // again at 1.
    for (int i = 0; i < d % 4 + 1; ++i)
      app.addTask(QStringLiteral("Task %1 of the %2th").arg(i + 1).arg(d), day);
  }
  // Short words in a narrow bin break between them, a long one is elided.
  app.addTask(QStringLiteral("Collect numbers"), DateTime::local(2026, 3, 12));
  app.addTask(QStringLiteral("Telecommunications"), DateTime::local(2026, 3, 13));
  // Begins before the shown week and shares the 10th and 11th with the next chapter, so the
  // pictures show a band cut off at the left and two lanes.
  app.addChapter(QStringLiteral("Spring sprint"), DateTime::local(2026, 3, 2),
                 DateTime::local(2026, 3, 11));
  app.addChapter(QStringLiteral("Move house"), DateTime::local(2026, 3, 10),
                 DateTime::local(2026, 3, 13));
  for (const char* name :
       {"Renew the passport", "Call the bank about the mortgage", "Book flights"})
    app.addTask(QString::fromUtf8(name));
}

// The open board in both themes, 1280 and 900 px wide, with the bins panel
// in each given state; `arrange` readies every picture.
void sweepBoardPictures(PlannerApp& root, const QString& name,
                        std::initializer_list<BinsPanelAction> actions,
                        const std::function<void()>& arrange = {}) {
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    root.settings().setThemeMode(mode);
    for (int width : {1280, 900}) {
      root.resize(width, 800);
      for (BinsPanelAction action : actions) {
        root.settings().binsPanel().apply(action);
        root.paintNow();
        // Runs after the panel is set and painted, so it can find and click widgets in their new
        // places.
        if (arrange) arrange();
        // The name holds the action's number, the theme and the width, so no two pictures of a
        // sweep overwrite each other. Three actions make 2 × 2 × 3 = 12 files.
        saveSnapshot(root.grab().toImage(), QStringLiteral("%1_%2_%3_%4")
                                                .arg(name)
                                                .arg(int(action))
                                                .arg(mode == ThemeMode::dark ? "dark" : "light")
                                                .arg(width));
      }
    }
  }
}

// Pictures to look at: the board with its bins shut, half and fully open.
TEST_F(PlanningPageTest, Pictures) {
  fillPictureWeek(app);
  openBoard();
  // Scrolls to eight o'clock, so the events at nine and half past twelve come into view.
  page->schedule()->scrollToWinMinutes(8 * 60);
  sweepBoardPictures(*root, QStringLiteral("board"),
                     {BinsPanelAction::collapse, BinsPanelAction::half, BinsPanelAction::full});
}

// Pictures to look at: the board with the chapter "Move house" open, its
// bin holding cards, a batch and a task of a long name.
TEST_F(PlanningPageTest, PicturesWithAnOpenChapterBin) {
  fillPictureWeek(app);
  std::shared_ptr<Chapter> move;
  // Spring sprint meets this week as well, so the chapter is picked by name.
  for (const auto& c : app.chaptersIntersecting(DateTime::local(2026, 3, 8), DateTime::local(2026, 3, 14)))
    if (c->name == QStringLiteral("Move house")) move = c;
  ASSERT_TRUE(move);
  for (const char* name : {"Order boxes", "Cancel the internet contract and ask about the router",
                           "Measure the new kitchen", "Pack the books"})
    app.setTaskChapter(app.addTask(QString::fromUtf8(name)), move);
  std::vector<std::shared_ptr<Task>> batch;
  for (const char* name : {"Pack the kitchen", "Move the fridge", "Clean the old kitchen"})
    batch.push_back(app.addTask(QString::fromUtf8(name)));
  // The three tasks get one batch id and the orders 0, 1 and 2 before they are filed, so the bin
  // receives them as a batch.
  for (size_t i = 0; i < batch.size(); ++i) {
    batch[i]->batchId = QStringLiteral("kitchen");
    batch[i]->batchOrder = int(i);
    app.setTaskChapter(batch[i], move);
  }
  openBoard();
  page->schedule()->scrollToWinMinutes(8 * 60);
  sweepBoardPictures(*root, QStringLiteral("board_open_bin"),
                     {BinsPanelAction::half, BinsPanelAction::full}, [&] {
                       DayAndChapterBins* board = page->bins();
                       // A tap on the band of an open chapter closes it. The sweep calls this for
                       // every picture, so the band is clicked only when its bin is not open yet.
                       if (board->openedChapterId() != move->id) {
                         for (ChapterBand* band : board->bands())
                           if (band->fields().chapter == move)
                             QTest::mouseClick(band, Qt::LeftButton);
                       }
                       QApplication::processEvents();
                       root->paintNow();
                       EXPECT_TRUE(board->bin());
                     });
}

}  // namespace
}  // namespace lumenfold::test
