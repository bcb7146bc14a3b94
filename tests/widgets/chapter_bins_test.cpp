/*
 * Tests the week board on which chapters appear as bands under the day columns, and an opened
 * chapter as a bin of task cards. It starts with the pure layout and grid functions, goes on to
 * the model changes that a drop makes, and ends with the real board driven by mouse. The layout
 * takes a size, a week, the band lanes and the opened chapter, and returns the rectangles that the
 * board's children must then occupy. On the board a tap on a band opens or closes its bin, and
 * settle() is called after changes before the widgets are read.
 */
#include "widgets/chapters/chapter_bins.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStringList>
#include <QTest>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/task_drags.h"
#include "widgets/payload_pad.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/day_task_bins.h"

namespace lumenfold::test {
namespace {

DateTime march(int day) { return DateTime::local(2026, 3, day); }

// Builds a chapter without adding it to any planner. Both days belong to it, so 10 to 12 covers
// three columns.
std::shared_ptr<Chapter> chapter(const QString& id, int first, int last) {
  return std::make_shared<Chapter>(Chapter::Args{
      .id = id, .name = id, .note = "", .startDate = march(first), .endDate = march(last)});
}

// "days 978 500 ...; bin A x,y wxh; band A x,y w raised open before after".
QString describe(const ChapterBoardLayout& layout) {
  if (!layout.shown) return QStringLiteral("nothing");
  // Formats without trailing zeros, so whole pixels read as "978" in the expected texts.
  const auto n = [](double v) { return QString::number(v); };
  QStringList heights;
  for (const QRectF& day : layout.dayColumns) heights << n(day.height());
  QStringList parts{QStringLiteral("days ") + heights.join(u' ')};
  if (const auto& bin = layout.bin) {
    parts << QStringLiteral("bin %1 %2,%3 %4x%5")
                 .arg(bin->chapter->id, n(bin->box.x()), n(bin->box.y()), n(bin->box.width()),
                      n(bin->box.height()));
  }
  for (const auto& band : layout.bands) {
    // The text leaves out a band's height, so it is checked here for every layout described.
    EXPECT_EQ(band.box.height(), 21);
    QString text = QStringLiteral("band %1 %2,%3 %4")
                       .arg(band.chapter->id, n(band.box.x()), n(band.box.y()), n(band.box.width()));
    if (band.raised) text += QStringLiteral(" raised");
    if (band.open) text += QStringLiteral(" open");
    if (band.startsBefore) text += QStringLiteral(" before");
    if (band.endsAfter) text += QStringLiteral(" after");
    parts << text;
  }
  return parts.join(QStringLiteral("; "));
}

TEST(ChapterBoardLayout, DayColumnsBinAndBandsShareTheBoard) {
  // Monday 9 to Sunday 15 March, 100 px a column behind the gutter.
  QList<DateTime> week;
  for (int d = 9; d <= 15; ++d) week << march(d);
  const auto a = chapter("A", 10, 12);  // Tuesday to Thursday
  const auto b = chapter("B", 12, 14);  // from A's last day: the lane above
  const auto c = chapter("C", 1, 20);
  const std::vector<std::shared_ptr<Chapter>> none;
  const std::vector<std::shared_ptr<Chapter>> justA{a};
  const std::vector<std::shared_ptr<Chapter>> aAndB{a, b};
  const std::vector<std::shared_ptr<Chapter>> justC{c};
  struct Case {
    const char* what;
    QSizeF size;
    // A reference, so the table must be given named vectors that outlive it, not temporaries.
    const std::vector<std::shared_ptr<Chapter>>& chapters;
    std::optional<QString> opened;
    QString expected;
  };
  // The gutter takes 48 px, so 748 leaves 100 for each day. A runs from Tuesday, whose column
  // starts at 148; its band is set in by 1 px on each side, giving x 149 and width 298. Each lane
  // takes 22 px from the days: 978 with one lane and 956 with two. An opened band moves up to half
  // the height, 500, and its bin fills 522 to 1000.
  const Case cases[] = {
      {"one chapter, closed", {748, 1000}, justA, std::nullopt,
       "days 978 978 978 978 978 978 978; band A 149,978 298"},
      {"one chapter, opened: the bin from half the height", {748, 1000}, justA, "A",
       "days 978 500 500 500 978 978 978; bin A 148,522 300x478; band A 149,500 298 raised open"},
      {"lane 0 opened: lane 1 rises above it and the days under it end there", {748, 1000}, aAndB,
       "A",
       "days 956 500 500 478 478 478 956; bin A 148,522 300x478; band A 149,500 298 raised open; "
       "band B 349,478 298 raised"},
      {"lane 1 opened: the bin stands on lane 0, which stays", {748, 1000}, aAndB, "B",
       "days 956 956 956 500 500 500 956; bin B 348,522 300x456; band A 149,978 298; "
       "band B 349,500 298 raised open"},
      {"an opened chapter without a lane opens nothing", {748, 1000}, aAndB, "Z",
       "days 956 956 956 956 956 956 956; band A 149,978 298; band B 349,956 298"},
      {"a chapter past both ends", {748, 1000}, justC, std::nullopt,
       "days 978 978 978 978 978 978 978; band C 49,978 698 before after"},
      {"no chapters", {748, 1000}, none, std::nullopt,
       "days 1000 1000 1000 1000 1000 1000 1000"},
      {"too low", {748, 71}, justA, std::nullopt, "nothing"},
      {"under a pixel a day", {54, 1000}, none, std::nullopt, "nothing"},
      {"a pixel a day", {55, 72}, none, std::nullopt, "days 72 72 72 72 72 72 72"},
      {"too low for the bands", {748, 115}, aAndB, "A", "days 115 115 115 115 115 115 115"},
      {"just high enough for the bands", {748, 116}, aAndB, std::nullopt,
       "days 72 72 72 72 72 72 72; band A 149,94 298; band B 349,72 298"},
      {"too low for the bin", {748, 149}, justA, "A",
       "days 127 127 127 127 127 127 127; band A 149,127 298"},
      {"just high enough for the bin", {748, 150}, justA, "A",
       "days 128 72 72 72 128 128 128; bin A 148,94 300x56; band A 149,72 298 raised open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A and B share Thursday, so they need two lanes. With A opened at 500, B is raised one lane
    // to 478, and the days under B, Thursday to Saturday, end there as well.
    const auto lanes = chapterBandLanes(c.chapters, week.front());
    // The limits follow from a day column needing 72 px. Two lanes need 72 + 44 = 116, so at 115
    // the bands are left out. A bin needs 56 px below its band, and 72 + 22 + 56 = 150, so at 149
    // the chapter is drawn closed. In width, 55 - 48 leaves 7 px for seven days, and 54 leaves too
    // little.
    EXPECT_EQ(describe(chapterBoardLayout(c.size, week, lanes, c.opened)), c.expected);
  }
  const ChapterBoardLayout open = chapterBoardLayout({748, 1000}, week,
                                                     chapterBandLanes(aAndB, week.front()), "A");
  ASSERT_TRUE(open.bin);
  EXPECT_EQ(open.bin->columns, 3);
  // Sunday has no band over it, yet it gives up the room of both lanes like the other days.
  EXPECT_EQ(open.dayColumns[6], QRectF(648, 0, 100, 956));
}

TEST(ChapterGridRows, FillsRowsLeftToRightAndPadsTheLast) {
  const std::vector<int> five{1, 2, 3, 4, 5};
  const auto rows = chapterGridRows(five, 2);
  // Five items in two columns make rows of 2, 2 and 1, and the last is padded with an empty cell.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::optional<int>>{1, 2}));
  EXPECT_EQ(rows[2], (std::vector<std::optional<int>>{5, std::nullopt}));
  // Zero columns give no rows instead of a division by zero.
  EXPECT_TRUE(chapterGridRows(five, 0).empty());
  // An exact fit adds no empty row after the full one.
  EXPECT_EQ(chapterGridRows(five, 5).size(), 1u);
  EXPECT_TRUE(chapterGridRows(std::vector<int>{}, 3).empty());
}

// A planner with a chapter "ch" and tasks to file under it.
class ChapterDropsTest : public ::testing::Test {
 protected:
  // The drop tests measure undo depth and labels, so undo is enabled before any of them runs.
  ChapterDropsTest() { app.undo().enable(); }

  std::shared_ptr<Task> task(const QString& id) { return app.taskById(id); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  // The order of these members matters: each of the four is initialised from the one before it.
  std::unique_ptr<PlannerApp> root = makePlannerRoot();
  AppState& app = root->appState();
  ModelRecords make{app};
  std::shared_ptr<Chapter> ch = make.chapter(QStringLiteral("ch"));
};

TEST_F(ChapterDropsTest, AcceptsAllButAnUndatedTaskOfTheChapter) {
  make.chapter(QStringLiteral("other"));
  struct Case {
    const char* what;
    std::optional<QString> chapterId;
    std::optional<DateTime> day;
    bool accepted;
  };
  // Only the first row is refused, because filing that task would change neither its chapter nor
  // its day.
  const Case cases[] = {
      {"filed, no day", QStringLiteral("ch"), std::nullopt, false},
      {"filed, planned for a day", QStringLiteral("ch"), march(10), true},
      {"in another chapter", QStringLiteral("other"), std::nullopt, true},
      {"in none", std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Task t({.id = "t",
                  .name = "t",
                  .assignedDate = c.day,
                  .estimatedMinutes = 30,
                  .chapterId = c.chapterId});
    EXPECT_EQ(acceptsIntoChapter(t, *ch), c.accepted);
  }
}

TEST_F(ChapterDropsTest, ASelectionWithABatchFilesEveryTaskInOneStep) {
  make.task("a", {.assignedDate = march(10)});
  // Already filed: it only leaves its day.
  make.task("b", {.assignedDate = march(11), .chapterId = QStringLiteral("ch")});
  // Only c is selected from this batch; c2 and c3 must be brought along by it.
  make.task("c", {.batchId = QStringLiteral("B"), .batchOrder = 0});
  make.task("c2", {.batchId = QStringLiteral("B"), .batchOrder = 1});
  make.task("c3", {.assignedDate = march(12), .batchId = QStringLiteral("B"), .batchOrder = 2});
  make.task("left");
  app.selection().replace(SelectionKind::Task, {"a", "b", "c"});
  const qsizetype depth = undoDepth();

  // The drag starts on a selected task, so the set covers the selection, completed by the rest of
  // the batch.
  moveTasksToChapter(app, dragSet(app, task("a")), ch);

  // Five tasks change, and some of them lose both their day and their old filing, but it is all
  // one undo step.
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to chapter"));
  for (const char* id : {"a", "b", "c", "c2", "c3"}) {
    EXPECT_EQ(task(id)->chapterId, QStringLiteral("ch")) << id;
    EXPECT_FALSE(task(id)->assignedDate) << id;
  }
  EXPECT_FALSE(task("left")->chapterId);

  // A single undo must restore each task's own earlier state, including b, which was in the
  // chapter before.
  app.undo().undo();
  EXPECT_EQ(task("a")->assignedDate, march(10));
  EXPECT_FALSE(task("a")->chapterId);
  EXPECT_EQ(task("b")->assignedDate, march(11));
  EXPECT_EQ(task("b")->chapterId, QStringLiteral("ch"));
  EXPECT_EQ(task("c3")->assignedDate, march(12));
  for (const char* id : {"c", "c2", "c3"}) EXPECT_FALSE(task(id)->chapterId) << id;

  // Nothing to move, no step.
  moveTasksToChapter(app, {}, ch);
  // The undo above brought the depth back to its first value, and moving an empty set adds nothing
  // to it.
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(ChapterDropsTest, ASubtaskBecomesAnUndatedTaskOfTheChapterInOneStep) {
  make.task("p", {.assignedDate = march(10)});
  make.task("s", {.parentId = QStringLiteral("p")});
  const qsizetype depth = undoDepth();

  // The drag names the parent first and then the subtask.
  promoteSubtaskToChapter(app, SubtaskDrag{"p", "s"}, ch);

  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote into chapter"));
  // The promoted task is found through its chapter and known by its name, so the check does not
  // depend on which id it has now.
  const TaskList filed = app.tasksForChapter(*ch);
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed.front()->name, QStringLiteral("s"));
  EXPECT_FALSE(filed.front()->parentId);
  // The parent is planned for the 10th, but its day is not passed on.
  EXPECT_FALSE(filed.front()->assignedDate);

  // The same single step also puts the subtask back under its parent.
  app.undo().undo();
  EXPECT_TRUE(app.tasksForChapter(*ch).empty());
  EXPECT_EQ(task("s")->parentId, QStringLiteral("p"));
}

// The Board's week (Sunday 8 to Saturday 14 March, today the 10th) as a
// board 748 x 1000 px, 100 px a day behind the gutter, beside cards and
// pads to drag from.
class ChapterBoardTest : public AgendaHarness {
 protected:
  static QList<DateTime> week(int firstDay = 8) {
    QList<DateTime> days;
    for (int i = 0; i < 7; ++i) days << march(firstDay + i);
    return days;
  }
  void addChapter(const QString& id, int first, int last) {
    app.chapterStore().add(chapter(id, first, last));
  }
  void open(QStringList sourceCards = {}, QStringList eventPads = {}) {
    // The sources stand in a column 200 px wide, and the board begins right of it. Its size
    // matches the layout tests, so the same numbers apply.
    root->resize(1000, 1000);
    auto* screen = new QWidget;
    int y = 0;
    for (const QString& id : sourceCards) {
      auto* source = new TaskCard({.task = app.taskById(id)}, screen);
      source->setGeometry(0, y, 200, 60);
      y += 60;
    }
    for (const QString& id : eventPads) {
      auto* pad = new PayloadPad(screen, DragPayload::of(EventDrag{id}));
      pad->setObjectName(QStringLiteral("pad-") + id);
      pad->move(0, y);
      y += 40;
    }
    board = new DayAndChapterBins(week(), screen);
    board->setGeometry(200, 0, 748, 1000);
    root->setScreen(screen);
    root->show();
    settle();
  }
  void settle() { drags.settle(); }
  // Tapping toggles: it opens a closed chapter and closes the opened one. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void tapBand(int index = 0) {
    ASSERT_LT(size_t(index), board->bands().size());
    QTest::mouseClick(board->bands()[size_t(index)], Qt::LeftButton);
    settle();
  }
  QList<int> dayHeights() const {
    QList<int> heights;
    for (DayTaskColumn* c : board->columns()) heights << c->height();
    return heights;
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  ModelRecords make{app};
  DayAndChapterBins* board = nullptr;
  PointerDrags drags{*root};
};

TEST_F(ChapterBoardTest, ChildrenStandWhereTheLayoutSaysAndLiveOnThroughItsChanges) {
  addChapter("A", 10, 12);
  make.task("t", {.chapterId = QStringLiteral("A")});
  open();
  ASSERT_EQ(board->bands().size(), 1u);
  ChapterBand* band = board->bands()[0];
  // The chapter starts on Tuesday, the third column of this week: 48 + 2 * 100 + 1 = 249.
  EXPECT_EQ(band->geometry(), QRect(249, 978, 298, 21));
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 978, 978, 978, 978, 978}));
  EXPECT_FALSE(board->bin());

  tapBand();
  EXPECT_EQ(board->openedChapterId(), QStringLiteral("A"));
  ChapterBin* bin = board->bin();
  ASSERT_TRUE(bin);
  EXPECT_EQ(bin->geometry(), QRect(248, 522, 300, 478));
  EXPECT_EQ(bin->columns(), 3);
  EXPECT_EQ(band->geometry(), QRect(249, 500, 298, 21));
  EXPECT_TRUE(band->fields().isOpen);
  // Only the columns of the 10th, 11th and 12th shrink to make room for the bin.
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 500, 500, 500, 978, 978}));
  // The band lies over the bin, the bin over the day bins.
  EXPECT_EQ(board->childAt(300, 510), band);
  EXPECT_TRUE(bin->isAncestorOf(board->childAt(300, 900)) || board->childAt(300, 900) == bin);

  // The bins bar moves the height on every frame: the same children are
  // placed again, the bin's cards included.
  const QList<DayTaskColumn*> columns = board->columns();
  // Remembered as pointers, so the comparisons below prove that resizing moves the existing
  // widgets and does not make new ones.
  const QList<TaskCard*> cards = board->findChildren<TaskCard*>();
  for (int height : {900, 700, 400, 1000}) {
    board->resize(748, height);
    EXPECT_EQ(board->bands(), std::vector<ChapterBand*>{band});
    EXPECT_EQ(board->bin(), bin);
    // At a height of 900 the band moves to 450 and the bin to 472, one lane lower.
    EXPECT_EQ(bin->y(), height / 2 + 22) << height;
    EXPECT_EQ(band->y(), height / 2) << height;
    EXPECT_EQ(board->columns(), columns);
  }
  EXPECT_EQ(board->findChildren<TaskCard*>(), cards);

  // Too low for anything, then for the bin alone: the chapter stays opened.
  board->resize(748, 60);
  EXPECT_TRUE(board->columns().isEmpty());
  EXPECT_TRUE(board->bands().empty());
  EXPECT_FALSE(board->bin());
  board->resize(748, 140);
  EXPECT_FALSE(board->bin());
  // At 140 px the band still fits, needing 72 + 22, but the bin needs 150.
  EXPECT_EQ(board->bands(), std::vector<ChapterBand*>{band});
  EXPECT_EQ(board->openedChapterId(), QStringLiteral("A"));
  board->resize(748, 1000);
  // The very same bin returns, so it was kept while there was no room for it.
  EXPECT_EQ(board->bin(), bin);

  // A week without the chapter shows none of it; back on its week the bin
  // is open again.
  board->setDays(week(15));
  settle();
  // The week now runs from the 15th to the 21st, past the chapter's last day, but the opened id is
  // kept.
  EXPECT_TRUE(board->bands().empty());
  EXPECT_FALSE(board->bin());
  EXPECT_EQ(board->columns().first()->day(), march(15));
  EXPECT_EQ(board->openedChapterId(), QStringLiteral("A"));
  board->setDays(week(8));
  settle();
  ASSERT_TRUE(board->bin());
  EXPECT_EQ(dayHeights(), (QList<int>{978, 978, 500, 500, 500, 978, 978}));

  tapBand();
  // A tap really clears the opened chapter, unlike a lack of room or a change of week.
  EXPECT_FALSE(board->openedChapterId());
  EXPECT_FALSE(board->bin());
  EXPECT_FALSE(board->bands()[0]->fields().isOpen);
}

TEST_F(ChapterBoardTest, BandCornersAreSquareWhereTheChapterRunsOnOrJoinsItsBin) {
  addChapter("C", 1, 20);   // past both ends of the week: lane 0
  // Overlaps C and therefore takes the next lane, which makes its band index 1 below.
  addChapter("A", 10, 12);  // lane 1
  open();
  tapBand(1);
  ASSERT_EQ(board->bin()->chapter()->id, QStringLiteral("A"));
  // Whether each corner pixel is wholly covered: top left, top right,
  // bottom right, bottom left.
  const auto square = [](ChapterBand* band) {
    // Only the band and its children are rendered on a transparent image, without the window
    // background, so a rounded corner remains partly see-through.
    QImage image(band->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    band->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int r = image.width() - 1;
    const int b = image.height() - 1;
    QList<bool> corners;
    for (QPoint at : {QPoint(0, 0), QPoint(r, 0), QPoint(r, b), QPoint(0, b)})
      corners << (image.pixelColor(at).alpha() == 255);
    return corners;
  };
  // The week cuts C off at both ends, so none of its corners is rounded.
  EXPECT_EQ(square(board->bands()[0]), (QList<bool>{true, true, true, true}));
  // A begins and ends within the week, so its top is rounded; its bottom is square because the
  // opened bin joins it there.
  EXPECT_EQ(square(board->bands()[1]), (QList<bool>{false, false, true, true}));
  tapBand(1);
  // Once closed, the band has no bin to join and all four corners are rounded.
  EXPECT_EQ(square(board->bands()[1]), (QList<bool>{false, false, false, false}));
}

TEST_F(ChapterBoardTest, TheBinShowsItsTasksInRowsOfItsDayColumns) {
  addChapter("A", 10, 12);
  // Shares the 12th with A, so it lies in a second lane. It has no tasks and serves for the empty
  // hint at the end.
  addChapter("E", 12, 13);
  const QString a = QStringLiteral("A");
  for (const char* id : {"a1", "a2", "a3", "a4"}) make.task(id, {.chapterId = a});
  make.task("b1", {.chapterId = a, .batchId = QStringLiteral("B"), .batchOrder = 0});
  make.task("b2", {.chapterId = a, .batchId = QStringLiteral("B"), .batchOrder = 1});
  make.task("elsewhere");
  open();
  tapBand();
  ChapterTaskGrid* grid = board->bin()->grid();
  ASSERT_TRUE(grid->isVisible());
  // Four cards and one stack: a row of three, then two and an empty cell.
  EXPECT_EQ(grid->rowCount(), 2);
  // The two members of the batch share one unit: four cards and one stack make five.
  ASSERT_EQ(grid->liveUnits().size(), 5);
  // Groups the units by their top edge. The map is sorted, so its first entry is the upper row.
  QMap<int, QList<QRect>> rows;
  for (QWidget* unit : grid->liveUnits()) rows[unit->y()] << unit->geometry();
  ASSERT_EQ(rows.size(), 2);
  const QList<QRect> first = rows.first();
  ASSERT_EQ(first.size(), 3);
  EXPECT_EQ(rows.last().size(), 2);
  // Allows 1 px, because the width available need not divide evenly by three.
  for (const QRect& cell : first) EXPECT_NEAR(cell.width(), (grid->viewport()->width() - 8) / 3.0, 1);
  const TaskList ordered = app.tasksForChapter(*app.chapterById(a));
  int stacks = 0;
  for (QWidget* unit : grid->liveUnits()) {
    if (auto* stack = qobject_cast<BatchStack*>(unit)) {
      ++stacks;
      // Nobody folded this batch; stacks inside a bin are shown folded from the start.
      EXPECT_TRUE(stack->collapsed());
      EXPECT_EQ(stack->fields().maxNameLines, 3);
      continue;
    }
    auto* card = qobject_cast<TaskCard*>(unit);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->fields().maxNameLines, 3);
    ASSERT_TRUE(card->fields().orderedTasks);
    // A card receives the complete order of the chapter, batch members included, and not just the
    // tasks of its own row.
    EXPECT_EQ(*card->fields().orderedTasks, ordered);
  }
  EXPECT_EQ(stacks, 1);

  // A change reaches the open bin; a chapter without tasks shows the hint.
  app.setTaskChapter(app.taskById(QStringLiteral("elsewhere")), app.chapterById(a));
  settle();
  // Counts tasks and not units: four single ones, two in the batch and the one just added.
  EXPECT_EQ(grid->tasks().size(), 7u);
  // Opening a second chapter replaces the first, so no separate tap is needed to close A.
  tapBand(1);
  ASSERT_TRUE(board->bin());
  EXPECT_EQ(board->bin()->chapter()->id, QStringLiteral("E"));
  EXPECT_FALSE(board->bin()->grid()->isVisible());
  EXPECT_TRUE(board->bin()->findChild<QWidget*>(QStringLiteral("binEmptyHint"))->isVisible());
}

TEST_F(ChapterBoardTest, TheBinsAddZoneOpensTheNewTaskDialogForItsChapter) {
  // Records requests to open an editor, so the test can see which chapter the new task was meant
  // for.
  EditorIntentStubs editors{root.get()};
  addChapter("A", 10, 12);
  open();
  tapBand();
  ASSERT_TRUE(board->bin());
  AddDropZone* zone = board->bin()->addZone();
  // Aims at the centre of the zone's box, which need not be the centre of the widget.
  QTest::mouseClick(zone, Qt::LeftButton, {}, zone->box().center());
  EXPECT_EQ(editors.newTasks, QStringList{"chapter A"});
  EXPECT_EQ(editors.lastContext.data(), board->bin());
}

TEST_F(ChapterBoardTest, ABinMakesCardsOnlyNearTheView) {
  addChapter("A", 10, 12);
  // The numbers are padded to three digits, which makes the ids sort in counting order from t000
  // to t899.
  for (int i = 0; i < 900; ++i)
    make.task(QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0')), {.chapterId = QStringLiteral("A")});
  open();
  tapBand();
  ChapterTaskGrid* grid = board->bin()->grid();
  // 900 tasks in three columns make 300 rows, although only a small part of them has widgets.
  EXPECT_EQ(grid->rowCount(), 300);
  EXPECT_LT(grid->findChildren<TaskCard*>().size(), 100);
  // Jumps to the end, where the card of the last task must have been made.
  grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
  settle();
  EXPECT_TRUE(grid->liveUnits().contains(QStringLiteral("task:t899")));
  // The limit still holds after scrolling, so cards that left the view do not pile up.
  EXPECT_LT(grid->findChildren<TaskCard*>().size(), 100);
}

TEST_F(ChapterBoardTest, BandAndBinTakeTasksAndSubtasksButNoEvents) {
  addChapter("A", 10, 12);
  make.task("planned", {.assignedDate = march(9), .chapterId = QStringLiteral("A")});
  make.task("p");
  make.task("s", {.parentId = QStringLiteral("p")});
  make.event("e", DateTime::local(2026, 3, 9, 9));
  open({"planned", "p"}, {"e"});
  tapBand();
  ChapterBand* band = board->bands()[0];
  ChapterBin* bin = board->bin();
  // Not a Q_OBJECT class: found by its name, not its type.
  auto* pad = board->window()->findChild<QWidget*>(QStringLiteral("pad-e"));
  ASSERT_TRUE(pad);

  // Both pointers are cast to QWidget*, as a braced list needs a single element type.
  for (QWidget* target : {static_cast<QWidget*>(band), static_cast<QWidget*>(bin)}) {
    drags.over(pad, target, QPoint(target->width() / 2, target->height() - 5));
    // The event must be refused by the zone and must leave no hover tint on either widget.
    EXPECT_NE(drags.takingWidget(), target);
    EXPECT_FALSE(band->dropHovering());
    EXPECT_FALSE(bin->dropHovering());
    // Ends this drag so that the next target starts with a fresh one.
    drags.cancel();
  }

  // Filed but planned: the band takes it off its day only.
  drags.over(card("planned"), band, band->rect().center());
  EXPECT_EQ(drags.takingWidget(), band);
  EXPECT_TRUE(band->dropHovering());
  saveSnapshot(board->grab().toImage(), QStringLiteral("chapter_board_band_hovered"));
  drags.drop();
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to chapter"));
  EXPECT_FALSE(app.taskById(QStringLiteral("planned"))->assignedDate);
  // The chapter was right before the drop and stays as it was; the day is the only thing removed.
  EXPECT_EQ(app.taskById(QStringLiteral("planned"))->chapterId, QStringLiteral("A"));
  EXPECT_FALSE(band->dropHovering());

  // A subtask tints the bin, and its add zone takes one as well.
  QWidget* handle = card("p")->findChild<QWidget*>(QStringLiteral("subtaskHandle"));
  ASSERT_TRUE(handle);
  drags.over(handle, bin, QPoint(bin->width() / 2, bin->height() - 20));
  EXPECT_TRUE(bin->dropHovering());
  saveSnapshot(board->grab().toImage(), QStringLiteral("chapter_board_bin_hovered"));
  // Cancelling leaves s a subtask, so the same handle can be dragged again for the drop on the add
  // zone.
  drags.cancel();
  EXPECT_FALSE(bin->dropHovering());
  AddDropZone* zone = bin->addZone();
  drags.over(handle, zone, zone->box().center());
  EXPECT_TRUE(zone->active());
  drags.drop();
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote into chapter"));
  // The bin now holds the task that was already filed and the promoted subtask.
  EXPECT_EQ(board->bin()->grid()->tasks().size(), 2u);
}

}  // namespace
}  // namespace lumenfold::test
