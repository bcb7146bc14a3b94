// Taps, drags and holds on empty grid, driven as a user would.
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointingDevice>

#include "widgets/agenda_harness.h"
#include "widgets/dialog_test_support.h"
#include "widgets/paint_log.h"
#include "widgets/schedule_gesture_fixture.h"

using namespace lumenfold;

namespace {

// Takes the calendar date from the day and drops its time of day, so the result does not depend on
// when in the day it lies.
DateTime at(DateTime day, int hour, int minute = 0) {
  return DateTime::local(day.year(), day.month(), day.day(), hour, minute);
}

// The title of the name dialog that is open, or "" when none is.
QString openDialogTitle() {
  QDialog* dialog = test::shownDialog();
  return dialog ? dialog->windowTitle() : QString();
}

// Fills the open name dialog and creates, or cancels it without a name.
void answerDialog(const QString& name, const QString& notes = {}) {
  QDialog* dialog = test::shownDialog();
  // A failed ASSERT leaves this helper but not the test that called it; the caller goes on to its
  // own checks.
  ASSERT_TRUE(dialog);
  if (name.isEmpty()) {
    QTest::mouseClick(test::buttonReading(dialog, QStringLiteral("Cancel")), Qt::LeftButton);
  } else {
    // The notes go in first, because Return in the name field submits the dialog.
    QTest::keyClicks(dialog->findChild<QPlainTextEdit*>(QStringLiteral("notesField")), notes);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    QTest::keyClicks(field, name);
    QTest::keyClick(field, Qt::Key_Return);
  }
  ASSERT_TRUE(test::waitUntil([] { return !test::shownDialog(); }));
  // The answer arrives through the event loop.
  QCoreApplication::processEvents();
}

// The event the answered dialog adds, once it is there.
std::shared_ptr<Event> eventNamed(AppState& app, const QString& name) {
  std::shared_ptr<Event> found;
  // Polls until the event turns up and returns null if the wait runs out. With equal names the
  // last one in the list wins, so the tests give their events distinct names.
  test::waitUntil([&] {
    for (const auto& e : app.events())
      if (e->name == name) found = e;
    return found != nullptr;
  });
  return found;
}

class ScheduleCreateTest : public test::ScheduleGestureTest {
 protected:
  // One simulated touch device, created once and shared by the tests of this class.
  static inline QPointingDevice* const touchScreen = QTest::createTouchDevice();

  // The point of column `column` at a window minute, 40 px into it.
  QPoint gridPoint(double minute, int column = 0) const {
    // The result is in the canvas's own coordinates, so it does not change with scrolling. The
    // grid here has 80 px to the hour: minute 542, which is 9:02, lies at 723, the number some
    // tests use directly.
    const ScheduleGeometry& g = view->geometry();
    return QPointF(g.colLeftX(column) + 40, g.minutesToY(minute)).toPoint();
  }
  // The preview box of a create from minute `s` to `e`, as repainted.
  QRect previewRect(int column, int s, int e) const {
    // The box is inset 3 px from the column's left, 10 px narrower than the column and at least 12
    // px high. A span of 9:00 to 9:30 is 40 px high; one of five minutes would be under 7 px and
    // is raised to 12. The 2 px added around it allow for the edges.
    const ScheduleGeometry& g = view->geometry();
    return QRectF(g.colLeftX(column) + 3, g.minutesToY(s), g.colWX(column) - 10,
                  std::max(g.minutesToY(e - s), 12.0))
        .adjusted(-2, -2, 2, 2)
        .toAlignedRect();
  }
  // Presses, fires the hold timer at once instead of waiting out its delay, then moves and
  // releases. With `dy` 0 no move is sent at all, so the pointer really is still.
  void hold(QPoint from, int dy) {
    QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(test::fireTimer(*view, QStringLiteral("holdTimer"), kDragHoldDelay));
    if (dy != 0) QTest::mouseMove(canvas(), from + QPoint(0, dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, dy));
  }
  QColor pixel(QPoint content) const {
    // Grabbing renders the widget, so it also causes a paint; a test that logs paints has to clear
    // its log after sampling a pixel.
    return canvas()->grab(QRect(content, QSize(1, 1))).toImage().pixelColor(0, 0);
  }
};

}  // namespace

TEST_F(ScheduleCreateTest, AClickClearsTheSelectionElseAsksForAReminder) {
  records.task(QStringLiteral("t1"));
  records.task(QStringLiteral("t2"));
  records.task(QStringLiteral("t3"));
  show({kTue});
  reveal(view->geometry().minutesToY(9 * 60));
  app.selection().replace(SelectionKind::Task, {"t1", "t2", "t3"});

  // The same height as the next click but at x 20, in the hour gutter, so the two differ just in
  // where they fall across the grid.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, QPoint(20, 723));
  EXPECT_EQ(app.selection().count(), 3) << "the hour gutter takes no taps";
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, gridPoint(542));
  EXPECT_EQ(app.selection().count(), 0);
  EXPECT_EQ(openDialogTitle(), QString()) << "clearing is all the first click does";

  // 9:02 snaps to 9:00.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, gridPoint(542));
  EXPECT_EQ(openDialogTitle(), QStringLiteral("New microevent (reminder)"));
  answerDialog(QStringLiteral("Call the vet"), QStringLiteral("ask about Friday"));
  const auto made = eventNamed(app, QStringLiteral("Call the vet"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->start, at(kTue, 9));
  EXPECT_EQ(made->durationMinutes, 0);
  EXPECT_EQ(made->notes, QStringLiteral("ask about Friday"));
  EXPECT_EQ(undoLabel(), QStringLiteral("Add event"));

  // Dismissed, nothing.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, gridPoint(600));
  answerDialog({});
  // The one step is the "Call the vet" event made above.
  EXPECT_EQ(undoCount(), 1);

  // Nor when the grid goes while its dialog is open.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, gridPoint(600));
  ASSERT_TRUE(test::shownDialog());
  // The dialog may go with the view or outlive it. Either is accepted; if it is still there it is
  // answered with a name, and that must not add an event.
  delete view;
  QCoreApplication::processEvents();
  if (test::shownDialog()) answerDialog(QStringLiteral("orphan"));
  EXPECT_EQ(undoCount(), 1);
}

TEST_F(ScheduleCreateTest, DragsOfferAnEventForTheirSnappedSpan) {
  show({kTue});
  // The first move of a drag has to reach this distance before it counts as one. The offsets in
  // `dys` are measured from the press, so the last one gives the final position.
  const int slop = QApplication::startDragDistance();
  const double end = view->geometry().contentHeight();
  struct Row {
    const char* name;
    double fromY;
    QList<int> dys;
    DateTime start;
    int minutes;
  };
  // Both ends snap to the nearest five minutes: 723 to 775 is 9:02 to 9:41 and gives 9:00 to 9:40,
  // in either direction. "two pixels" passes the drag distance and comes back, and still makes
  // five minutes. 81 px above the end is just after 22:59 and snaps up to 23:00, while the far
  // side stops at midnight. One pixel above the end would snap to midnight itself, so the start is
  // held at 23:55.
  const Row rows[] = {
      // 9:02 to 9:41.
      {"down", 723, {slop, 52}, at(kTue, 9), 40},
      {"up", 775, {-slop, -52}, at(kTue, 9), 40},
      {"two pixels", 723, {slop + 2, 2}, at(kTue, 9), 5},
      {"past the end", end - 81, {slop, 200}, at(kTue, 23), 60},
      {"from the very end", end - 1, {slop, 60}, at(kTue, 23, 55), 5},
  };
  for (const Row& row : rows) {
    reveal(row.fromY);
    drag(QPoint(300, static_cast<int>(row.fromY)), row.dys);
    EXPECT_EQ(openDialogTitle(), QStringLiteral("New event")) << row.name;
    answerDialog(QString::fromLatin1(row.name));
    const auto made = eventNamed(app, QString::fromLatin1(row.name));
    ASSERT_TRUE(made) << row.name;
    EXPECT_EQ(made->start, row.start) << row.name;
    EXPECT_EQ(made->durationMinutes, row.minutes) << row.name;
    EXPECT_EQ(undoLabel(), QStringLiteral("Add event"));
    // Out of the way of the next row.
    app.undo().undo();
    // Renders the grid without the undone event before the next row presses in the same place.
    view->grab();
  }

  reveal(723);
  drag(QPoint(300, 723), {slop, 52});
  answerDialog({});
  // Zero, since each row above undid its own event.
  EXPECT_EQ(undoCount(), 0) << "a dismissed dialog adds nothing";

  // Sideways is no create, and Escape abandons one.
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(300, 723));
  // Three drag distances across but 3 px down: far enough to be a drag, yet mostly sideways.
  QTest::mouseMove(canvas(), QPoint(300 + 3 * slop, 726));
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(300 + 3 * slop, 726));
  QTest::mousePress(canvas(), Qt::LeftButton, {}, QPoint(300, 723));
  QTest::mouseMove(canvas(), QPoint(300, 723 + 3 * slop));
  // Sent while the button is still down, so the release that follows must find nothing left to
  // create.
  QTest::keyClick(canvas(), Qt::Key_Escape);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, QPoint(300, 723 + 3 * slop));
  // The title is kept and a dialog that did open is closed before the check, so a failure leaves
  // no dialog behind.
  const QString title = openDialogTitle();
  if (!title.isEmpty()) answerDialog({});
  EXPECT_EQ(title, QString());
}

// Held still, a reminder; moved 6 px or more, an event from where it began.
TEST_F(ScheduleCreateTest, AHoldAsksForAReminderUnlessItMovedSixPixels) {
  show({kTue});
  reveal(720);
  struct Row {
    int dy;
    QString title;
    int minutes;
  };
  // The press at 720 is exactly 9:00. At 5 px either way the hold still counts as still and the
  // reminder has no length. At 6 px the end is 9:04:30, which snaps to 9:05; at 60 px it is 9:45.
  const Row rows[] = {
      {0, QStringLiteral("New microevent (reminder)"), 0},
      {5, QStringLiteral("New microevent (reminder)"), 0},
      {-5, QStringLiteral("New microevent (reminder)"), 0},
      {6, QStringLiteral("New event"), 5},
      {60, QStringLiteral("New event"), 45},
  };
  for (const Row& row : rows) {
    const QString name = QStringLiteral("hold %1").arg(row.dy);
    hold(QPoint(300, 720), row.dy);
    EXPECT_EQ(openDialogTitle(), row.title) << row.dy;
    answerDialog(name);
    const auto made = eventNamed(app, name);
    ASSERT_TRUE(made) << row.dy;
    EXPECT_EQ(made->start, at(kTue, 9)) << row.dy;
    EXPECT_EQ(made->durationMinutes, row.minutes) << row.dy;
    app.undo().undo();
    view->grab();
  }
}

TEST_F(ScheduleCreateTest, AGutterDragTakesTodayElseTheFirstColumn) {
  const DateTime kThu = kWed.addDays(1);
  // The gutter belongs to no day, so the view has to pick one. Today is Wednesday, column 1 of the
  // first list; the second list lacks it and falls back to column 0.
  for (const auto& [days, column] : {std::pair{QList<DateTime>{kTue, kWed, kThu}, 1},
                                     std::pair{QList<DateTime>{kTue, kThu}, 0}}) {
    show(days)->show();
    view->grab();
    reveal(723);
    drag(QPoint(20, 723), {QApplication::startDragDistance(), 52});
    const QString name = QStringLiteral("gutter %1").arg(column);
    answerDialog(name);
    const auto made = eventNamed(app, name);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->start, at(days[column], 9));
    EXPECT_EQ(made->durationMinutes, 40);
    // The next round builds a new view with other days.
    delete view;
  }
}

// The box follows the pointer by repainting where it was and is, nothing
// else; it is gone before the dialog opens.
TEST_F(ScheduleCreateTest, ThePreviewRepaintsOnlyItsBox) {
  show({kTue, kWed});
  reveal(723);
  const QPoint from = gridPoint(542, 1);
  const QPoint inside = gridPoint(560, 1);
  // Sampled before the press, as the colour of the empty grid. Minute 560 is 9:20, inside both
  // preview spans used below.
  const QColor surface = pixel(inside);
  test::PaintLog spy(canvas());
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas(), from + QPoint(0, QApplication::startDragDistance()));
  QTest::mouseMove(canvas(), from + QPoint(0, 40));
  QApplication::processEvents();
  // Forgets the paints that brought the box to 9:30, so that the log holds nothing but the step to
  // 9:40.
  spy.region = {};
  QTest::mouseMove(canvas(), from + QPoint(0, 52));
  QApplication::processEvents();
  // 9:00–9:30 grows to 9:00–9:40.
  const QRegion box = QRegion(previewRect(1, 540, 570)) + previewRect(1, 540, 580);
  // Without this the next check would prove nothing: an empty region minus the box is empty too.
  EXPECT_FALSE(spy.region.isEmpty());
  EXPECT_TRUE((spy.region - box).isEmpty()) << "painted beyond the box";
  const QColor tinted = pixel(inside);
  EXPECT_NE(tinted, surface);

  // One pixel further is 9:42, which still snaps to 9:40.
  QTest::mouseMove(canvas(), from + QPoint(0, 53));
  // Also drops the paint that sampling the pixel caused.
  spy.region = {};
  QApplication::processEvents();
  EXPECT_TRUE(spy.region.isEmpty()) << "the same span paints nothing";

  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, 52));
  ASSERT_EQ(openDialogTitle(), QStringLiteral("New event"));
  // The dialog is open at this point, and the preview must already be gone.
  EXPECT_EQ(pixel(inside), surface);
  answerDialog({});
}

TEST_F(ScheduleCreateTest, PreviewLooksInBothThemesAndWidths) {
  // An event in the column beside the preview, so that the snapshots show the two next to each
  // other.
  event("a", at(kWed, 9, 15), 30);
  for (const bool dark : {false, true}) {
    themes.setTheme(plannerTheme(kOpaqueBlack, dark ? Brightness::Dark : Brightness::Light, false));
    // Each theme is drawn at a narrow and a wide size, with a new view for every pair.
    for (const int width : {560, 1280}) {
      show({kTue, kWed, kWed.addDays(1)})->show();
      root.resize(width, 700);
      view->resize(width, 700);
      view->grab();
      reveal(723);
      const Theme& t = themes.theme();
      const QPoint from = gridPoint(542, 2);
      QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
      QTest::mouseMove(canvas(), from + QPoint(0, QApplication::startDragDistance()));
      QTest::mouseMove(canvas(), from + QPoint(0, 52));
      // Primary at 22 % over the surface, away from the text.
      const QColor inside = pixel(gridPoint(575, 2) + QPoint(-30, 0));
      const QColor surface = t.color(t.colors.surface);
      const QColor primary = t.color(t.colors.primary);
      // For a surface red of 1.0 and a primary red of 0.0 the mix would be 0.78. The tolerance of
      // 0.03 is about 8 steps of 255.
      for (auto [got, want] :
           {std::pair{inside.redF(), surface.redF() * 0.78 + primary.redF() * 0.22},
            std::pair{inside.blueF(), surface.blueF() * 0.78 + primary.blueF() * 0.22}})
        EXPECT_NEAR(got, want, 0.03) << (dark ? "dark " : "light ") << width;
      test::snapshot(
          view, QStringLiteral("create_preview_%1_%2").arg(dark ? "dark" : "light").arg(width));
      // Abandons the create first, so that the release opens no dialog over a view about to be
      // deleted.
      QTest::keyClick(canvas(), Qt::Key_Escape);
      QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from + QPoint(0, 52));
      delete view;
    }
  }
}

TEST_F(ScheduleCreateTest, TouchTapsOnlyClearAndHoldsCreate) {
  records.task(QStringLiteral("t1"));
  show({kTue}, true);
  ASSERT_TRUE(view->settings().oneFingerScroll);
  reveal(723);
  QWidget* vp = view->scrollArea()->viewport();
  auto tap = [&](QPoint content) {
    // The touches go to the viewport, so the content point is mapped there and follows the scroll
    // position.
    const QPoint p = canvas()->mapTo(vp, content);
    // The temporary sequence sends its event when it is destroyed at the end of the statement,
    // which makes press and release two separate events.
    QTest::touchEvent(vp, touchScreen).press(0, p, vp);
    QTest::touchEvent(vp, touchScreen).release(0, p, vp);
  };
  app.selection().replace(SelectionKind::Task, {"t1"});
  tap(gridPoint(542));
  EXPECT_EQ(app.selection().count(), 0);
  tap(gridPoint(542));
  EXPECT_EQ(openDialogTitle(), QString()) << "a touch tap never asks";

  // With one-finger scrolling a swipe is no create.
  drag(gridPoint(542), {QApplication::startDragDistance(), 52});
  EXPECT_EQ(openDialogTitle(), QString());
  // Holding first is what tells a create from a scroll. 80 px from 9:00 is an hour, hence the 60
  // minutes.
  hold(gridPoint(540), 80);
  EXPECT_EQ(openDialogTitle(), QStringLiteral("New event"));
  answerDialog(QStringLiteral("held"));
  EXPECT_EQ(eventNamed(app, QStringLiteral("held"))->durationMinutes, 60);
}

// A second finger ends the create and no dialog follows.
TEST_F(ScheduleCreateTest, ASecondFingerCancelsTheCreate) {
  // With one-finger scrolling on, the first finger would scroll the grid instead of drawing out an
  // event.
  [[maybe_unused]] auto off = settings.setOneFingerScroll(false);
  show({kTue}, true);
  reveal(723);
  QWidget* vp = view->scrollArea()->viewport();
  const QPoint start = canvas()->mapTo(vp, gridPoint(542));
  const QColor surface = pixel(gridPoint(560));
  // Automatic sending is off, so nothing goes out before commit(). This lets one event carry two
  // fingers.
  auto fingers = QTest::touchEvent(vp, touchScreen, false);
  fingers.press(0, start, vp).commit();
  fingers.move(0, start + QPoint(0, 30), vp).commit();
  fingers.move(0, start + QPoint(0, 52), vp).commit();
  ASSERT_NE(pixel(gridPoint(560)), surface) << "one finger draws out the event";
  // A touch event lists the fingers that are down, so the first one is included as stationary
  // while the second is pressed.
  fingers.stationary(0).press(1, start + QPoint(200, 0), vp).commit();
  // The preview goes as soon as the second finger lands, before either is lifted.
  EXPECT_EQ(pixel(gridPoint(560)), surface);
  fingers.release(0, start + QPoint(0, 52), vp).release(1, start + QPoint(200, 0), vp).commit();
  EXPECT_EQ(openDialogTitle(), QString());

  // The cancel must not outlast its gesture: the same drag with one finger creates again.
  fingers.press(0, start, vp).commit();
  fingers.move(0, start + QPoint(0, 30), vp).commit();
  fingers.move(0, start + QPoint(0, 52), vp).commit();
  fingers.release(0, start + QPoint(0, 52), vp).commit();
  EXPECT_EQ(openDialogTitle(), QStringLiteral("New event"));
  answerDialog({});
}

namespace {

class ScheduleCreateShellTest : public test::AgendaHarness {};

}  // namespace

TEST_F(ScheduleCreateShellTest, ADragOnEmptyTimeInTheAgendaCreatesTheEvent) {
  openAgenda();
  ScheduleView* view = nullptr;
  // The shell may hold more than one schedule; the visible one is the one a user can drag on.
  for (ScheduleView* v : root->findChildren<ScheduleView*>())
    if (v->isVisible()) view = v;
  ASSERT_TRUE(view);
  const ScheduleGeometry& g = view->geometry();
  // Puts 13:00 at the top, so that the drag from 14:00 starts an hour below the edge.
  view->scrollArea()->verticalScrollBar()->setValue(static_cast<int>(g.minutesToY(13 * 60)));
  view->grab();
  QWidget* canvas = view->content();
  const QPoint from = QPointF(g.colLeftX(0) + 40, g.minutesToY(14 * 60)).toPoint();
  // minutesToY() serves as a length here: 90 minutes down from 14:00 ends at 15:30. The fraction
  // of a pixel lost in the cast is absorbed by the snapping.
  const QPoint to = from + QPoint(0, static_cast<int>(g.minutesToY(90)));
  QTest::mousePress(canvas, Qt::LeftButton, {}, from);
  QTest::mouseMove(canvas, from + QPoint(0, QApplication::startDragDistance()));
  QTest::mouseMove(canvas, to);
  QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  ASSERT_EQ(openDialogTitle(), QStringLiteral("New event"));
  answerDialog(QStringLiteral("Dentist"));
  const auto made = eventNamed(app, QStringLiteral("Dentist"));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->start, DateTime::local(2026, 3, 10, 14));
  EXPECT_EQ(made->durationMinutes, 90);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Add event"));
}
