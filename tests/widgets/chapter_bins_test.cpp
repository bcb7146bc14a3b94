#include "widgets/chapter_bins.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/selection_actions.h"
#include "widgets/task_drags.h"

namespace lumenfold::test {
namespace {

DateTime march(int day) { return DateTime::local(2026, 3, day); }

std::shared_ptr<Chapter> chapter(const QString& id, int first, int last) {
  return std::make_shared<Chapter>(Chapter::Args{
      .id = id, .name = id, .note = "", .startDate = march(first), .endDate = march(last)});
}

// "days 978 500 ...; bin A x,y wxh; band A x,y w raised open before after".
QString describe(const ChapterBoardLayout& layout) {
  if (!layout.shown) return QStringLiteral("nothing");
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
    const std::vector<std::shared_ptr<Chapter>>& chapters;
    std::optional<QString> opened;
    QString expected;
  };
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
    const auto lanes = chapterBandLanes(c.chapters, week.front());
    EXPECT_EQ(describe(chapterBoardLayout(c.size, week, lanes, c.opened)), c.expected);
  }
  const ChapterBoardLayout open = chapterBoardLayout({748, 1000}, week,
                                                     chapterBandLanes(aAndB, week.front()), "A");
  ASSERT_TRUE(open.bin);
  EXPECT_EQ(open.bin->columns, 3);
  EXPECT_EQ(open.dayColumns[6], QRectF(648, 0, 100, 956));
}

TEST(ChapterGridRows, FillsRowsLeftToRightAndPadsTheLast) {
  const std::vector<int> five{1, 2, 3, 4, 5};
  const auto rows = chapterGridRows(five, 2);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::optional<int>>{1, 2}));
  EXPECT_EQ(rows[2], (std::vector<std::optional<int>>{5, std::nullopt}));
  EXPECT_TRUE(chapterGridRows(five, 0).empty());
  EXPECT_EQ(chapterGridRows(five, 5).size(), 1u);
  EXPECT_TRUE(chapterGridRows(std::vector<int>{}, 3).empty());
}

// A planner with a chapter "ch" and tasks to file under it.
class ChapterDropsTest : public ::testing::Test {
 protected:
  ChapterDropsTest() { app.undo().enable(); }

  std::shared_ptr<Task> task(const QString& id) { return app.taskById(id); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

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
  make.task("c", {.batchId = QStringLiteral("B"), .batchOrder = 0});
  make.task("c2", {.batchId = QStringLiteral("B"), .batchOrder = 1});
  make.task("c3", {.assignedDate = march(12), .batchId = QStringLiteral("B"), .batchOrder = 2});
  make.task("left");
  app.selection().replace(SelectionKind::Task, {"a", "b", "c"});
  const qsizetype depth = undoDepth();

  moveTasksToChapter(app, dragSet(app, task("a")), ch);

  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Add to chapter"));
  for (const char* id : {"a", "b", "c", "c2", "c3"}) {
    EXPECT_EQ(task(id)->chapterId, QStringLiteral("ch")) << id;
    EXPECT_FALSE(task(id)->assignedDate) << id;
  }
  EXPECT_FALSE(task("left")->chapterId);

  app.undo().undo();
  EXPECT_EQ(task("a")->assignedDate, march(10));
  EXPECT_FALSE(task("a")->chapterId);
  EXPECT_EQ(task("b")->assignedDate, march(11));
  EXPECT_EQ(task("b")->chapterId, QStringLiteral("ch"));
  EXPECT_EQ(task("c3")->assignedDate, march(12));
  for (const char* id : {"c", "c2", "c3"}) EXPECT_FALSE(task(id)->chapterId) << id;

  // Nothing to move, no step.
  moveTasksToChapter(app, {}, ch);
  EXPECT_EQ(undoDepth(), depth);
}

TEST_F(ChapterDropsTest, ASubtaskBecomesAnUndatedTaskOfTheChapterInOneStep) {
  make.task("p", {.assignedDate = march(10)});
  make.task("s", {.parentId = QStringLiteral("p")});
  const qsizetype depth = undoDepth();

  promoteSubtaskToChapter(app, SubtaskDrag{"p", "s"}, ch);

  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote into chapter"));
  const TaskList filed = app.tasksForChapter(*ch);
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed.front()->name, QStringLiteral("s"));
  EXPECT_FALSE(filed.front()->parentId);
  EXPECT_FALSE(filed.front()->assignedDate);

  app.undo().undo();
  EXPECT_TRUE(app.tasksForChapter(*ch).empty());
  EXPECT_EQ(task("s")->parentId, QStringLiteral("p"));
}

}  // namespace
}  // namespace lumenfold::test
