/*
 * Presses, moves and releases the mouse on the schedule's canvas and checks the resulting times,
 * undo labels, selection, menus and dialogs. Records are added first and show() then builds the
 * view, with the fixture's slot rectangles deciding which part of a tile was hit. A running drag
 * writes to the app's drag preview, and its end turns that into one undo step and clears the
 * preview. Distances are in pixels at 80 to the hour, so 40 px are 30 minutes.
 */
#include <QContextMenuEvent>

#include "widgets/dialog_test_support.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/menu_test_support.h"
#include "widgets/schedule_gesture_fixture.h"

using namespace lumenfold;
using namespace std::chrono_literals;
using Part = ScheduleView::TilePart;

namespace {

class ScheduleGesturesTest : public test::ScheduleGestureTest {
 protected:
  // With one-finger scrolling on, a swipe over a tile's body scrolls and a move needs a long
  // press. Tests that drag the body on touch without holding call this before show().
  void touchWithoutOneFingerScroll() { [[maybe_unused]] auto off = settings.setOneFingerScroll(false); }
};

// Minutes may lie outside the hour: at(kTue, 0, -55) stands for 23:05 on Monday.
DateTime at(DateTime day, int hour, int minute = 0) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

}  // namespace

// Drags on a day that is not today: no magnet. 3 px at 80 px an hour are
// 2.25 minutes, 4 px are 3.
TEST_F(ScheduleGesturesTest, DragTableOnTouchBody) {
  touchWithoutOneFingerScroll();
  event("hour", at(kTue, 1), 60);
  event("short", at(kTue, 3), 5);
  event("late", at(kTue, 22), 60);
  event("mid", at(kTue, 12), 60);
  show({kTue}, true);
  struct Row {
    const char* id;
    QList<int> dys;
    DateTime start;
  };
  // The first offset is large enough to start the drag, and the last one, measured from the press,
  // decides the result: 3 px snap back to no change, 4 px to five minutes. The 400 px rows run
  // into the window's ends, where five minutes of the event must stay inside. "hour" may therefore
  // start 55 minutes before midnight, while "short", only five minutes long, stops at 0:00.
  const Row rows[] = {
      {"mid", {30, 3}, at(kTue, 12)},
      {"mid", {30, 4}, at(kTue, 12, 5)},
      {"mid", {-30, -4}, at(kTue, 11, 55)},
      {"hour", {-30, -400}, at(kTue, 0, -55)},
      {"short", {-30, -400}, at(kTue, 0)},
      {"late", {30, 400}, at(kTue, 23, 55)},
  };
  for (const Row& row : rows) {
    const QString id = QString::fromLatin1(row.id);
    reveal(view->geometry().minutesToY(view->geometry().winMinutes(app.eventById(id)->start)));
    const DateTime before = app.eventById(id)->start;
    drag(pointOn(id, Part::body), row.dys);
    EXPECT_EQ(app.eventById(id)->start, row.start) << row.id << " by " << row.dys.last();
    EXPECT_FALSE(app.dragPreview().value()) << "the commit clears the preview";
    // A drag that started but came back must not leave an empty undo step.
    if (row.start == before) {
      EXPECT_EQ(undoCount(), 0) << "back where it was: nothing changed";
      continue;
    }
    EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));
    // Puts the event back, so that the next row with the same id starts from its first time and
    // the stack is empty again.
    app.undo().undo();
  }
}

// Today's column snaps to 09:40 within 5.25 minutes (7 px); a tie goes to
// the end. The same drag on another day keeps its shift.
TEST_F(ScheduleGesturesTest, NowMagnetOnlyToday) {
  touchWithoutOneFingerScroll();
  event("today", at(kWed, 9), 10);
  event("tuesday", at(kTue, 9), 10);
  show({kTue, kWed}, true);
  reveal(view->geometry().minutesToY(9 * 60));
  // 47 px are 35.25 minutes, which snap to 35: the event would run from 9:35 to 9:45, with 9:40
  // exactly in the middle.
  drag(pointOn(QStringLiteral("today"), Part::body, 1), {30, 47});
  EXPECT_EQ(app.eventById(QStringLiteral("today"))->start, at(kWed, 9, 30))
      << "9:35 is 5 minutes from now at both ends: the end lands on now";
  drag(pointOn(QStringLiteral("tuesday"), Part::body, 0), {30, 47});
  EXPECT_EQ(app.eventById(QStringLiteral("tuesday"))->start, at(kTue, 9, 35));
}

TEST_F(ScheduleGesturesTest, ResizesKeepFiveMinutesAndTheirLabels) {
  event("a", at(kTue, 12), 30);
  show({kTue});
  reveal(view->geometry().minutesToY(12 * 60));
  // -200 px would take 150 minutes off a 30-minute event; the length stops at 5.
  drag(pointOn(QStringLiteral("a"), Part::bottomEdge), {30, -200});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->durationMinutes, 5);
  EXPECT_EQ(undoLabel(), QStringLiteral("Resize event"));
  app.undo().undo();

  // The start would move 150 minutes down, past the end at 12:30. It stops at 12:25, so that five
  // minutes remain.
  drag(pointOn(QStringLiteral("a"), Part::topEdge), {30, 200});
  const auto a = app.eventById(QStringLiteral("a"));
  EXPECT_EQ(a->start, at(kTue, 12, 25)) << "the end stays";
  EXPECT_EQ(a->durationMinutes, 5);
  EXPECT_EQ(undoLabel(), QStringLiteral("Resize event")) << "though the start moved too";
  app.undo().undo();

  drag(pointOn(QStringLiteral("a"), Part::bottomEdge), {30, 40});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->durationMinutes, 60);
}

TEST_F(ScheduleGesturesTest, ChainDragLabels) {
  event("head", at(kTue, 9), 60);
  event("f1", at(kTue, 10, 30), 30);
  event("f2", at(kTue, 11, 30), 30);
  event("lone", at(kWed, 15), 30);
  show({kTue, kWed});
  reveal(view->geometry().minutesToY(10 * 60));
  // Dragging the grip shifts the later events of the day by the same 30 minutes. This is no push:
  // the head's new end at 10:30 would only touch "f1", which moves to 11:00 all the same.
  drag(pointOn(QStringLiteral("head"), Part::grip), {30, 40});
  EXPECT_EQ(undoLabel(), QStringLiteral("Move events"));
  EXPECT_EQ(app.eventById(QStringLiteral("head"))->start, at(kTue, 9, 30));
  EXPECT_EQ(app.eventById(QStringLiteral("f1"))->start, at(kTue, 11));
  EXPECT_EQ(app.eventById(QStringLiteral("f2"))->start, at(kTue, 12));
  EXPECT_EQ(undoCount(), 1);

  reveal(view->geometry().minutesToY(15 * 60));
  // Wednesday's event has nothing after it, so the label is singular. Its result of 14:30 is its
  // first start less 30 minutes, which also shows that Tuesday's chain left it alone.
  drag(pointOn(QStringLiteral("lone"), Part::grip, 1), {30, -40});
  EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));
  EXPECT_EQ(app.eventById(QStringLiteral("lone"))->start, at(kWed, 14, 30));
}

TEST_F(ScheduleGesturesTest, BoundRunOfThreeMovesTogetherOnTouch) {
  touchWithoutOneFingerScroll();
  for (auto [id, hour] : {std::pair{"r1", 9}, std::pair{"r2", 10}, std::pair{"r3", 11}})
    event(id, at(kTue, hour), 30, {.batchId = QStringLiteral("B")});
  show({kTue}, true);
  reveal(view->geometry().minutesToY(10 * 60));
  // 80 px are one hour. The drag holds the middle event, so the run moves as a whole and not just
  // from the dragged event onwards, and it does so in one undo step.
  drag(pointOn(QStringLiteral("r2"), Part::body), {30, 80});
  EXPECT_EQ(undoLabel(), QStringLiteral("Move events"));
  EXPECT_EQ(undoCount(), 1);
  for (auto [id, hour] : {std::pair{"r1", 10}, std::pair{"r2", 11}, std::pair{"r3", 12}})
    EXPECT_EQ(app.eventById(QString::fromLatin1(id))->start, at(kTue, hour)) << id;
}

// 22:00 to 23:00 dragged 90 minutes later runs past midnight into a soft
// event of the next morning, which gives way.
TEST_F(ScheduleGesturesTest, EveningChainPushesNextMorning) {
  event("evening", at(kTue, 22), 60);
  event("morning", at(kWed, 0, 15), 30);
  show({kTue, kWed});
  reveal(view->geometry().minutesToY(22 * 60));
  // The event now lasts until 0:30 on Wednesday, over the start of "morning" at 0:15. The conflict
  // has to be found across two columns.
  drag(pointOn(QStringLiteral("evening"), Part::grip), {30, 120});
  EXPECT_EQ(app.eventById(QStringLiteral("evening"))->start, at(kTue, 23, 30));
  // Only a lower bound is checked, so the size of any gap left after the head is free to change.
  const DateTime pushed = app.eventById(QStringLiteral("morning"))->start;
  EXPECT_GE(pushed, at(kWed, 0, 30)) << "after the head's new end";
  EXPECT_EQ(undoLabel(), QStringLiteral("Move events"));
}

TEST_F(ScheduleGesturesTest, RefusalsAndGesturesWithoutUpdate) {
  event("hard", at(kTue, 9), 60, {.isHard = true});
  event("soft", at(kTue, 11), 60);
  show({kTue});
  new SnackBarOverlay(&root);
  reveal(view->geometry().minutesToY(10 * 60));
  // On a soft event these 80 px would add an hour. Here the length must stay 60 and the hint must
  // appear.
  drag(pointOn(QStringLiteral("hard"), Part::bottomEdge), {30, 80});
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Hard event — tap its lock to make it soft first."));
  EXPECT_EQ(app.eventById(QStringLiteral("hard"))->durationMinutes, 60);

  // A click on the grip, and a press and release on the edge, arm a gesture but send no move.
  // Without an update there is nothing to commit, and no preview may be left behind.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, pointOn(QStringLiteral("soft"), Part::grip));
  QTest::mousePress(canvas(), Qt::LeftButton, {}, pointOn(QStringLiteral("soft"), Part::bottomEdge));
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, pointOn(QStringLiteral("soft"), Part::bottomEdge));
  EXPECT_EQ(undoCount(), 0) << "no update, no commit";
  EXPECT_FALSE(app.dragPreview().value());
  // The messenger outlives the test, so the hint is removed for the next one.
  SnackBarMessenger::instance().clear();
}

// Escape ends a running drag with what it previewed.
TEST_F(ScheduleGesturesTest, EscapeCommitsThePreview) {
  event("a", at(kTue, 12), 30);
  show({kTue});
  reveal(view->geometry().minutesToY(12 * 60));
  const QPoint from = pointOn(QStringLiteral("a"), Part::bottomEdge);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  // 40 px add 30 minutes to the preview, which Escape then commits as a length of 60.
  QTest::mouseMove(canvas(), from + QPoint(0, 40));
  ASSERT_TRUE(app.dragPreview().value());
  QTest::keyClick(canvas(), Qt::Key_Escape);
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->durationMinutes, 60);
  EXPECT_EQ(view->dragMode(), std::nullopt);
  // The button is still down after Escape. Letting it go must not commit again, hence a single
  // undo step.
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, 40));
  EXPECT_EQ(undoCount(), 1);
}

// An event starting at 23:57 has no length that keeps 5 minutes and stays in
// the window: its bottom and corner drags show and commit nothing. On the
// spring-forward day too.
TEST_F(ScheduleGesturesTest, ResizeOfAnEventInTheLastFiveMinutesDoesNothing) {
  // Clocks go forward on this day, so a length counted in elapsed minutes would put the window's
  // end in the wrong place.
  const DateTime spring = DateTime::local(2026, 3, 29);
  event("last", at(spring, 23, 57), 3);
  show({spring});
  // The tile sits at the very bottom of the content: three minutes are 4 px, and the height is cut
  // off there.
  bar()->setValue(bar()->maximum());
  for (Part part : {Part::bottomEdge, Part::chainCorner}) {
    const QPoint from = pointOn(QStringLiteral("last"), part);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas(), from + QPoint(0, -30));
    EXPECT_FALSE(app.dragPreview().value());
    // A second move makes sure that the refusal holds for the whole drag and not only for its
    // first update.
    QTest::mouseMove(canvas(), from + QPoint(0, -60));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, -60));
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(app.eventById(QStringLiteral("last"))->durationMinutes, 3);
  }
}

TEST_F(ScheduleGesturesTest, ClicksSelectOrOpenTheEditor) {
  event("a", at(kTue, 9), 60);
  event("b", at(kTue, 11), 60);
  event("c", at(kTue, 13), 60);
  show({kTue});
  reveal(view->geometry().minutesToY(11 * 60));
  QList<QString> opened;
  QObject::connect(view, &ScheduleView::editEventRequested,
                   [&](const std::shared_ptr<Event>& e) { opened.append(e->id); });
  const auto click = [&](const char* id, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(canvas(), Qt::LeftButton, mods,
                      pointOn(QString::fromLatin1(id), Part::body));
  };
  // Adds "a", then "b". Toggling "a" off again below leaves it as the anchor, which is why the
  // Shift-click on "c" selects from "a" and not from "b".
  click("a", Qt::ControlModifier);
  click("b", Qt::ControlModifier);
  EXPECT_EQ(app.selection().ids(), (QStringList{"a", "b"}));
  click("a", Qt::ControlModifier);
  EXPECT_EQ(app.selection().ids(), QStringList{"b"}) << "Ctrl-click toggles";
  click("c", Qt::ShiftModifier);
  EXPECT_EQ(app.selection().ids(), (QStringList{"a", "b", "c"})) << "from the last toggled";
  EXPECT_TRUE(opened.isEmpty());
  // With several selected, a plain click only narrows the selection. The editor opens on the next
  // click, when "c" is the only one left.
  click("c");
  EXPECT_EQ(app.selection().ids(), QStringList{"c"}) << "one of several: it alone";
  EXPECT_TRUE(opened.isEmpty());
  click("c");
  EXPECT_EQ(opened, QList<QString>{"c"});
}

TEST_F(ScheduleGesturesTest, SecondaryClickOpensTheMenuForOneOrAll) {
  event("a", at(kTue, 9), 60);
  event("b", at(kTue, 11), 60);
  show({kTue});
  reveal(view->geometry().minutesToY(10 * 60));
  // The last row of the menu the click opens: the one event's or all.
  const auto secondary = [&](const char* id) {
    const QPoint pos = pointOn(QString::fromLatin1(id), Part::body);
    // The event is sent straight to the canvas, since a simulated right click does not produce a
    // context menu event by itself.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, canvas()->mapToGlobal(pos));
    QApplication::sendEvent(canvas(), &menu);
    QString last;
    // If no menu appears, `last` stays empty and the caller's comparison fails, so a missing menu
    // is reported without touching a null pointer.
    if (test::waitUntil([] { return test::shownMenu() != nullptr; })) {
      last = test::shownMenu()->actions().last()->text();
      test::shownMenu()->close();
    }
    // Lets the closed menu finish its work before the next one is asked for.
    QApplication::processEvents();
    return last;
  };
  EXPECT_EQ(secondary("a"), QStringLiteral("Delete"));
  // "gone" names no event. The menu must count the two that exist, or the label would say 3.
  app.selection().replace(SelectionKind::Event, {"a", "b", "gone"});
  EXPECT_EQ(secondary("b"), QStringLiteral("Delete 2 events"))
      << "the selection pruned of what is gone";
}

// A hard ghost lets drags through to the grid (creation, not a refusal);
// a click still reaches it.
TEST_F(ScheduleGesturesTest, HardGhostPassesDragsThroughButTakesClicks) {
  event("ghost", at(kTue, 12), 60, {.isHard = true, .ghosted = true});
  show({kTue});
  new SnackBarOverlay(&root);
  SnackBarMessenger::instance().clear();
  reveal(view->geometry().minutesToY(12 * 60));
  QStringList opened;
  QObject::connect(view, &ScheduleView::editEventRequested,
                   [&](const std::shared_ptr<Event>& e) { opened.append(e->id); });
  // On an ordinary tile these parts would start a chain drag and a resize. The ghost must let both
  // through to the grid.
  for (Part part : {Part::grip, Part::bottomEdge}) {
    drag(pointOn(QStringLiteral("ghost"), part), {30, 80});
    EXPECT_EQ(view->dragMode(), std::nullopt);
    // The grid under it draws out a new event instead.
    QDialog* asked = test::shownDialog();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->windowTitle(), QStringLiteral("New event"));
    // Rejecting the dialog gives up the new event, so the undo stack is still empty after both
    // rounds.
    asked->reject();
    // The create resumes on the next turn of the loop and ends.
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(SnackBarMessenger::instance().currentText(), QString()) << "no hard-event hint";
  EXPECT_EQ(undoCount(), 0);
  EXPECT_TRUE(opened.isEmpty());
  // Nothing is selected, so a single plain click is enough to open the editor, as for an ordinary
  // tile.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, pointOn(QStringLiteral("ghost"), Part::body));
  EXPECT_EQ(opened, QStringList{"ghost"});
}

// With one-finger scrolling a swipe over a tile is a scroll; a long press
// starts the move.
TEST_F(ScheduleGesturesTest, TouchBodyMovesAfterALongPress) {
  event("a", at(kTue, 12), 60);
  show({kTue}, true);
  ASSERT_TRUE(view->settings().oneFingerScroll);
  reveal(view->geometry().minutesToY(12 * 60));
  const QPoint body = pointOn(QStringLiteral("a"), Part::body);
  // Moves at once, without a hold, so the view treats it as a scroll: the event keeps its time and
  // no drag mode is entered.
  drag(body, {30, 80});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->start, at(kTue, 12));
  EXPECT_EQ(view->dragMode(), std::nullopt);

  QTest::mousePress(canvas(), Qt::LeftButton, {}, body);
  EXPECT_EQ(view->dragMode(), std::nullopt) << "not before the hold";
  // Fires the hold timer by hand, so the test does not wait for the real delay. It is named by a
  // string, which has to match the name the view gives its timer.
  ASSERT_TRUE(test::fireTimer(*view, QStringLiteral("holdTimer"), kDragHoldDelay));
  EXPECT_EQ(view->dragMode(), ScheduleView::DragMode::move);
  // After the hold the same press moves the event: 80 px are one hour, so 12:00 becomes 13:00.
  QTest::mouseMove(canvas(), body + QPoint(0, 80));
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, body + QPoint(0, 80));
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->start, at(kTue, 13));
  EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));
}

// Any press on a tile records how far below the event's start it was held.
TEST_F(ScheduleGesturesTest, PressesRecordTheGrab) {
  event("a", at(kTue, 12), 60);
  show({kTue});
  reveal(view->geometry().minutesToY(12 * 60));
  // 40 px below the top are 30 minutes into the event, and 40 px from the left is well past the 12
  // px grip.
  const QPoint thirtyIn = tileRect(0, *app.eventById(QStringLiteral("a"))).topLeft().toPoint() +
                          QPoint(40, 40);
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    // The right button goes down 8 px higher, at 32 px or 24 minutes, but comes up at the same
    // point as the left. A result of 24 therefore shows that the press counts and not the release,
    // and that the left button's grab was replaced.
    QTest::mousePress(canvas(), button, {}, thirtyIn - QPoint(0, button == Qt::LeftButton ? 0 : 8));
    QTest::mouseRelease(canvas(), button, {}, thirtyIn);
    ASSERT_TRUE(view->lastGrab());
    EXPECT_EQ(view->lastGrab()->eventId, QStringLiteral("a"));
    EXPECT_NEAR(view->lastGrab()->minutes, button == Qt::LeftButton ? 30 : 24, 0.01);
  }
}

// Once tiles hit-test themselves, the grip of a real tile starts a chain drag.
TEST_F(ScheduleGesturesTest, RealTileHitsReachTheGestures) {
  event("a", at(kTue, 12), 60);
  show({kTue});
  reveal(view->geometry().minutesToY(12 * 60));
  // Removes the slot-rectangle hits that show() installed, so tileAt has to answer from the tiles
  // themselves.
  view->setTileHitForTesting({});
  const QPoint grip = pointOn(QStringLiteral("a"), Part::grip);
  // The point still comes from the slot rectangle. The checks below therefore also require the
  // grip of the real tile to lie where the fixture places it.
  const auto hit = view->tileAt(QPointF(grip));
  if (!hit) GTEST_SKIP() << "tiles do not hit-test yet";
  ASSERT_EQ(hit->part, Part::grip);
  drag(grip, {30, 40});
  EXPECT_EQ(app.eventById(QStringLiteral("a"))->start, at(kTue, 12, 30));
}
