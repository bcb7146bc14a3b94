/*
 * Drives drag and drop onto a week of the schedule and checks where events land, what the undo
 * step is called and what is drawn on the way. The usual path is to add records, call showWeek,
 * then hover or drop: hover scrolls the target minute into view, starts a drag from the pad and
 * moves it there, and drop releases at the same point. Expected positions come from the view's own
 * geometry, so they follow scrolling and resizing. Some tests skip the pad and set a preview, ask
 * for a task's landing spot or read the gutter column directly.
 */
#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/drag_test_support.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/paint_log.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// A week of the schedule in the program's root, beside a small pad that
// drags whichever event `dragged` names, as a tile would. Berlin; "now" lies
// before every week shown, so the now magnet stays out of the way.
class ScheduleDropsTest : public ::testing::Test {
 protected:
  // The zone comes before the clock because members are initialised in this order and
  // DateTime::local reads the local zone. The harness likewise precedes `app` and `records`, which
  // are built from it.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 2, 20, 12)};
  DragHarness h{{1300, 820}};
  AppState& app = h.root().appState();
  ModelRecords records{app};
  ScheduleView* view = nullptr;
  Pad* pad = nullptr;
  QString dragged;

  // Undo is on before a test adds its records, yet adding them leaves no step: the refused drop of
  // a hard event below still ends with canUndo() false.
  ScheduleDropsTest() { app.undo().enable(); }
  // The messenger is one shared instance, so a hint left showing would otherwise be seen by the
  // next test.
  ~ScheduleDropsTest() override { SnackBarMessenger::instance().clear(); }

  // Seven days from the given date, at 80 px an hour.
  void showWeek(DateTime first) {
    // Call this once per test. It overwrites `view` and `pad` without removing the earlier ones
    // from the screen; to show other days, change the config of the existing view.
    ScheduleViewConfig c;
    for (int i = 0; i < 7; ++i) c.days.append(first.addDays(i));
    view = new ScheduleView(app, c, h.screen());
    // 48 px of gutter and seven columns of 150 px. The left edge at 180 keeps the view clear of
    // the pad, which ends at x = 130.
    view->setGeometry(180, 10, 48 + 7 * 150, 780);
    pad = new Pad(h.screen(), {10, 10, 120, 40});
    // The payload is built from `dragged` when the callback runs, so one pad can drag a different
    // event each time once hover has set the name.
    new DragSource(
        pad, [this] { return DragPayload::of(EventDrag{dragged}); },
        [] {
          auto* chip = new QWidget;
          chip->setFixedSize(40, 20);
          return centeredDragFeedback(chip);
        });
    h.show();
  }

  std::shared_ptr<Event> event(const char* id, DateTime start, int minutes = 60,
                               Event::Args args = {}) {
    // The length is written onto the record after it is created, so `minutes` wins over any
    // duration given in `args`.
    auto e = records.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }

  void clearEvents() {
    for (const auto& e : app.eventStore().allRecords()) app.eventStore().hardRemove(*e);
  }

  QWidget* viewport() const { return view->scrollArea()->viewport(); }
  QScrollBar* bar() const { return view->scrollArea()->verticalScrollBar(); }
  // The viewport point over a minute of a column.
  QPoint pointAt(int column, int minute) const {
    // The geometry gives a y within the whole scrolled content; subtracting the bar's value turns
    // it into a viewport y. The result is stale as soon as the view scrolls.
    const ScheduleGeometry& g = view->geometry();
    return QPoint(static_cast<int>(g.colLeftX(column) + g.colWX(column) / 2),
                  static_cast<int>(std::lround(g.minutesToY(minute))) - bar()->value());
  }
  // The same, scrolled first so that it sits mid-view.
  QPoint spot(int column, int minute) {
    // The bar clamps its value, so a minute near either end of the day does not reach the middle.
    // The point is still right, because pointAt reads the value the bar really took.
    bar()->setValue(static_cast<int>(view->geometry().minutesToY(minute)) - viewport()->height() / 2);
    return pointAt(column, minute);
  }
  void hover(const char* id, int column, int minute) {
    dragged = QString::fromLatin1(id);
    // The scroll happens before the drag starts, so the pointer's target does not shift under a
    // drag already running.
    const QPoint at = spot(column, minute);
    h.startDrag(pad, {60, 20});
    ASSERT_TRUE(h.manager().dragging());
    h.moveTo(viewport(), at);
    // Kept for drop and cancel, which must release where the pointer already is. The assertion
    // above returns from this function only, so after a failure `at_` still holds its earlier
    // value.
    at_ = at;
  }
  void drop(const char* id, int column, int minute) {
    hover(id, column, minute);
    h.release(viewport(), at_);
  }
  // Ends a hover without a drop, as Escape does, and lets the button go.
  void cancel() {
    h.manager().cancel();
    h.release(viewport(), at_);
  }
  QPoint at_;
  static QStringList ids3() {
    return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  DateTime startOf(const char* id) const { return app.eventById(QString::fromLatin1(id))->start; }
};

}  // namespace

TEST_F(ScheduleDropsTest, ASelectionMovesByCalendarDaysAndWallClockMinutes) {
  using L = DateTime;
  // `column` and `minute` say where the dragged event is dropped; the shift follows from its old
  // start. In the first case "a" goes from column 0 at 540 to column 1 at 570, so each selected
  // event moves one day and 30 minutes: 11:00 on the 2nd becomes 11:30 on the 3rd.
  const struct Case {
    const char* name;
    DateTime week;
    std::array<DateTime, 3> starts;
    // The id of the event to make hard, or null for none. A hard event in the selection stays put
    // and is left out of the count in the label.
    const char* hard;
    const char* dragged;
    int column;
    int minute;
    QString label;
    std::array<DateTime, 3> after;
  } cases[] = {
      {"a day later at +30 min", L::local(2026, 3, 2),
       {L::local(2026, 3, 2, 9), L::local(2026, 3, 2, 11), L::local(2026, 3, 4, 14)}, nullptr, "a",
       1, 570, QStringLiteral("Move 3 events"),
       {L::local(2026, 3, 3, 9, 30), L::local(2026, 3, 3, 11, 30), L::local(2026, 3, 5, 14, 30)}},
      {"one of the others hard", L::local(2026, 3, 2),
       {L::local(2026, 3, 2, 9), L::local(2026, 3, 2, 11), L::local(2026, 3, 4, 14)}, "c", "a", 1,
       570, QStringLiteral("Move 2 events"),
       {L::local(2026, 3, 3, 9, 30), L::local(2026, 3, 3, 11, 30), L::local(2026, 3, 4, 14)}},
      // Saturday 28 March into the Sunday that loses an hour: the wall clock
      // is kept, not the elapsed minutes after midnight.
      {"into the spring-forward day", L::local(2026, 3, 28),
       {L::local(2026, 3, 28, 9), L::local(2026, 3, 28, 11), L::local(2026, 3, 29, 14)}, nullptr,
       "a", 1, 570, QStringLiteral("Move 3 events"),
       {L::local(2026, 3, 29, 9, 30), L::local(2026, 3, 29, 11, 30), L::local(2026, 3, 30, 14, 30)}},
      // From the 23-hour Sunday to Monday is still one day.
      {"out of the spring-forward day", L::local(2026, 3, 28),
       {L::local(2026, 3, 28, 9), L::local(2026, 3, 28, 11), L::local(2026, 3, 29, 14)}, nullptr,
       "c", 2, 870, QStringLiteral("Move 3 events"),
       {L::local(2026, 3, 29, 9, 30), L::local(2026, 3, 29, 11, 30), L::local(2026, 3, 30, 14, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearEvents();
    const char* ids[] = {"a", "b", "c"};
    // The null test comes first because QString::fromLatin1 of a null pointer gives an empty
    // string, and the comparison should run only when a hard id is named.
    for (int i = 0; i < 3; ++i)
      event(ids[i], c.starts[i], 60, {.isHard = c.hard && QString::fromLatin1(c.hard) == ids[i]});
    // The first case builds the view and the later ones give it new days, so the same view also
    // has to cope with a changed week.
    if (!view) {
      showWeek(c.week);
    } else {
      ScheduleViewConfig config = view->config();
      for (int i = 0; i < 7; ++i) config.days[i] = c.week.addDays(i);
      view->setConfig(config);
    }
    // The selection is set again for each case, after the records it names have been removed and
    // recreated.
    app.selection().replace(SelectionKind::Event, ids3());
    // Steps from earlier cases stay on the stack, so the test compares with the depth just before
    // the drop. One step more means that the three moves are undone together.
    const auto depth = app.undo().undoStack().size();

    drop(c.dragged, c.column, c.minute);

    EXPECT_EQ(undoLabel(), c.label);
    EXPECT_EQ(app.undo().undoStack().size(), depth + 1) << "one step";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(startOf(ids[i]), c.after[i]) << ids[i];
  }
}

TEST_F(ScheduleDropsTest, AHardEventIsRefusedWithTheHint) {
  event("hard", DateTime::local(2026, 3, 2, 9), 60, {.isHard = true});
  showWeek(DateTime::local(2026, 3, 2));
  hover("hard", 2, 600);
  // Minute 600 lies 800 px down and the view is at most 780 px high, so centring it leaves the bar
  // at 410 or more. There is room to scroll up, and an unchanged value really shows that no edge
  // scroll ran.
  const int offset = bar()->value();
  // Four pixels below the top of the viewport, where a drag that was accepted could start an edge
  // scroll; the 200 ms that follow give it time to do so.
  h.moveTo(viewport(), {400, 4});
  h.advance(200);
  QApplication::processEvents();
  EXPECT_FALSE(view->moveHover()) << "no ghost";
  EXPECT_EQ(bar()->value(), offset) << "no edge scroll";
  // The view still marks that a drag is over it although it draws no ghost. The hint itself comes
  // with the release.
  EXPECT_TRUE(view->dropHoverShown());
  h.release(viewport(), {400, 4});

  EXPECT_EQ(SnackBarMessenger::maybeOf(view)->currentText(),
            QStringLiteral("Hard event — tap its lock to make it soft first."));
  EXPECT_EQ(startOf("hard"), DateTime::local(2026, 3, 2, 9));
  EXPECT_FALSE(app.undo().canUndo());
  EXPECT_FALSE(view->dropHoverShown());
}

TEST_F(ScheduleDropsTest, OneEventLandsWhereItsGrabbedPointIsOrKeepsItsTimeOfDay) {
  showWeek(DateTime::local(2026, 3, 2));
  // The event starts at 540. On another day a drop 10 minutes off, at 550, counts as the same time
  // and stays at 9:00, while 20 minutes off gives 9:20. On its own day even 10 minutes is a real
  // move, since keeping the time there would undo the drag.
  const struct {
    const char* name;
    int column;
    int minute;
    DateTime after;
  } cases[] = {
      {"another day, 10 min off: the time of day is kept", 2, 550, DateTime::local(2026, 3, 4, 9)},
      {"another day, 20 min off: where dropped", 2, 560, DateTime::local(2026, 3, 4, 9, 20)},
      {"its own day, 10 min off: where dropped", 0, 550, DateTime::local(2026, 3, 2, 9, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearEvents();
    event("e", DateTime::local(2026, 3, 2, 9));
    drop("e", c.column, c.minute);
    EXPECT_EQ(startOf("e"), c.after);
    EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));
  }

  // Pressed 30 minutes below its start, dropped at 14:00 on Thursday.
  clearEvents();
  auto e = event("e", DateTime::local(2026, 3, 2, 9));
  // 570 is 30 minutes below the start at 540. The grab has to be recorded before drop scrolls the
  // view, because the global point means that minute only at the present scroll position.
  const QPoint grabbed = spot(0, 570);
  view->recordGrab(*e, viewport()->mapToGlobal(grabbed));
  // The pointer ends at 840 and the recorded 30 minutes come off, giving 810, which is 13:30.
  drop("e", 3, 840);
  EXPECT_EQ(startOf("e"), DateTime::local(2026, 3, 5, 13, 30));
}

TEST_F(ScheduleDropsTest, ABoundRunMovesTogetherAndALoneBatchedEventAlone) {
  // Three events of one batch, back to back from 9:00 to 12:00. Nothing is selected, so it is the
  // batch that makes them move together.
  for (const auto& [id, hour] : {std::pair{"x", 9}, std::pair{"y", 10}, std::pair{"z", 11}})
    event(id, DateTime::local(2026, 3, 2, hour), 60, {.batchId = QStringLiteral("b")});
  event("w", DateTime::local(2026, 3, 3, 15), 60, {.batchId = QStringLiteral("c")});
  showWeek(DateTime::local(2026, 3, 2));

  // Dragging the middle one from 600 to 630 in the next column shifts the one before it as well as
  // the one after it by a day and 30 minutes.
  drop("y", 1, 630);
  EXPECT_EQ(undoLabel(), QStringLiteral("Move events"));
  EXPECT_EQ(startOf("x"), DateTime::local(2026, 3, 3, 9, 30));
  EXPECT_EQ(startOf("y"), DateTime::local(2026, 3, 3, 10, 30));
  EXPECT_EQ(startOf("z"), DateTime::local(2026, 3, 3, 11, 30));

  // The only event with its batch id moves alone and gets the singular label. It goes from 900 to
  // 960, far enough off for its time of day not to be kept.
  drop("w", 4, 960);
  EXPECT_EQ(undoLabel(), QStringLiteral("Move event"));
  EXPECT_EQ(startOf("w"), DateTime::local(2026, 3, 6, 16));
}

TEST_F(ScheduleDropsTest, AMultiMovePastTheWindowsEndStopsAndKeepsTheSpacing) {
  event("a", DateTime::local(2026, 3, 2, 22), 60);
  event("b", DateTime::local(2026, 3, 2, 23), 30);
  showWeek(DateTime::local(2026, 3, 2));
  app.selection().replace(SelectionKind::Event, {QStringLiteral("a"), QStringLiteral("b")});

  // The drop asks for 90 minutes later, which would put "b" at 24:30. The shift is cut to 55
  // minutes for both: "b" starts at 23:55, "a" at 22:55, and they stay an hour apart.
  drop("a", 1, 23 * 60 + 30);
  EXPECT_EQ(undoLabel(), QStringLiteral("Move 2 events"));
  EXPECT_EQ(startOf("a"), DateTime::local(2026, 3, 3, 22, 55));
  EXPECT_EQ(startOf("b"), DateTime::local(2026, 3, 3, 23, 55)) << "5 minutes of it stay";
}

TEST_F(ScheduleDropsTest, TheGhostFollowsThePointerAndRepaintsOnlyItself) {
  for (const char* id : {"a", "b", "c"}) event(id, DateTime::local(2026, 3, 2, 9));
  event("micro", DateTime::local(2026, 3, 2, 12), 0);
  showWeek(DateTime::local(2026, 3, 2));
  app.selection().replace(SelectionKind::Event, ids3());
  QSignalSpy changes(view, &ScheduleView::moveHoverChanged);

  hover("a", 1, 570);
  ASSERT_TRUE(view->moveHover());
  EXPECT_EQ(view->moveHover()->col, 1);
  EXPECT_EQ(view->moveHover()->min, 570);
  EXPECT_TRUE(view->dropHoverShown());
  EXPECT_EQ(view->moveGhostLabel(1, *view->moveHover()->event, 570),
            QStringLiteral("a · 9:30 AM – 10:30 AM +2 more"));
  // What the drag start and the first hover asked for is painted first.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();

  // The log starts only after the pending paints have run; otherwise the region would include what
  // the first hover caused.
  PaintLog log(view->content());
  const int changed = changes.count();
  // Uses pointAt and not spot, because a scroll here would repaint far more than the ghosts.
  h.moveTo(viewport(), pointAt(2, 600));
  QApplication::processEvents();
  EXPECT_EQ(changes.count(), changed + 1);
  EXPECT_EQ(view->moveHover()->col, 2);
  EXPECT_EQ(view->moveHover()->min, 600);
  ASSERT_FALSE(log.region.isEmpty());
  // The old ghost starts at 760 px and the new one at 800 px, each 80 px high for 60 minutes, so
  // together they span 120 px. The limit of 200 leaves some slack but fails if the visible grid is
  // repainted.
  EXPECT_LT(log.region.boundingRect().height(), 200) << "the old and new ghost, not the grid";
  // The ghost goes from column 1 to column 2, so the region may cover two columns of 150 px and a
  // few pixels of border.
  EXPECT_LE(log.region.boundingRect().width(), 2 * 150 + 8);

  cancel();
  EXPECT_FALSE(view->moveHover());
  EXPECT_FALSE(view->dropHoverShown());

  app.selection().clear();
  hover("micro", 3, 700);
  ASSERT_TRUE(view->moveHover());
  // An event of 0 minutes has no end to show, so the label gives one time: 700 is 11:40.
  EXPECT_EQ(view->moveGhostLabel(3, *view->moveHover()->event, 700),
            QStringLiteral("micro · 11:40 AM"));
  cancel();
}

TEST_F(ScheduleDropsTest, ADragPreviewIsShownWithoutANewDataGeneration) {
  auto e = event("e", DateTime::local(2026, 3, 2, 9));
  showWeek(DateTime::local(2026, 3, 2));
  // Grabbing renders the widget at once, so the view has taken in the records before the
  // generation is read.
  view->grab();
  const int gen = view->dataGen();

  // The preview maps the event's id to a provisional start. The columns must show it there, one
  // day later, while the unchanged generation proves that the records were not read in anew.
  app.dragPreview().set(DragPreview{{{QStringLiteral("e"), DateTime::local(2026, 3, 3, 10)}}, {}});
  view->grab();
  EXPECT_EQ(view->dataGen(), gen);
  ASSERT_EQ(view->columnEvents()[1].size(), 1);
  EXPECT_EQ(view->columnEvents()[1][0]->start, DateTime::local(2026, 3, 3, 10));
  EXPECT_TRUE(view->columnEvents()[0].isEmpty());

  // Clearing the preview has to bring the event back to its own column without any change to the
  // record.
  app.dragPreview().set(std::nullopt);
  view->grab();
  EXPECT_EQ(view->columnEvents()[0].size(), 1);
}

// Pictures for a person to look at (LUMENFOLD_SNAPSHOT_DIR): a week
// mid-drag, wide and narrow, dark and light.
TEST_F(ScheduleDropsTest, MidDragPictures) {
  event("standup", DateTime::local(2026, 3, 2, 9), 30, {.isHard = true});
  event("deep work", DateTime::local(2026, 3, 2, 9, 10), 120);
  event("review", DateTime::local(2026, 3, 2, 10), 45);
  event("lunch", DateTime::local(2026, 3, 3, 12), 60);
  event("pay rent", DateTime::local(2026, 3, 4, 11), 0);
  event("planning", DateTime::local(2026, 3, 4, 8, 30), 90);
  event("gym", DateTime::local(2026, 3, 5, 18), 75);
  showWeek(DateTime::local(2026, 3, 2));
  app.selection().replace(SelectionKind::Event,
                          {QStringLiteral("planning"), QStringLiteral("review")});
  // Each pair gives two pictures, for instance schedule_drag_1280_dark and
  // schedule_drag_1280_dark_micro. The widths are those of the view's right edge: 1280 leaves it
  // 1100 px wide and 560 leaves 380.
  for (const auto& [width, look] : {std::pair{1280, ThemeMode::dark}, std::pair{560, ThemeMode::light},
                                    std::pair{1280, ThemeMode::light}, std::pair{560, ThemeMode::dark}}) {
    [[maybe_unused]] auto mode = h.root().settings().setThemeMode(look);
    view->setGeometry(180, 10, width - 180, 780);
    // The new size and theme are handled first, since hover computes its point from the column
    // positions.
    QApplication::processEvents();
    hover("planning", 3, 600);
    const QString name = QStringLiteral("schedule_drag_%1_%2")
                             .arg(width)
                             .arg(look == ThemeMode::dark ? QStringLiteral("dark")
                                                          : QStringLiteral("light"));
    saveSnapshot(h.root().grab().toImage(), name);
    EXPECT_TRUE(view->moveHover()) << name.toStdString();
    // Cancelling keeps the events where they were, so the four rounds picture the same week.
    cancel();
    hover("pay rent", 5, 690);
    saveSnapshot(h.root().grab().toImage(), name + QStringLiteral("_micro"));
    cancel();
  }
}

// Where a dragged task would land: its estimate fits before the window's
// end, and a ghost that lets drags through takes no task.
TEST_F(ScheduleDropsTest, TaskSpotsFitTheEstimateAndSkipPassThroughGhosts) {
  event("meeting", DateTime::local(2026, 3, 3, 10), 60);
  event("ghost", DateTime::local(2026, 3, 4, 10), 60, {.isHard = true, .ghosted = true});
  showWeek(DateTime::local(2026, 3, 2));
  view->grab();
  // `start` is the minute expected for the landing. Near the bottom the estimate decides: 90
  // minutes must end by 1440, so 1437 becomes 1350. With an estimate of 0 the landing is 1435, the
  // nearest five-minute mark, which still leaves five minutes.
  const struct {
    const char* name;
    int column;
    int minute;
    int estimate;
    int start;
    const char* event;
  } cases[] = {
      {"empty 14:00", 0, 840, 30, 840, nullptr},
      {"on an event", 1, 630, 30, 630, "meeting"},
      {"on a hard ghost", 2, 630, 30, 630, nullptr},
      {"90 minutes at the bottom", 3, 1437, 90, 1350, nullptr},
      {"0 minutes at the bottom", 3, 1437, 0, 1435, nullptr},
  };
  for (const auto& c : cases) {
    const QPoint at = spot(c.column, c.minute);
    const auto landing = view->dropSpot(viewport()->mapToGlobal(at), c.estimate);
    ASSERT_TRUE(landing) << c.name;
    EXPECT_EQ(landing->col, c.column) << c.name;
    EXPECT_EQ(landing->min, c.start) << c.name;
    // No event on either side reads as an empty id, so this catches a missing event as well as an
    // unexpected one.
    EXPECT_EQ(landing->event ? landing->event->id : QString(),
              c.event ? QString::fromLatin1(c.event) : QString())
        << c.name;
  }
}

TEST_F(ScheduleDropsTest, AGutterCreateLandsInTodaysColumnOrTheFirst) {
  // Moves today into the week shown, unlike the fixture's own date. Wednesday the 4th is column 2
  // of a week that starts on Monday the 2nd.
  clock.set(DateTime::local(2026, 3, 4, 12));
  showWeek(DateTime::local(2026, 3, 2));
  view->grab();
  EXPECT_EQ(view->gutterCol(), 2) << "today among seven";
  ScheduleViewConfig other = view->config();
  other.days = {DateTime::local(2026, 3, 9), DateTime::local(2026, 3, 10)};
  view->setConfig(other);
  view->grab();
  EXPECT_EQ(view->gutterCol(), 0) << "today not shown";
}
