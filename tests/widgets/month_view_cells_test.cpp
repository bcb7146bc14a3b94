/*
 * Places MonthDayCell widgets by hand on the screen of a real application root and drives them
 * with synthetic mouse and key events. The fixture builds the cells, records what their hooks
 * report, and offers a press, move and release sequence for drags. Results are then read from the
 * cells' rectangles and pixels, the drag manager, the selection, the undo stack and the stored
 * tasks and events. Cells must be shown and settled before they are pressed or grabbed, and a drag
 * has to end with a release before the next one begins.
 */
#include "widgets/month/month_view_cells.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QPainter>
#include <QToolTip>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "widgets/agenda_harness.h"
#include "widgets/editor_intent_stubs.h"
#include "widgets/event_editor_stubs.h"
#include "widgets/kit/theme.h"
#include "widgets/menu_test_support.h"
#include "widgets/paint_log.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

DateTime march(int day, int hour = 0, int minute = 0) {
  return DateTime::local(2026, 3, day, hour, minute);
}

using Events = std::vector<std::shared_ptr<Event>>;
using Tasks = std::vector<std::shared_ptr<Task>>;

// Cells placed by hand on a screen of the production root, with the month
// view's hooks recorded.
class MonthCellTest : public AgendaHarness {
 protected:
  MonthCellTest() {
    // The root shows this widget as its screen; the pointer is kept because addCell makes it the
    // parent of the cells.
    screen = new QWidget;
    root->setScreen(screen);
  }
  ~MonthCellTest() override {
    // Menus, dialogs and the tooltip are windows of their own, and one left open would show up in
    // the next test's checks.
    closeDialogsAndMenus();
    QToolTip::hideText();
  }

  // The cells share one `range`, so setting it once reaches all of them, and their hooks append to
  // the fixture's lists in the order of the calls.
  MonthDayCell* addCell(DateTime day, QRect box, Events events = {}, Tasks tasks = {},
                        int laneDepth = 0, bool inMonth = true) {
    auto* cell = new MonthDayCell(
        app, day, inMonth, &range, [this](DateTime d) { opened.append(d); },
        {.start = [this](DateTime d) { calls.append(QStringLiteral("start ") + dayKey(d)); },
         .update = [this](QPoint global) { updates.append(global); },
         .end = [this] { calls.append(QStringLiteral("end")); }},
        screen);
    cell->setGeometry(box);
    cell->setItems(std::move(events), std::move(tasks), laneDepth);
    // A child added to a parent that is already visible stays hidden until shown; cells added
    // earlier appear together with the root.
    if (screen->isVisible()) cell->show();
    return cell;
  }
  void show() {
    root->show();
    settle();
  }
  // Order matters: queued events may post deletions, processEvents leaves those waiting, and
  // painting last shows the state after both.
  void settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    root->paintNow();
  }

  std::shared_ptr<Event> event(const QString& id, DateTime start, bool hard = false) {
    return make.event(id, start, {.isHard = hard});
  }

  // Chips are numbered with the day's events first and its tasks after them. The index must belong
  // to a chip that fits, not to an item behind the "more" mark.
  QPoint chipCenter(MonthDayCell* cell, int chip) const {
    return cell->chipRects().at(chip).center().toPoint();
  }
  void click(MonthDayCell* cell, QPoint at, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(cell, Qt::LeftButton, modifiers, at);
  }
  // Presses a chip and moves far enough to drag it, then over `to`.
  void dragChip(MonthDayCell* from, int chip, QWidget* to, QPoint toLocal) {
    // During a drag the pressed widget keeps receiving the mouse, so later moves and the release
    // are sent to it and not to the cell below the pointer.
    grabbed = from;
    const QPoint start = chipCenter(from, chip);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    // Three times the start distance makes sure the press has become a drag before the pointer
    // heads for the target.
    QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
    moveTo(to, toLocal);
  }
  void moveTo(QWidget* to, QPoint toLocal) {
    // Goes from the target's coordinates through global ones to those of the pressed cell. The
    // result may be negative or beyond that cell's edge.
    pointer = grabbed->mapFromGlobal(to->mapToGlobal(toLocal));
    QTest::mouseMove(grabbed, pointer);
  }
  void drop() {
    // Releases where moveTo last went, so a dragChip has to come first.
    QTest::mouseRelease(grabbed, Qt::LeftButton, {}, pointer);
    grabbed = nullptr;
    settle();
  }
  bool accepting(QWidget* widget) const {
    DropTarget* target = root->dragManager().acceptingTarget();
    return target && target->widget() == widget;
  }
  QColor pixel(MonthDayCell* cell, QPointF at) const {
    // Grabbing renders the cell itself, whatever lies over it. The point is used directly as an
    // image pixel, which holds at a device pixel ratio of 1.
    return cell->grab().toImage().pixelColor(at.toPoint());
  }

  ModelRecords make{app};
  MonthRange range;
  QWidget* screen = nullptr;
  QList<DateTime> opened;
  QStringList calls;
  QList<QPoint> updates;
  // The cell that received the press; null between drags.
  QWidget* grabbed = nullptr;
  // The last drag position, in the coordinates of `grabbed`.
  QPoint pointer;
};

// --- Capacity

struct FitCase {
  const char* name;
  // Height of the whole cell, including the 26 px above the bands and chips.
  int height;
  int laneDepth;
  int items;
  int chips;
  // Height of the "more" mark, 0 when there is none.
  double more;
};

TEST_F(MonthCellTest, ShowsTheChipsThatFitAndTheMoreMarkBelowThem) {
  // Below the 26 px header a band row takes 24 px and a chip 19, gap included. Five items in 76
  // px: four would fit, but the last place goes to the mark, leaving three. With two band rows and
  // no room for a chip, 10 px still hold a mark and 9 do not. Seven items stop at five chips
  // although eight would fit, so free height alone does not decide.
  const FitCase cases[] = {
      {"five items in four rows", 26 + 4 * 19, 0, 5, 3, 18},
      {"four items in four rows", 26 + 4 * 19, 0, 4, 4, 0},
      {"two band rows and 10 px left", 26 + 48 + 10, 2, 1, 0, 10},
      {"two band rows and 9 px left", 26 + 48 + 9, 2, 1, 0, 0},
      {"seven items with room for eight", 26 + 8 * 19, 0, 7, 5, 18},
      {"three band rows over a short cell", 60, 3, 2, 0, 0},
      {"nothing on the day", 26 + 4 * 19, 1, 0, 0, 0},
  };
  // Seven tasks cover the largest case; each case takes its first `items` of them.
  Tasks pool;
  for (int i = 0; i < 7; ++i) pool.push_back(make.task(QStringLiteral("t%1").arg(i)));
  show();
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The same numbers are checked twice, in the bare calculation and in the rectangles of a real
    // cell, so the two cannot drift apart.
    const MonthCellFit fit = monthCellFit(c.height, c.laneDepth, c.items);
    EXPECT_EQ(fit.chips, c.chips);
    EXPECT_EQ(fit.moreHeight, c.more);

    MonthDayCell* cell = addCell(march(11), QRect(0, 0, 120, c.height),
                                 {}, Tasks(pool.begin(), pool.begin() + c.items), c.laneDepth);
    const QList<QRectF> chips = cell->chipRects();
    ASSERT_EQ(chips.size(), c.chips);
    // With two band rows the chips start at 26 + 48 = 74. They are 116 px wide in a 120 px cell,
    // leaving 2 px on either side.
    const double top = 26 + 24 * c.laneDepth;
    for (int i = 0; i < chips.size(); ++i)
      EXPECT_EQ(chips[i], QRectF(2, top + 19 * i, 116, 18)) << "chip " << i;
    if (c.more > 0) {
      ASSERT_TRUE(cell->moreRect());
      // The mark takes the place of the next chip: after three chips and no bands it starts at 26
      // + 57 = 83.
      EXPECT_EQ(cell->moreRect()->top(), top + 19 * c.chips);
      EXPECT_EQ(cell->moreRect()->height(), c.more);
    } else {
      EXPECT_FALSE(cell->moreRect());
    }
    // Each case uses the same spot on the screen, so the cell has to go before the next one is
    // placed.
    delete cell;
  }
}

// Cells of one month share their laid-out texts: today's bold number and
// another month's plain one, a name cut short in a narrow cell and whole
// in a wide one, must each paint as a cell that lays out its own.
TEST_F(MonthCellTest, CellsSharingTheirTextsPaintAsTheyWouldAlone) {
  const QString name = QStringLiteral("Quarterly planning with the whole team");
  const Events events{event(QStringLiteral("a"), march(10, 9, 30)),
                      event(QStringLiteral("b"), march(10, 9, 30))};
  for (const auto& e : events) e->name = name;
  struct Look {
    DateTime day;
    int width;
    bool inMonth;
  };
  // The four cells show the same day number and the same name, in two styles and two widths. A
  // cache that looked texts up by their wording alone would hand one cell the layout of another.
  const Look looks[] = {{march(10), 160, true},
                        {DateTime::local(2026, 4, 10), 160, false},
                        {march(10), 70, true},
                        {DateTime::local(2026, 4, 10), 70, false}};
  auto shared = std::make_shared<MonthTextCache>();
  QList<std::pair<MonthDayCell*, MonthDayCell*>> pairs;
  int x = 0;
  for (const Look& look : looks) {
    MonthDayCell* alone = addCell(look.day, QRect(x, 0, look.width, 120), events, {}, 0,
                                  look.inMonth);
    MonthDayCell* sharing = addCell(look.day, QRect(x, 130, look.width, 120), events, {}, 0,
                                    look.inMonth);
    // Set before the first paint, so the four sharing cells fill and read one cache while their
    // twins lay out their own texts.
    sharing->setTextCache(shared);
    pairs.append(std::pair{alone, sharing});
    x += look.width + 10;
  }
  show();
  for (int i = 0; i < pairs.size(); ++i)
    EXPECT_TRUE(pairs[i].first->grab().toImage() == pairs[i].second->grab().toImage())
        << "cell " << i;
}

// --- Drops

TEST_F(MonthCellTest, TakesTasksForItsDayTintedByTheDueDate) {
  // The two tasks cover both outcomes over the 12th: one is due on the 10th and may still be
  // dropped there, the other is already planned for that day.
  auto due = make.task(QStringLiteral("due"), {.assignedDate = march(9), .dueDate = march(10)});
  auto planned = make.task(QStringLiteral("planned"), {.assignedDate = march(12)});
  MonthDayCell* source = addCell(march(9), QRect(0, 0, 150, 120), {}, {due, planned});
  MonthDayCell* tenth = addCell(march(10), QRect(150, 0, 150, 120));
  MonthDayCell* twelfth = addCell(march(12), QRect(300, 0, 150, 120), {}, {planned});
  show();

  dragChip(source, 0, twelfth, QPoint(75, 100));
  EXPECT_TRUE(accepting(twelfth));
  EXPECT_EQ(twelfth->hover(), MonthDayCell::Hover::pastDue) << "after the due day";
  // Passing over the due day and back also shows that a cell drops its tint when the pointer
  // leaves it.
  moveTo(tenth, QPoint(75, 100));
  EXPECT_EQ(tenth->hover(), MonthDayCell::Hover::accepted) << "on the due day itself";
  EXPECT_EQ(twelfth->hover(), MonthDayCell::Hover::none);
  moveTo(twelfth, QPoint(75, 100));
  drop();
  EXPECT_EQ(twelfth->hover(), MonthDayCell::Hover::none);
  EXPECT_TRUE(sameDay(*app.taskById("due")->assignedDate, march(12)));
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Assign task"));

  // Already planned for the 12th: that cell refuses it.
  const auto depth = app.undo().undoStack().size();
  // The source cell was not given new items after the first drop, so chip 1 is still the planned
  // task.
  dragChip(source, 1, twelfth, QPoint(75, 100));
  EXPECT_FALSE(accepting(twelfth));
  EXPECT_EQ(twelfth->hover(), MonthDayCell::Hover::none);
  drop();
  // A refused drop must leave no undo step behind.
  EXPECT_EQ(app.undo().undoStack().size(), depth);
}

TEST_F(MonthCellTest, DropsTheWholeSelectionInOneStep) {
  auto one = make.task(QStringLiteral("one"));
  auto two = make.task(QStringLiteral("two"));
  MonthDayCell* source = addCell(march(9), QRect(0, 0, 150, 120), {}, {one, two});
  MonthDayCell* target = addCell(march(13), QRect(150, 0, 150, 120));
  show();
  app.selection().replace(SelectionKind::Task, {"one", "two"});

  // The drag starts on "two", and "one" has to move along because it is selected as well.
  dragChip(source, 1, target, QPoint(75, 60));
  ASSERT_TRUE(root->dragManager().feedback());
  EXPECT_TRUE(root->dragManager().feedback()->findChild<QWidget*>(QStringLiteral("taskDragChip")));
  drop();
  EXPECT_TRUE(sameDay(*app.taskById("one")->assignedDate, march(13)));
  EXPECT_TRUE(sameDay(*app.taskById("two")->assignedDate, march(13)));
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Assign 2 tasks"));
}

struct EventDropCase {
  const char* name;
  bool hard;
  // Day of March that receives the drop; cellFor has a cell for the 27th, the 29th and the 30th.
  int onto;
  bool taken;
};

// Berlin moves its clocks forward in the night to Sunday the 29th.
TEST_F(MonthCellTest, MovesSoftEventsToTheDayAtTheSameTimeOfDay) {
  // The clock change tells calendar days from hours. 48 hours after 9:30 on the 27th is 10:30
  // local time on the 29th, so keeping 9:30 means moving by date.
  const EventDropCase cases[] = {
      {"a hard event", true, 29, false},
      {"onto its own day", false, 27, false},
      {"onto the day of the clock change", false, 29, true},
      {"onto the day after", false, 30, true},
  };
  MonthDayCell* source = addCell(march(27), QRect(0, 0, 150, 120));
  MonthDayCell* sunday = addCell(march(29), QRect(150, 0, 150, 120));
  MonthDayCell* monday = addCell(march(30), QRect(300, 0, 150, 120));
  const auto cellFor = [&](int day) { return day == 27 ? source : day == 29 ? sunday : monday; };
  show();
  for (const EventDropCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto moved = event(QStringLiteral("e"), march(27, 9, 30), c.hard);
    // The cell gets the new event object in each round, since the one from the round before has
    // been removed.
    source->setItems({moved}, {}, 0);
    const auto depth = app.undo().undoStack().size();
    MonthDayCell* target = cellFor(c.onto);
    dragChip(source, 0, target, QPoint(75, 100));
    EXPECT_EQ(accepting(target), c.taken);
    EXPECT_EQ(target->hover(),
              c.taken ? MonthDayCell::Hover::accepted : MonthDayCell::Hover::none);
    drop();
    const DateTime start = app.eventById("e")->start.toLocal();
    if (c.taken) {
      EXPECT_EQ(start.day(), c.onto);
      EXPECT_EQ(start.hour(), 9);
      EXPECT_EQ(start.minute(), 30);
      EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Move event"));
    } else {
      EXPECT_EQ(start, march(27, 9, 30));
      EXPECT_EQ(app.undo().undoStack().size(), depth);
    }
    // The id "e" is used again in the next case, so this event has to leave the store first.
    app.eventStore().hardRemove(*app.eventById("e"));
  }
}

TEST_F(MonthCellTest, NeighbouringMonthDaysShowFadedAndStillTakeDrops) {
  auto task = make.task(QStringLiteral("task"));
  // Both cells hold the same task, so their chips differ in fading alone and can be compared pixel
  // by pixel.
  MonthDayCell* inMonth = addCell(march(30), QRect(0, 0, 150, 120), {}, {task});
  MonthDayCell* outside =
      addCell(DateTime::local(2026, 4, 1), QRect(150, 0, 150, 120), {}, {task}, 0, false);
  show();

  // Right of the short name lies the chip's plain background.
  const QPointF spot(inMonth->chipRects()[0].right() - 6, inMonth->chipRects()[0].center().y());
  const QColor full = pixel(inMonth, spot);
  const QColor faded = pixel(outside, spot);
  const QColor ground = pixel(outside, QPointF(75, 110));
  for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
    // The faded chip is 51 % of its full colour over the cell's ground: for channel values of 200
    // and 100 that gives 102 + 49 = 151. The tolerance of 3 absorbs rounding.
    const double expected = 0.51 * (full.*channel)() + 0.49 * (ground.*channel)();
    EXPECT_NEAR((faded.*channel)(), expected, 3);
  }
  // If chip and ground had the same colour, the blend above would match at any opacity and prove
  // nothing.
  EXPECT_NE(full, ground);

  dragChip(inMonth, 0, outside, QPoint(75, 100));
  EXPECT_TRUE(accepting(outside));
  drop();
  EXPECT_TRUE(sameDay(*app.taskById("task")->assignedDate, DateTime::local(2026, 4, 1)));
}

TEST_F(MonthCellTest, LightsUpInsideTheHighlightedSpan) {
  MonthDayCell* inside = addCell(march(12), QRect(0, 0, 150, 120));
  MonthDayCell* after = addCell(march(14), QRect(150, 0, 150, 120));
  show();
  const QPointF spot(75, 100);
  const QColor rest = pixel(inside, spot);
  // Logging starts after the first paint, so what it collects comes from the change of the span.
  PaintLog log(inside);
  // The span runs from the 11th to late on the 13th, so the 12th lies within it and the 14th
  // outside.
  range.set(MonthRange::Span{march(11), march(13, 23)});
  QApplication::processEvents();
  // Read before pixel() is called again, because a grab paints the cell by itself and would hide a
  // missing repaint.
  EXPECT_FALSE(log.region.isEmpty()) << "repaints on its own";
  EXPECT_NE(pixel(inside, spot), rest);
  EXPECT_EQ(pixel(after, spot), rest);
  range.set(std::nullopt);
  EXPECT_EQ(pixel(inside, spot), rest);
}

// --- Chips

TEST_F(MonthCellTest, DraggedChipStaysFadedAndEventsDragAsA140PxChip) {
  auto soft = event(QStringLiteral("soft"), march(10, 9, 30));
  MonthDayCell* source = addCell(march(10), QRect(0, 0, 150, 120), {soft});
  MonthDayCell* target = addCell(march(11), QRect(150, 0, 150, 120));
  show();
  // 6 px from the chip's right edge, clear of the short name, so the colour read is the chip's
  // background.
  const QPointF spot(source->chipRects()[0].right() - 6, source->chipRects()[0].center().y());
  const QColor rest = pixel(source, spot);

  dragChip(source, 0, target, QPoint(75, 100));
  QWidget* feedback = root->dragManager().feedback();
  ASSERT_TRUE(feedback);
  auto* chip = feedback->findChild<QWidget*>(QStringLiteral("monthChipFeedback"));
  ASSERT_TRUE(chip);
  // The dragged copy has its own fixed width; the chip in this 150 px cell is 146 wide.
  EXPECT_EQ(chip->size(), QSize(140, 18));
  EXPECT_NE(pixel(source, spot), rest) << "the dragged chip fades";
  // Cancelling comes before the release, so the release has nothing left to drop and must not be
  // taken for a tap either.
  root->dragManager().cancel();
  QTest::mouseRelease(grabbed, Qt::LeftButton, {}, pointer);
  grabbed = nullptr;
  settle();
  EXPECT_EQ(pixel(source, spot), rest);
  EXPECT_TRUE(opened.isEmpty()) << "a drag is no tap";
}

TEST_F(MonthCellTest, EventChipsSelectWithinTheirDay) {
  auto a = event(QStringLiteral("a"), march(10, 8));
  auto b = event(QStringLiteral("b"), march(10, 9));
  auto c = event(QStringLiteral("c"), march(10, 10));
  auto d = event(QStringLiteral("d"), march(10, 11));
  auto other = event(QStringLiteral("other"), march(11, 9, 30));
  auto task = make.task(QStringLiteral("task"));
  // Room for six rows lets all five items show as chips, so the task is chip 4.
  MonthDayCell* cell = addCell(march(10), QRect(0, 0, 150, 26 + 6 * 19), {a, b, c, d}, {task});
  MonthDayCell* next = addCell(march(11), QRect(150, 0, 150, 120), {other});
  show();
  // Records the events that would be edited, which lets the test tell a tap that opens the editor
  // from one that just changes the selection.
  StubEventEditors editors{root.get()};
  SelectionController& s = app.selection();
  PaintLog log(cell);
  s.replace(SelectionKind::Event, {"a"});
  QApplication::processEvents();
  EXPECT_FALSE(log.region.isEmpty()) << "chips follow the selection";
  s.clear();

  // Ctrl on chip 3 selects "d" and makes it the anchor; Shift on chip 1 then takes the day's order
  // from "b" to "d".
  click(cell, chipCenter(cell, 3), Qt::ControlModifier);
  click(cell, chipCenter(cell, 1), Qt::ShiftModifier);
  EXPECT_EQ(s.ids(), (QStringList{"b", "c", "d"}));
  click(cell, chipCenter(cell, 2));
  EXPECT_EQ(s.ids(), QStringList{"c"}) << "a plain tap on one of several keeps it alone";
  EXPECT_TRUE(editors.edited.empty()) << "modifier taps and narrowing open nothing";
  click(cell, chipCenter(cell, 2));
  EXPECT_EQ(s.ids(), QStringList{"c"}) << "the editor's tap changes no selection";
  ASSERT_EQ(editors.edited.size(), 1u);
  EXPECT_EQ(editors.edited[0], c);
  EXPECT_EQ(editors.lastContext.data(), cell);
  // The anchor "c" belongs to the 10th, so there is no stretch to fill on the 11th and the tapped
  // event is simply added.
  click(next, chipCenter(next, 0), Qt::ShiftModifier);
  EXPECT_EQ(s.ids(), (QStringList{"c", "other"})) << "the anchor lies outside that day's order";
  click(cell, chipCenter(cell, 4), Qt::ControlModifier);
  EXPECT_EQ(s.ids(), (QStringList{"c", "other"})) << "the fifth chip is the task";
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MonthCellTest, SecondaryTapOpensTheChipsMenu) {
  auto one = event(QStringLiteral("one"), march(10, 8));
  auto two = event(QStringLiteral("two"), march(10, 9));
  auto task = make.task(QStringLiteral("task"));
  MonthDayCell* cell = addCell(march(10), QRect(0, 0, 150, 120), {one, two}, {task});
  show();
  // Opens the menu of one chip, reads its rows and closes it again. shownMenu answers null when
  // two menus are open, so none may be left for the next call. No menu gives an empty list, which
  // fails the checks.
  const auto rows = [&](int chip) {
    QStringList texts;
    if (QMenu* menu = rightClickMenu(*root, cell, chipCenter(cell, chip)))
      for (QAction* action : menu->actions()) texts << action->text();
    closeDialogsAndMenus();
    return texts;
  };
  EXPECT_TRUE(rows(0).contains(QStringLiteral("Lock (make hard)")));
  // "gone" is the id of no event, so the menu has to count two and drop the stale id from the
  // selection.
  app.selection().replace(SelectionKind::Event, {"one", "two", "gone"});
  EXPECT_TRUE(rows(1).contains(QStringLiteral("Delete 2 events")));
  EXPECT_EQ(app.selection().ids(), (QStringList{"one", "two"})) << "pruned to live events";
  // Chip 2 is the task, and it gets its own menu although two events are selected.
  EXPECT_TRUE(rows(2).contains(QStringLiteral("Complete")));
  EXPECT_TRUE(opened.isEmpty());
}

// --- Taps and the day number

TEST_F(MonthCellTest, ATaskChipTapOpensTheEditor) {
  EditorIntentStubs editors{root.get()};
  auto meeting = event(QStringLiteral("meeting"), march(10, 8));
  auto task = make.task(QStringLiteral("task"));
  MonthDayCell* cell = addCell(march(10), QRect(0, 0, 150, 120), {meeting}, {task});
  show();
  click(cell, chipCenter(cell, 1));
  EXPECT_EQ(editors.edited, QStringList{"task"});
  // The editor is handed the cell as its context, not the screen or the root.
  EXPECT_EQ(editors.lastContext.data(), cell);
  EXPECT_TRUE(app.selection().ids().isEmpty());
  EXPECT_TRUE(opened.isEmpty()) << "the chip takes its tap";
}

TEST_F(MonthCellTest, TapsOpenTheDayOrStartANewChapter) {
  Tasks tasks;
  for (int i = 0; i < 5; ++i) tasks.push_back(make.task(QStringLiteral("t%1").arg(i)));
  // Five tasks in room for four rows give three chips and the mark, which this test needs as
  // something to tap.
  MonthDayCell* cell = addCell(march(12), QRect(0, 0, 150, 26 + 4 * 19), {}, tasks);
  show();
  ASSERT_TRUE(cell->moreRect());

  click(cell, cell->moreRect()->center().toPoint());
  // A spot in the header that belongs to neither a chip nor the day number, so it counts as the
  // day itself.
  click(cell, QPoint(8, 8));
  EXPECT_EQ(opened, (QList<DateTime>{march(12), march(12)}));
  click(cell, chipCenter(cell, 0));
  EXPECT_EQ(opened.size(), 2) << "a chip takes its tap";
  EXPECT_TRUE(calls.isEmpty());

  click(cell, cell->dayNumberRect().center().toPoint());
  // A tap on the number runs start and end with no update between them, which makes a chapter of a
  // single day. dayKey writes the month without a leading zero.
  EXPECT_EQ(calls, (QStringList{"start 2026-3-12", "end"}));
  EXPECT_TRUE(updates.isEmpty());
  EXPECT_EQ(opened.size(), 2);
}

TEST_F(MonthCellTest, DayNumberDragsANewChapterUntilReleaseOrEscape) {
  MonthDayCell* twelfth = addCell(march(12), QRect(300, 0, 150, 120));
  MonthDayCell* ninth = addCell(march(9), QRect(0, 0, 150, 120));
  show();
  const QPoint number = twelfth->dayNumberRect().center().toPoint();
  // The middle of the 9th in the coordinates of the 12th: x is 75 − 300 = −225, outside the cell
  // that holds the mouse.
  const QPoint far = twelfth->mapFromGlobal(ninth->mapToGlobal(QPoint(75, 60)));

  QTest::mousePress(twelfth, Qt::LeftButton, {}, number);
  // One pixel stays below the drag threshold, so the hook must not have been called yet.
  QTest::mouseMove(twelfth, number + QPoint(-1, 0));
  EXPECT_TRUE(calls.isEmpty()) << "not yet a drag";
  QTest::mouseMove(twelfth, far);
  QTest::mouseRelease(twelfth, Qt::LeftButton, {}, far);
  EXPECT_EQ(calls, (QStringList{"start 2026-3-12", "end"}));
  ASSERT_FALSE(updates.isEmpty());
  // Updates carry global positions, so the receiver can find the day below the pointer without
  // knowing which cell began the drag.
  EXPECT_EQ(updates.last(), ninth->mapToGlobal(QPoint(75, 60)));
  // This gesture runs through the cell's hooks and not through the drag manager that moves tasks
  // and events.
  EXPECT_FALSE(root->dragManager().dragging());

  calls.clear();
  QTest::mousePress(twelfth, Qt::LeftButton, {}, number);
  QTest::mouseMove(twelfth, far);
  // The key goes to the root, not to the cell. Escape still calls end, so a start is matched by an
  // end here too.
  QTest::keyClick(root.get(), Qt::Key_Escape);
  EXPECT_EQ(calls, (QStringList{"start 2026-3-12", "end"}));
  QTest::mouseRelease(twelfth, Qt::LeftButton, {}, far);
  EXPECT_EQ(calls.size(), 2) << "the release after Escape does nothing";
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(MonthCellTest, DayNumberTellsWhatItDoesAfterARest) {
  MonthDayCell* cell = addCell(march(12), QRect(0, 0, 150, 120));
  show();
  // Begins away from the number, so that the next move enters it.
  QTest::mouseMove(cell, QPoint(140, 100));
  QTest::mouseMove(cell, cell->dayNumberRect().center().toPoint());
  EXPECT_FALSE(QToolTip::isVisible());
  // Goes through the cell's own named timer, so the test does not have to sit out the rest period.
  ASSERT_TRUE(fireTimer(*cell, QStringLiteral("numberTip"), std::chrono::milliseconds(900)));
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), QStringLiteral("New chapter · drag to another date for a multi-day one"));
  QTest::mouseMove(cell, QPoint(140, 100));
  // Qt hides a tooltip after a short delay, so its disappearance has to be waited for.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "leaving hides it";
}

// --- Weather

TEST_F(MonthCellTest, WeatherShowsTheIconAndRoomPermittingTheHigh) {
  // The limit lies between these two widths: at 63 px the icon stands alone, at 64 the temperature
  // fits beside it.
  MonthDayCell* narrow = addCell(march(12), QRect(0, 0, 63, 120));
  MonthDayCell* wide = addCell(march(12), QRect(100, 0, 64, 120));
  MonthDayCell* dry = addCell(march(13), QRect(200, 0, 150, 120));
  show();
  EXPECT_FALSE(wide->cellWeather());

  std::vector<std::optional<double>> temps(24, 4.0);
  // The day's highest value stands in one hour among 4.0s, and 11.6 is shown rounded as 12°.
  temps[14] = 11.6;
  app.weatherStore().mergeDay(std::vector<std::optional<qint64>>(24, 61), march(12),
                              QStringLiteral("me"), temps, 52.5, 13.4);
  settle();
  ASSERT_TRUE(narrow->cellWeather());
  // The icon is 11 px square and 3 px from the top and right edges, so its left edge is at 63 − 3
  // − 11 = 49.
  EXPECT_EQ(narrow->cellWeather()->icon, QRectF(63 - 3 - 11, 3, 11, 11));
  EXPECT_TRUE(narrow->cellWeather()->temp.isEmpty());
  ASSERT_TRUE(wide->cellWeather());
  EXPECT_EQ(wide->cellWeather()->temp, QStringLiteral("12°"));
  // In the wide cell the icon moves left of 59 to leave room for the temperature on its right.
  EXPECT_LT(wide->cellWeather()->icon.right(), 64 - 3 - 2);
  EXPECT_FALSE(dry->cellWeather()) << "no record for the day";

  // Waits until the setting has been changed, so that the cells are checked against the new value.
  QCoro::waitFor(root->settings().setWeatherEnabled(false));
  settle();
  EXPECT_FALSE(wide->cellWeather());
  EXPECT_FALSE(narrow->cellWeather());
}

// --- Pictures

// A week of cells: today with weather, bands over a crowded day with "…",
// a task dragged over a day past its due date, the highlighted span and a
// neighbouring month's day.
TEST_F(MonthCellTest, Pictures) {
  // There are no expectations here; the test saves pictures of the same week in three widths and
  // two themes, to be judged by eye.
  make.tag(QStringLiteral("deep"), TagKind::Mode)->colorValue = 0xFF5E35B1;
  make.tag(QStringLiteral("home"), TagKind::Path)->colorValue = 0xFF2E7D32;
  const auto e = [&](const QString& id, DateTime start, bool hard, std::optional<QString> mode,
                     QStringList path) {
    return make.event(id, start, {.isHard = hard, .pathIds = path, .modeId = mode});
  };
  const auto t = [&](const QString& id, Task::Args args) { return make.task(id, args); };
  std::vector<std::optional<double>> temps(24, 6.0);
  for (int d = 9; d <= 14; ++d)
    app.weatherStore().mergeDay(std::vector<std::optional<qint64>>(24, d % 2 ? 0 : 61), march(d),
                                QStringLiteral("me"), temps, 52.5, 13.4);

  // In order: the day, whether it belongs to the month, the number of band rows, its events and
  // its tasks. The cells get an empty rectangle at first, because the loop below sets their
  // geometry for each width.
  const std::vector<std::tuple<DateTime, bool, int, Events, Tasks>> week = {
      {march(8), true, 0, {e("Standup", march(8, 9), true, {}, {})}, {}},
      {march(9), true, 1,
       {e("Planning with the whole team", march(9, 10), false, QStringLiteral("deep"),
          {QStringLiteral("home")})},
       {t("Write the quarterly report", {.dueDate = march(9)})}},
      {march(10), true, 1,
       {e("Gym", march(10, 7), true, {}, {}), e("Review", march(10, 14, 30), false, {}, {})},
       {t("Buy flowers", {.dueDate = march(10)}),
        t("Call the bank", {.isCompleted = true}),
        t("Pack", {}), t("Book train", {})}},
      {march(11), true, 2, {}, {t("Draft talk", {.pathIds = {QStringLiteral("home")}})}},
      {march(12), true, 0, {}, {}},
      {march(13), true, 0, {e("Dinner", march(13, 19), false, {}, {})}, {}},
      {DateTime::local(2026, 4, 1), false, 0,
       {e("Dentist", DateTime::local(2026, 4, 1, 8), true, {}, {})},
       {t("Renew passport", {})}}};
  std::vector<MonthDayCell*> cells;
  for (const auto& [day, inMonth, lanes, events, tasks] : week)
    cells.push_back(addCell(day, QRect(), events, tasks, lanes, inMonth));
  range.set(MonthRange::Span{march(12), march(13)});
  app.selection().replace(SelectionKind::Event, {"Review"});
  show();

  for (int cellWidth : {180, 80, 60}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      QCoro::waitFor(root->settings().setThemeMode(mode));
      for (size_t i = 0; i < cells.size(); ++i)
        cells[i]->setGeometry(int(i) * cellWidth, 0, cellWidth, 150);
      // The chips must be laid out for the new width before the drag, which looks up the position
      // of the chip it presses.
      settle();
      // The report, due on the 9th, hovers over the 12th.
      dragChip(cells[1], 1, cells[4], QPoint(cellWidth / 2, 120));
      // At twice the size, to see the small type.
      QImage picture(cellWidth * 7 * 2, 150 * 2, QImage::Format_ARGB32);
      // The image has twice the pixels in both directions and a ratio of 2, so the painter goes on
      // working in the cells' own coordinates.
      picture.setDevicePixelRatio(2);
      picture.fill(ThemeScope::of(screen).color(ThemeScope::of(screen).colors.surface));
      QPainter p(&picture);
      // Each cell is drawn at its place in the row. Without render flags Qt adds no window
      // background, so the surface colour filled in above stays as the ground.
      for (MonthDayCell* cell : cells) cell->render(&p, cell->pos(), QRegion(), {});
      p.end();
      // Cancelling first turns the release in drop() into a mere end of the press, so the report
      // stays on its day and the next picture starts from the same week.
      root->dragManager().cancel();
      drop();
      saveSnapshot(picture, QStringLiteral("month_cells_%1_%2")
                                .arg(cellWidth)
                                .arg(mode == ThemeMode::dark ? QStringLiteral("dark")
                                                             : QStringLiteral("light")));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
