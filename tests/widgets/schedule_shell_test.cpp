// The day schedule of Plan → Agenda, driven as a user would.
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

#include "models/event.h"
#include "state/app_state/app_state_fixture.h"
#include "support/test_support.h"
#include "widgets/agenda_harness.h"
#include "widgets/schedule/schedule_view.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Mouse and wheel events go to the schedule's content widget, and the outcome is read back from
// the app's events, selection and undo label. The point helpers measure the open view, so they
// work after openSchedule().
class ScheduleShellTest : public AgendaHarness {
 protected:
  void event(const char* id, int hour, int minute, int minutes) {
    make.event(QString::fromLatin1(id), DateTime::local(2026, 3, 10, hour, minute))
        ->durationMinutes = minutes;
  }
  QWidget* canvas() const { return view->content(); }
  // A point on the tile, `dy` below its top, `dx` right of its left edge.
  QPoint onTile(const char* id, double dx, double dy) const {
    const auto e = app.eventById(QString::fromLatin1(id));
    const ScheduleGeometry& g = view->geometry();
    const double left = view->slotRect(0, e->id).first;
    return QPointF(left + dx, g.minutesToY(g.winMinutes(e->start)) + dy).toPoint();
  }
  // Three pixels above the bottom edge, where a press resizes: a 60-minute tile is 80 px tall, so
  // this lies 77 px below its top.
  QPoint onBottomStrip(const char* id) const {
    const auto e = app.eventById(QString::fromLatin1(id));
    return onTile(id, 60, view->geometry().minutesToY(e->durationMinutes) - 3);
  }
  // The first move covers the start-drag distance so that the press turns into a drag; the second
  // carries it to the target.
  void drag(QPoint from, QPoint to) {
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas(), from + QPoint(0, QApplication::startDragDistance()));
    QTest::mouseMove(canvas(), to);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, to);
  }
  DateTime startOf(const char* id) const { return app.eventById(QString::fromLatin1(id))->start; }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }

  ModelRecords make{app};
};

}  // namespace

TEST_F(ScheduleShellTest, TilesMoveByBodyOrGripAndResizeByTheirEdges) {
  event("a", 9, 0, 60);
  event("b", 10, 10, 30);
  event("c", 14, 0, 60);
  openSchedule();

  // 20 px below its start is 15 minutes in; dropped 80 px lower it starts an
  // hour later.
  drag(onTile("c", 60, 20), onTile("c", 60, 100));
  EXPECT_EQ(startOf("c"), DateTime::local(2026, 3, 10, 15));
  EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));

  // The strip is measured again because the tile now starts at 15:00. 40 px is 30 minutes, so 60
  // becomes 90.
  drag(onBottomStrip("c"), onBottomStrip("c") + QPoint(0, 40));
  EXPECT_EQ(app.eventById(QStringLiteral("c"))->durationMinutes, 90);
  EXPECT_EQ(undoLabel(), QStringLiteral("Resize event"));

  // Five pixels from the left edge is the grip, which takes the chain along: "b" starts 10 minutes
  // after "a" ends and keeps that gap.
  drag(onTile("a", 5, 10), onTile("a", 5, 50));
  EXPECT_EQ(startOf("a"), DateTime::local(2026, 3, 10, 9, 30));
  EXPECT_EQ(startOf("b"), DateTime::local(2026, 3, 10, 10, 40)) << "the chain follows its head";
  EXPECT_EQ(undoLabel(), QStringLiteral("Move events"));
}

TEST_F(ScheduleShellTest, CtrlClickSelectsAndCtrlWheelZooms) {
  event("a", 9, 0, 60);
  openSchedule();
  QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, onTile("a", 60, 20));
  EXPECT_TRUE(app.selection().containsEvent(QStringLiteral("a")));
  QTest::mouseClick(canvas(), Qt::LeftButton, Qt::ControlModifier, onTile("a", 60, 20));
  EXPECT_FALSE(app.selection().isNotEmpty());

  // Read before the zoom, as the baseline for the scroll check below.
  const int offset = view->scrollArea()->verticalScrollBar()->value();
  const QPoint at = onTile("a", 60, 0);
  QWheelEvent wheel(at, canvas()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // Marks the event as if it came from the window system rather than from the program.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  qApp->notify(canvas(), &wheel);
  // Applied at the next frame.
  ASSERT_TRUE(fireTimer(*view, QStringLiteral("wheelFrame"), std::chrono::milliseconds(16)));
  EXPECT_DOUBLE_EQ(view->zoom(), 1.1);
  // Zooming from 1 to 1.1 pushes a point at y down by 0.1 * y, so the scroll must grow by as much;
  // 1 px allows for the bar's whole numbers.
  EXPECT_NEAR(view->scrollArea()->verticalScrollBar()->value(),
              offset + 0.1 * (at.y()), 1)
      << "9:00 stays under the pointer";
}
