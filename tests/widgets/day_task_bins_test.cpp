/*
 * Drives a week of day bins through simulated pointer drags and checks what a drop does to tasks,
 * events and the undo stack. A test first makes its records, then calls open(), which builds the
 * drag sources and the bins on one screen, and then drags from a source to a bin. Records come
 * first because open() looks the cards' tasks up by id. The helpers that read a column go through
 * the bins pointer, so they need open() to have run. Changes made outside a drag, such as an undo,
 * a resize or new days, are followed by settle() before the columns are read again.
 */
#include "widgets/tasks/day_task_bins.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/payload_pad.h"
#include "widgets/picture_sweep.h"
#include "widgets/pointer_drags.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/backlog_panel.h"

namespace lumenfold::test {
namespace {

using TaskPtr = std::shared_ptr<Task>;

DateTime march(int day) { return DateTime::local(2026, 3, day); }

// The Board's week (Sunday 8 to Saturday 14 March, today the 10th) as bins
// beside the sources a test drags from: cards of tasks and pads standing
// for event tiles.
class DayTaskBinsTest : public AgendaHarness {
 protected:
  // firstDay is a day of March and the other six follow it, so week(9) gives the 9th to the 15th.
  static QList<DateTime> week(int firstDay = 8) {
    QList<DateTime> days;
    for (int i = 0; i < 7; ++i) days << march(firstDay + i);
    return days;
  }

  // Lays out a fixed-width column of sources at the left and gives the bins the rest. A negative
  // binsHeight lets the bins fill the height; zero or more fixes it, and a stretch above pushes
  // them to the bottom. A second call makes new bins and pads, so pointers read from the earlier
  // screen must be fetched again.
  void open(QStringList sourceCards = {}, QStringList eventPads = {}, int binsHeight = -1, int sourcesWidth = 200) {
    auto* screen = new QWidget;
    LayoutScope::installProbing(screen);
    auto* row = new QHBoxLayout(screen);
    row->setContentsMargins(0, 0, 0, 0);
    auto* sources = new QVBoxLayout;
    for (const QString& id : sourceCards) sources->addWidget(new TaskCard({.task = app.taskById(id)}));
    // The pad starts without a parent and side adopts it when setLayout runs below. The pads map
    // keeps a plain pointer, so tests can find a pad by its event id but do not own it.
    for (const QString& id : eventPads)
      sources->addWidget(pads[id] = new PayloadPad(nullptr, DragPayload::of(EventDrag{id})));
    sources->addStretch();
    auto* side = new QWidget;
    side->setFixedWidth(sourcesWidth);
    side->setLayout(sources);
    row->addWidget(side);
    bins = new DayTaskBins(week());
    if (binsHeight >= 0) {
      auto* column = new QVBoxLayout;
      column->addStretch();
      bins->setFixedHeight(binsHeight);
      column->addWidget(bins);
      row->addLayout(column, 1);
    } else {
      row->addWidget(bins, 1);
    }
    // Showing and settling come last because drags aim at widget positions, which are known only
    // once the layout has run.
    root->setScreen(screen);
    root->show();
    settle();
  }
  void settle() { drags.settle(); }

  // Matches by day and not by index, so it finds the right column even after the week has shifted.
  // It gives null for a day that is not shown; listed(), spot() and dropOn() use the result
  // directly and so need a day of the current week.
  DayTaskColumn* bin(int day) const {
    for (DayTaskColumn* c : bins->columns())
      if (c->day() == march(day)) return c;
    return nullptr;
  }
  // Asks the bin's list for its tasks instead of counting card widgets, because a long list makes
  // cards for just a part of them.
  QStringList listed(int day) const {
    QStringList ids;
    for (const auto& t : bin(day)->list()->tasks()) ids << t->id;
    return ids;
  }
  // Half way across and 40 pixels above the bottom edge, in the bin's own coordinates, which keeps
  // the pointer clear of the header and add zone at the top.
  QPoint spot(int day) const { return {bin(day)->width() / 2, bin(day)->height() - 40}; }

  // Hovers and releases in one go. Tests that look at the hover state call over() and drop()
  // themselves.
  void dropOn(QWidget* from, int day) {
    drags.over(from, bin(day), spot(day));
    drags.drop();
  }
  bool binTakes(int day) const { return drags.takingWidget() == bin(day); }
  // An empty result means the task has no day. The id must belong to a task in the app, as the
  // pointer is used unchecked.
  std::optional<DateTime> dayOf(const char* id) const { return app.taskById(QString::fromLatin1(id))->assignedDate; }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  qsizetype undoDepth() const { return app.undo().undoStack().size(); }

  // These initialisers use app and root, which come from the base class and so are constructed
  // before them. root must already point to something by then, because drags dereferences it.
  ModelRecords make{app};
  DayTaskBins* bins = nullptr;
  QHash<QString, PayloadPad*> pads;
  PointerDrags drags{*root};
};

TEST_F(DayTaskBinsTest, ATaskPullsItsOpenPrerequisitesAlongInOneStep) {
  make.chapter(QStringLiteral("ch"));
  // a needs b (undated, filed) and three that stay; b needs c, planned
  // later and batched with c2.
  make.task("a", {.dependencyIds = {"b", "done", "parked", "sooner"}});
  make.task("b", {.dependencyIds = {"c"}, .chapterId = QStringLiteral("ch")});
  make.task("c", {.assignedDate = march(13), .batchId = QStringLiteral("B"), .batchOrder = 0});
  make.task("c2", {.batchId = QStringLiteral("B"), .batchOrder = 1});
  make.task("done", {.isCompleted = true});
  make.task("parked", {.archived = true});
  make.task("sooner", {.assignedDate = march(11)});
  // Only a gets a card, so the others can move only through their links to it.
  open({"a"});
  // Taken after the setup, so that whatever the records added to the undo stack does not count.
  const qsizetype depth = undoDepth();

  dropOn(card("a"), 12);

  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign"));
  // a pulls in b, b pulls in c, and c brings c2 from its batch, which makes four tasks on the
  // 12th. c moves although it was planned, since the 13th is later than the 12th; sooner stays, as
  // the 11th already comes before a.
  for (const char* id : {"a", "b", "c", "c2"}) EXPECT_EQ(dayOf(id), march(12)) << id;
  // Landing on a day also takes a task out of its chapter, even one that was pulled along.
  EXPECT_FALSE(app.taskById(QStringLiteral("b"))->chapterId);
  EXPECT_FALSE(dayOf("done"));
  EXPECT_FALSE(dayOf("parked"));
  EXPECT_EQ(dayOf("sooner"), march(11));
  EXPECT_EQ(listed(12).size(), 4);
  EXPECT_EQ(listed(13), QStringList());

  // One undo has to put everything back: the missing days, c's own 13th and b's chapter.
  app.undo().undo();
  settle();
  for (const char* id : {"a", "b", "c2"}) EXPECT_FALSE(dayOf(id)) << id;
  EXPECT_EQ(dayOf("c"), march(13));
  EXPECT_EQ(app.taskById(QStringLiteral("b"))->chapterId, QStringLiteral("ch"));
  EXPECT_EQ(listed(13), QStringList{"c"});
}

TEST_F(DayTaskBinsTest, ATaskAlreadyThereIsTakenOnlyOutOfItsChapter) {
  make.chapter(QStringLiteral("ch"));
  make.task("loose", {.assignedDate = march(12)});
  make.task("filed", {.assignedDate = march(12), .chapterId = QStringLiteral("ch")});
  open({"loose", "filed"});
  const qsizetype depth = undoDepth();

  // loose is on the 12th already and has no chapter, so a drop would change nothing. The bin
  // therefore refuses it while hovering, and the release adds no undo step.
  drags.over(card("loose"), bin(12), spot(12));
  EXPECT_FALSE(binTakes(12));
  EXPECT_EQ(bin(12)->hover(), DayTaskColumn::Hover::none);
  drags.drop();
  EXPECT_EQ(undoDepth(), depth);
  EXPECT_EQ(dayOf("loose"), march(12));

  // Filed under a chapter, the same day takes it out of the chapter.
  drags.over(card("filed"), bin(12), spot(12));
  EXPECT_TRUE(binTakes(12));
  EXPECT_EQ(bin(12)->hover(), DayTaskColumn::Hover::accepted);
  drags.drop();
  EXPECT_EQ(bin(12)->hover(), DayTaskColumn::Hover::none);
  EXPECT_EQ(undoDepth(), depth + 1);
  EXPECT_EQ(dayOf("filed"), march(12));
  EXPECT_FALSE(app.taskById(QStringLiteral("filed"))->chapterId);
}

TEST_F(DayTaskBinsTest, ASelectedTaskBringsTheSelectionWithWholeBatches) {
  make.task("a");
  make.task("loose");
  // The counter in the loop header numbers the batch, giving x, y and z the orders 0, 1 and 2.
  for (int i = 0; const char* id : {"x", "y", "z"})
    make.task(id, {.batchId = QStringLiteral("B"), .batchOrder = i++});
  open({"a", "y"});

  // One batched task alone plans its whole batch.
  dropOn(card("y"), 9);
  for (const char* id : {"x", "y", "z"}) EXPECT_EQ(dayOf(id), march(9)) << id;
  EXPECT_FALSE(dayOf("a"));

  // The selection names only x of the batch, yet y and z must follow it. All three were on the 9th
  // from the drop above, so that bin ends up empty.
  app.selection().replace(SelectionKind::Task, {"a", "x"});
  dropOn(card("a"), 14);
  EXPECT_EQ(undoLabel(), QStringLiteral("Assign"));
  for (const char* id : {"a", "x", "y", "z"}) EXPECT_EQ(dayOf(id), march(14)) << id;
  EXPECT_FALSE(dayOf("loose"));
  EXPECT_TRUE(listed(9).isEmpty());
  EXPECT_EQ(listed(14).size(), 4);
}

TEST_F(DayTaskBinsTest, ATaskDueBeforeTheDayTurnsTheBinRed) {
  // Due at 18:00 on the 11th. The comparison goes by day, so the 11th is still in time and the
  // 12th is the first late day.
  make.task("due", {.dueDate = DateTime::local(2026, 3, 11, 18)});
  make.task("free");
  open({"due", "free"});
  const Theme& theme = ThemeScope::of(bins);
  // Renders the bin and reads its leftmost pixel at half height, which lies on the left border, so
  // the check covers what is drawn and not just the hover state.
  const auto borderOf = [&](int day) { return bin(day)->grab().toImage().pixelColor(0, bin(day)->height() / 2); };

  const struct {
    const char* task;
    int day;
    DayTaskColumn::Hover hover;
  } cases[] = {
      {"due", 12, DayTaskColumn::Hover::pastDue},
      {"due", 11, DayTaskColumn::Hover::accepted},
      {"due", 10, DayTaskColumn::Hover::accepted},
      {"free", 14, DayTaskColumn::Hover::accepted},
  };
  // Each row hovers, leaves and cancels, so nothing gets planned and the rows do not affect one
  // another. The pointer leaves for the 14th, or for the 13th when the 14th is the bin being
  // tested.
  for (const auto& tc : cases) {
    drags.over(card(tc.task), bin(tc.day), spot(tc.day));
    EXPECT_EQ(bin(tc.day)->hover(), tc.hover) << tc.task << tc.day;
    const bool red = borderOf(tc.day) == theme.color(theme.colors.error);
    EXPECT_EQ(red, tc.hover == DayTaskColumn::Hover::pastDue) << tc.task << tc.day;
    // Moving on clears the look.
    drags.moveTo(bin(tc.day == 14 ? 13 : 14), QPoint(5, 5));
    EXPECT_EQ(bin(tc.day)->hover(), DayTaskColumn::Hover::none);
    drags.cancel();
  }
  // The warning does not stop the drop.
  dropOn(card("due"), 12);
  EXPECT_EQ(dayOf("due"), march(12));
}

TEST_F(DayTaskBinsTest, BinsShowFromSeventyTwoPixelsAndKeepTheirDays) {
  // The two heights sit on either side of the threshold: one pixel short hides the seven bins, the
  // exact height shows them.
  for (const int height : {71, 72}) {
    open({}, {}, height);
    // If the layout had not granted the fixed height, the count below would prove nothing.
    ASSERT_EQ(bins->height(), height);
    int shown = 0;
    for (DayTaskColumn* c : bins->columns()) shown += c->isVisible();
    EXPECT_EQ(shown, height < DayTaskBins::kMinHeight ? 0 : 7) << height;
  }
  // Seven equal bins after the gutter, edge to edge.
  int left = DayTaskBins::kLeadWidth;
  // Uses the bins from the last pass, 72 pixels high. Dividing by seven can leave a remainder, so
  // widths may be off by a pixel, but the starts must chain without a gap. QRect::right() is the
  // last pixel inside, hence the +1 for the next start.
  for (DayTaskColumn* c : bins->columns()) {
    EXPECT_EQ(c->x(), left);
    EXPECT_NEAR(c->width(), (bins->width() - DayTaskBins::kLeadWidth) / 7.0, 1);
    left = c->geometry().right() + 1;
  }
  EXPECT_EQ(left, bins->width());

  // A week shifted by a day keeps six bins.
  const QList<DayTaskColumn*> before = bins->columns();
  bins->setDays(week(9));
  settle();
  ASSERT_EQ(bins->columns().size(), 7);
  // Comparing pointers shows that the widgets were kept and not rebuilt: the column for the 9th
  // moves from index 1 to index 0, and so on. Only the 15th had no column before.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(bins->columns()[i], before[i + 1]);
  EXPECT_EQ(bins->columns()[6]->day(), march(15));
  EXPECT_TRUE(bins->columns()[6]->isVisible());
}

TEST_F(DayTaskBinsTest, ADroppedEventGoesAndItsTasksLandOnTheDay) {
  make.chapter(QStringLiteral("ch"));
  const TaskPtr t1 = make.task("t1", {.chapterId = QStringLiteral("ch")});
  const TaskPtr t2 = make.task("t2", {.assignedDate = march(9)});
  make.event(QStringLiteral("e1"), DateTime::local(2026, 3, 11, 9), {.taskIds = {"t1"}});
  // The link is stored on both sides, so the task has to list the event just as the event lists
  // the task.
  t1->eventIds << QStringLiteral("e1");
  make.event(QStringLiteral("e2"), DateTime::local(2026, 3, 11, 11), {.taskIds = {"t2"}});
  t2->eventIds << QStringLiteral("e2");
  open({}, {"e1", "e2"});

  auto* hint = bin(13)->findChild<DropToDeleteEventHint*>();
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->message(), QStringLiteral("Release to delete event — its tasks land here"));
  drags.over(pads["e1"], bin(13), spot(13));
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->geometry(), bin(13)->rect());
  // The empty-bin hint gives way while the delete hint covers the bin and returns once the pointer
  // has left.
  const auto emptyHint = [&] { return bin(13)->findChild<QWidget*>(QStringLiteral("binEmptyHint")); };
  EXPECT_FALSE(emptyHint()->isVisible());
  // The hint lets the pointer through to the add zone beneath.
  drags.moveTo(bin(13)->addZone(), bin(13)->addZone()->box().center());
  EXPECT_TRUE(hint->isVisible());
  drags.moveTo(bin(12), spot(12));
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(emptyHint()->isVisible());
  drags.moveTo(bin(13), spot(13));
  drags.drop();
  EXPECT_FALSE(hint->isVisible());
  EXPECT_FALSE(app.eventById(QStringLiteral("e1")));
  EXPECT_EQ(undoLabel(), QStringLiteral("Delete event"));
  EXPECT_EQ(dayOf("t1"), march(13));
  // t1 was obtained before the drop, so this passes only if the app changes that same object.
  EXPECT_FALSE(t1->chapterId);
  EXPECT_EQ(listed(13), QStringList{"t1"});

  // The dragged event is itself the selection here. Its task already had a day, and the drop moves
  // it from the 9th to the 14th.
  app.selection().replace(SelectionKind::Event, {"e2"});
  dropOn(pads["e2"], 14);
  EXPECT_EQ(dayOf("t2"), march(14));
  EXPECT_TRUE(listed(9).isEmpty());
}

TEST_F(DayTaskBinsTest, DroppedSubtasksBecomeTasksOfTheDayOnBinAndZone) {
  make.task("p");
  make.task("s1", {.parentId = QStringLiteral("p")});
  make.task("s2", {.parentId = QStringLiteral("p")});
  open({"p"});
  // Looked up again for every drag, since the first promotion removes a subtask from the card and
  // an earlier pointer might no longer be the right one.
  const auto handle = [&] { return card("p")->findChild<QWidget*>(QStringLiteral("subtaskHandle")); };
  ASSERT_TRUE(handle());

  drags.over(handle(), bin(11), spot(11));
  EXPECT_EQ(bin(11)->hover(), DayTaskColumn::Hover::accepted);
  drags.drop();
  EXPECT_EQ(undoLabel(), QStringLiteral("Promote subtask"));
  ASSERT_EQ(listed(11).size(), 1);
  // The test does not fix whether the handle belongs to s1 or s2, so the promoted task is found
  // through the bin's list.
  const TaskPtr first = app.taskById(listed(11).front());
  EXPECT_FALSE(first->parentId);

  AddDropZone* zone = bin(10)->addZone();
  // The add zone takes the drop itself, and the result must match a drop on the bin around it.
  drags.over(handle(), zone, zone->box().center());
  EXPECT_TRUE(zone->active());
  drags.drop();
  ASSERT_EQ(listed(10).size(), 1);
  EXPECT_FALSE(app.taskById(listed(10).front())->parentId);
}

TEST_F(DayTaskBinsTest, TheAddZoneOpensTheNewTaskDialogForItsDay) {
  // The stubs record the request for a new task, so the day and the context can be read back
  // without a dialog.
  EditorIntentStubs editors{root.get()};
  open();
  AddDropZone* zone = bin(12)->addZone();
  QTest::mouseClick(zone, Qt::LeftButton, {}, zone->box().center());
  EXPECT_EQ(editors.newTasks, QStringList{"day 2026-3-12"});
  // The context passed on is the bin, not the zone that was clicked.
  EXPECT_EQ(editors.lastContext.data(), bin(12));
}

TEST_F(DayTaskBinsTest, TheHeaderNamesTheDayOnTheDesktopOnly) {
  make.task("t", {.assignedDate = march(10)});
  open();
  EXPECT_EQ(bin(9)->headerText(), QStringLiteral("Mon 3/9"));
  EXPECT_EQ(bin(14)->headerText(), QStringLiteral("Sat 3/14"));
  EXPECT_TRUE(bin(9)->showsHeader());
  // The add zone sits under the header, the list under the zone.
  EXPECT_GT(bin(10)->addZone()->y(), 0);
  EXPECT_EQ(listed(10), QStringList{"t"});
  EXPECT_TRUE(bin(9)->findChild<QWidget*>(QStringLiteral("binEmptyHint"))->isVisible());
  EXPECT_FALSE(bin(10)->findChild<QWidget*>(QStringLiteral("binEmptyHint"))->isVisible());

  // At 560 pixels wide the header goes, and the add zone moves up to take its place at y 0.
  root->resize(560, 800);
  settle();
  for (DayTaskColumn* c : bins->columns()) {
    EXPECT_FALSE(c->showsHeader());
    EXPECT_EQ(c->addZone()->y(), 0);
  }
}

TEST_F(DayTaskBinsTest, ABinMakesCardsOnlyNearTheView) {
  constexpr int kTasks = 2000;
  // Padding to four digits gives the ids t0000 to t1999.
  for (int i = 0; i < kTasks; ++i)
    make.task(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')), {.assignedDate = march(12)});
  QElapsedTimer timer;
  timer.start();
  open();
  const qint64 openMs = timer.elapsed();
  // The list must count all 2000 tasks while holding fewer than 40 cards, which keeps opening a
  // crowded day cheap.
  ASSERT_EQ(bin(12)->list()->unitCount(), kTasks);
  EXPECT_LT(bin(12)->findChildren<TaskCard*>().size(), 40);
  timer.restart();
  app.assignTaskToDate(QStringLiteral("t0000"), march(13));
  settle();
  // The times are printed and not checked, so a slow machine cannot fail the test.
  std::printf("bins with %d tasks on a day: open %lld ms, rebuild after a change %lld ms\n", kTasks,
              openMs, timer.elapsed());
  EXPECT_EQ(listed(13), QStringList{"t0000"});
}

TEST_F(DayTaskBinsTest, Pictures) {
  make.task("Plan the garden", {.assignedDate = march(8)});
  make.task("Call the plumber about the leaking kitchen tap before the weekend comes around again",
            {.assignedDate = march(9)});
  for (int i = 0; const char* id : {"Buy soil", "Sow tomatoes", "Water seedlings"})
    make.task(id, {.assignedDate = march(10), .batchId = QStringLiteral("B"), .batchOrder = i++});
  make.task("Write report", {.assignedDate = march(11)});
  make.task("Review slides", {.assignedDate = march(11)});
  make.task("Dentist", {.assignedDate = march(12)});
  make.task("Tax forms", {.assignedDate = march(14)});
  // Due on the 10th and held over the 12th below, which gives the picture of the late look.
  make.task("Send invoice", {.dueDate = march(10)});
  const TaskPtr held = make.task("Pack boxes");
  make.event(QStringLiteral("Move"), DateTime::local(2026, 3, 11, 9), {.taskIds = {held->id}});
  held->eventIds << QStringLiteral("Move");
  // The body runs once for each setting and calls open() again, so cards and pads are looked up
  // afresh each time.
  eachPictureSetting(*root, [&](const QString& suffix) {
    // A root narrower than 600 pixels gets a source column of 100 instead of 200, leaving more
    // room for the bins.
    open({"Send invoice"}, {"Move"}, -1, root->width() < 600 ? 100 : 200);
    saveSnapshot(root->grab().toImage(), QStringLiteral("day_bins") + suffix);

    drags.over(card("Send invoice"), bin(12), spot(12));
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("day_bins_late") + suffix);
    // Cancelling instead of dropping leaves the records as they were, so the next picture and the
    // next setting start from the same data.
    drags.cancel();

    drags.over(pads["Move"], bin(13), spot(13));
    root->paintNow();
    saveSnapshot(root->grab().toImage(), QStringLiteral("day_bins_event_hint") + suffix);
    drags.cancel();
  });
}

}  // namespace
}  // namespace lumenfold::test
