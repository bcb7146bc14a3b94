/*
 * These tests build the planner's root window, put events into its state and check how the
 * schedule grid draws them and answers the mouse. A test adds its events first, calls show() to
 * lay out a grid over them, and then takes points from that grid's own geometry to aim presses,
 * moves and tooltip requests at its canvas. Results are read back from the view, the drag manager,
 * the snack bar or the app state. Holds happen only when a test advances the drag manager's clock.
 * Two tests skip part of that path: badge tooltip wording is checked on bare traits, and the last
 * test mostly saves images.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/calendar.h"
#include "models/event.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/app_state/drag_preview.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/event_tile.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_drag.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;
using Part = ScheduleView::TilePart;

// The production root in Berlin on Wednesday 4 March 2026 at 09:40, its
// drag timers stepped by hand. Grids run at 30 px an hour so the whole day
// fits the window and every point of it takes the real mouse.
class ScheduleTilesTest : public ::testing::Test {
 protected:
  // Zero animation time makes changes land at once, and stepped time means a hold fires only on
  // advance(), so results don't hang on machine speed. The resolver makes the share id "viewer"
  // read-only and any other id, such as "team", editable.
  ScheduleTilesTest() {
    animation::setDurationFactor(0);
    root->dragManager().setSteppedTime(true);
    app.undo().enable();
    app.setShareEditResolver([](const QString& id) { return id != QLatin1String("viewer"); });
    // Wednesday has a forecast, so the day headers carry their weather line.
    app.weatherStore().mergeDay(std::vector<std::optional<qint64>>(24, 0), kWed,
                                QStringLiteral("me"), std::vector<std::optional<double>>(24, 5.0),
                                52.5, 13.4);
  }
  // The button is released first because a failed ASSERT can leave a test in mid-drag, and Qt
  // would carry the pressed state into the next test. The snack bar messenger and the animation
  // factor also outlive the fixture, so both are put back by hand. Events are processed after the
  // root is gone to flush what its destruction queued.
  ~ScheduleTilesTest() override {
    QTest::mouseRelease(root.get(), Qt::LeftButton);
    SnackBarMessenger::instance().clear();
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  // One day means Wednesday the 4th in column 0. A longer range starts on Monday the 2nd, so in a
  // week Wednesday is column 2, Thursday 3 and Friday 4; the column numbers in the tests rely on
  // this.
  static ScheduleViewConfig days(int count, bool touch = false, bool compact = false) {
    ScheduleViewConfig c;
    const DateTime first = count == 1 ? kWed : DateTime::local(2026, 3, 2);
    for (int i = 0; i < count; ++i) c.days.append(first.addDays(i));
    c.hourHeight = 30;
    c.touch = touch;
    c.compactTiles = compact;
    return c;
  }
  std::shared_ptr<Event> event(const QString& id, DateTime start, int minutes,
                               Event::Args args = {}) {
    auto e = make.event(id, start, std::move(args));
    // The length is set on the shared object after it is made, so callers create their events
    // before show() lays the grid out. The returned pointer lets a test change the event later.
    e->durationMinutes = minutes;
    return e;
  }
  // A screen with the grid and a chip bar of tag chips to drag.
  ScheduleView* show(ScheduleViewConfig config, QSize size = {1000, 800},
                     ThemeScope* themes = nullptr) {
    // A test may call this repeatedly. The three pointers then refer to the newest screen, so
    // rectangles and geometry taken from an earlier view must be fetched again.
    screen = new QWidget;
    // Provided on the parent before the view is built, so the view finds this theme from its first
    // lookup. With null the screen gets no theme of its own.
    if (themes) Scope<ThemeScope>::provide(screen, themes);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    chips = new QWidget;
    chips->setFixedHeight(30);
    new QHBoxLayout(chips);
    column->addWidget(chips);
    view = new ScheduleView(app, std::move(config), screen);
    column->addWidget(view, 1);
    root->setScreen(screen);
    root->resize(size);
    root->show();
    // Painting and grabbing force the pending layout through. Without that, slot widths and hour
    // positions could be read before the widgets have their final size.
    root->paintNow();
    view->grab();
    return view;
  }
  QWidget* canvas() const { return view->content(); }
  // The tile as drawn, in canvas coordinates.
  QRectF tile(const QString& id, int column = 0) const {
    // Looks only in the given column, so an event shown on another day counts as missing: the test
    // is marked failed but runs on with an empty rectangle.
    for (const auto& e : view->columnEvents().value(column)) {
      if (e->id != id) continue;
      const auto [left, width] = view->slotRect(column, id);
      // At 30 px an hour, 13:00 lies at y 390 and 76 minutes make 38 px. Twenty minutes would be
      // 10 px and are raised to 18, the least height of a drawn tile.
      const ScheduleGeometry& g = view->geometry();
      return QRectF(left, g.minutesToY(g.winMinutes(e->start)), width,
                    std::max(18.0, g.minutesToY(e->durationMinutes)));
    }
    ADD_FAILURE() << "no tile " << id.toStdString();
    return {};
  }
  // The canvas picks its cursor while handling the move, so the shape can be read straight
  // afterwards. The pointer stays at this point for whatever the test does next.
  Qt::CursorShape cursorAt(QPointF p) {
    QTest::mouseMove(canvas(), p.toPoint());
    return canvas()->cursor().shape();
  }
  QString tooltipAt(QPointF p) {
    // A hidden tip lingers a moment.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000);
    // The move puts the hover state at the point first. The help event is then sent by hand, which
    // spares the wait for Qt's own tooltip delay, and it is handled before sendEvent returns. An
    // empty result means that no tip came up.
    QTest::mouseMove(canvas(), p.toPoint());
    QHelpEvent help(QEvent::ToolTip, p.toPoint(), canvas()->mapToGlobal(p.toPoint()));
    QApplication::sendEvent(canvas(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  }
  // Above the bottom strip even on an 18 px tile.
  static QPointF badgeCentre(const QRectF& r) { return QPointF(r.right() - 11, r.top() + 6); }
  void setGhostToggle(bool on) {
    [[maybe_unused]] auto set = root->settings().setGhostToggleEnabled(on);
    // Runs whatever the change has queued, so the caller's next step already meets the new
    // setting.
    QApplication::processEvents();
  }
  // Events are tied to this calendar by the id "feed". Its source kind is what the tooltip naming
  // Google Calendar goes with.
  std::shared_ptr<Calendar> subscription() {
    auto calendar = std::make_shared<Calendar>(Calendar::Args{
        .id = "feed", .name = "Feed", .sourceUrl = "https://example.org/cal.ics",
        .sourceKind = "google"});
    app.calendarStore().add(calendar);
    return calendar;
  }

  static inline const DateTime kWed = DateTime::local(2026, 3, 4);
  // Members are built in this order: the zone must be in force before the clock's local time is
  // worked out, and the clock must be fake before the root is created. Destruction runs the other
  // way, so the zone outlasts them both.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 4, 9, 40)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1000, 800});
  AppState& app = root->appState();
  ModelRecords make{app};
  // Plain pointers into the widget tree: chips and view are children of screen, which show() hands
  // to the root.
  QWidget* screen = nullptr;
  QWidget* chips = nullptr;
  ScheduleView* view = nullptr;
};

// Heights at 30 px an hour: 20 min is cut up to 18 px, 76 min is 38 px,
// 112 min is 56 px.
TEST_F(ScheduleTilesTest, TileTableOfTiersBadgesTooltipsAndCursors) {
  subscription();
  // The defaults describe a soft, editable tile under a mouse with only its name showing and all
  // handles present, so a row spells out just what differs. An empty tooltip means that no tip may
  // appear.
  struct Row {
    const char* what;
    int minutes;
    bool hard = false;
    bool ghosted = false;
    bool viewOnly = false;
    bool synced = false;
    bool touch = false;
    bool compact = false;
    bool ghostToggle = false;
    int lines = 1;
    QString tooltip;
    // Expected handles: grip stands for the two left corners, top and bottom for the resize edges.
    // They are separate because a tile can lose one and keep another, as the 18 px tile loses only
    // its top edge.
    bool grip = true;
    bool top = true;
    bool bottom = true;
  };
  const QString soft = QStringLiteral("Soft event — click to lock in place");
  const QString viewOnly =
      QStringLiteral("Shared — view only. Only the organizer (or an editor) can move or edit it.");
  const Row rows[] = {
      {.what = "18 px: the name only", .minutes = 20, .tooltip = soft, .top = false},
      {.what = "38 px: the time line", .minutes = 76, .lines = 2, .tooltip = soft},
      {.what = "56 px: notes and label chips", .minutes = 112, .lines = 4, .tooltip = soft},
      {.what = "hard", .minutes = 112, .hard = true, .lines = 4,
       .tooltip = QStringLiteral("Hard event (locked) — click to unlock"), .grip = false,
       .top = false, .bottom = false},
      {.what = "ghosted: no tiers at any height", .minutes = 112, .ghosted = true, .tooltip = soft},
      {.what = "ghosted hard: passed through", .minutes = 112, .hard = true, .ghosted = true, .ghostToggle = true,
       .tooltip = QStringLiteral("Ghosted (nice to know) — long-press to restore"), .grip = false,
       .top = false, .bottom = false},
      {.what = "view-only keeps its handles", .minutes = 76, .viewOnly = true, .lines = 2, .tooltip = viewOnly},
      {.what = "view-only with ghost toggling", .minutes = 76, .viewOnly = true, .ghostToggle = true, .lines = 2,
       .tooltip = viewOnly + QStringLiteral(" · long-press to ghost (just for you)")},
      {.what = "synced", .minutes = 76, .hard = true, .synced = true, .lines = 2,
       .tooltip = QStringLiteral("Synced from Google Calendar — always locked"), .grip = false,
       .top = false, .bottom = false},
      {.what = "synced with ghost toggling", .minutes = 76, .hard = true, .synced = true, .ghostToggle = true,
       .lines = 2,
       .tooltip = QStringLiteral(
           "Synced — long-press to ghost (outline only, skipped by analytics and Do Now)"),
       .grip = false, .top = false, .bottom = false},
      {.what = "touch, soft: no badge, no grip, no top edge", .minutes = 76, .touch = true, .lines = 2, .grip = false,
       .top = false},
      {.what = "touch, hard", .minutes = 76, .hard = true, .touch = true, .lines = 2,
       .tooltip = QStringLiteral("Hard event (locked) — double-tap to unlock"), .grip = false,
       .top = false, .bottom = false},
      {.what = "compact: no badge, no grip", .minutes = 76, .compact = true, .lines = 2, .grip = false},
  };
  // All rows carry this label and a note, so a tile with fewer than four lines has dropped them
  // because of its height or state, not for want of content.
  make.tag(QStringLiteral("L1"));
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const QString id = QStringLiteral("e%1").arg(n++);
    // Set before the grid is built, since the tooltip wording depends on it.
    setGhostToggle(row.ghostToggle);
    Event::Args args{.notes = QStringLiteral("Bring the slides"), .isHard = row.hard,
                     .labelIds = {QStringLiteral("L1")}, .ghosted = row.ghosted};
    if (row.viewOnly) args.sync.shareId = QStringLiteral("viewer");
    if (row.synced) args.calendarId = QStringLiteral("feed");
    auto e = event(id, DateTime::local(2026, 3, 4, 13), row.minutes, std::move(args));
    // Compact tiles need a column under 150 px: a week on 1000 px.
    const int column = row.compact ? 2 : 0;
    show(days(row.compact ? 7 : 1, row.touch, row.compact));
    const QRectF r = tile(id, column);
    const QStringList texts = view->tileTexts(id, column);
    EXPECT_EQ(texts.size(), row.lines) << texts.join(u'|').toStdString();
    if (row.lines >= 2) {
      EXPECT_TRUE(texts[1].startsWith(QStringLiteral("1:00 PM – ")));
    }

    EXPECT_EQ(tooltipAt(badgeCentre(r)), row.tooltip);
    // Only the two flags together let the mouse through. A tile that is merely ghosted still shows
    // the open hand and keeps its handles.
    const bool passedThrough = row.ghosted && row.hard;
    const Qt::CursorShape body = passedThrough ? Qt::ArrowCursor : Qt::OpenHandCursor;
    EXPECT_EQ(cursorAt(QPointF(r.left() + 40, r.center().y() - 1)), body);
    // A corner without a grip falls back to the edge it lies on, and then to the body. The compact
    // row has no grip but has a top edge, so it expects the vertical resize cursor here; the hard
    // touch row has neither and expects the open hand.
    EXPECT_EQ(cursorAt(QPointF(r.left() + 6, r.top() + 3)),
              row.grip ? Qt::SizeAllCursor : row.top ? Qt::SizeVerCursor : body);
    EXPECT_EQ(cursorAt(QPointF(r.left() + 6, r.bottom() - 3)),
              row.grip ? Qt::SizeBDiagCursor : row.bottom ? Qt::SizeVerCursor : body);
    // 40 px in is clear of the corner grips, so this point and the next test the edges alone.
    EXPECT_EQ(cursorAt(QPointF(r.left() + 40, r.top() + 3)), row.top ? Qt::SizeVerCursor : body);
    EXPECT_EQ(cursorAt(QPointF(r.left() + 40, r.bottom() - 3)),
              row.bottom ? Qt::SizeVerCursor : body);
    // 30 px is one hour at this scale, so the point lies at noon, where the column is empty.
    EXPECT_EQ(cursorAt(QPointF(r.left() + 40, r.top() - 30)), Qt::ArrowCursor) << "off the tile";
    // All rows start at 13:00 and overlapping tiles split their column, so an event left in place
    // would narrow the next row's tile and shift its probe points.
    e->start = DateTime::local(2026, 4, 1, 13);  // out of the next row's sight
  }
}

TEST_F(ScheduleTilesTest, SharedEventIconHasItsTooltip) {
  // The resolver lets "team" edit, so this tile is shared without being view-only, and the icon
  // has to explain itself apart from the badge.
  event(QStringLiteral("s"), DateTime::local(2026, 3, 4, 13), 76,
        {.sync = {.shareId = QStringLiteral("team")}});
  show(days(1));
  // The badge centre is 11 px from the right edge, so a 20 px badge reaches 21 px in. With the 2
  // px gap the icon begins 23 px in, and 29 lies 6 px inside it.
  const QRectF r = tile(QStringLiteral("s"));
  // Left of the 20 px badge, 2 px between them.
  EXPECT_EQ(tooltipAt(QPointF(r.right() - 29, r.top() + 10)), QStringLiteral("Shared event"));
  EXPECT_EQ(tooltipAt(QPointF(r.left() + 60, r.top() + 25)), QString()) << "the body has none";
}

TEST_F(ScheduleTilesTest, BadgeClickTogglesTheLockAndLongPressGhosts) {
  auto e = event(QStringLiteral("e"), DateTime::local(2026, 3, 4, 13), 76);
  show(days(1));
  const QPoint badge = badgeCentre(tile(QStringLiteral("e"))).toPoint();
  // Press and release come with no advance() between them, so however slow the machine is, this
  // can't turn into a hold.
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, badge);
  EXPECT_TRUE(app.eventById(QStringLiteral("e"))->isHard);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Change event lock"));
  EXPECT_FALSE(root->dragManager().dragging()) << "a badge starts no drag";

  // With ghost toggling on, a hold ghosts it and the release toggles nothing.
  setGhostToggle(true);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, badge);
  // Moves the stepped clock to the end of the hold while the button is still down. The release
  // that follows must find the press already used up.
  root->dragManager().advance(kDragHoldDelay);
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, badge);
  const auto now = app.eventById(QStringLiteral("e"));
  EXPECT_TRUE(app.isGhosted(*now));
  // The first click left the event hard. Had the release counted as another click, it would be
  // soft again.
  EXPECT_TRUE(now->isHard);
}

TEST_F(ScheduleTilesTest, TouchBadgeDoesNotToggleAndSyncedBadgeExplains) {
  subscription();
  event(QStringLiteral("hard"), DateTime::local(2026, 3, 4, 9), 76, {.isHard = true});
  event(QStringLiteral("synced"), DateTime::local(2026, 3, 4, 13), 76,
        {.isHard = true, .calendarId = QStringLiteral("feed")});
  show(days(1, /*touch=*/true));
  QTest::mouseClick(canvas(), Qt::LeftButton, {}, badgeCentre(tile(QStringLiteral("hard"))).toPoint());
  EXPECT_TRUE(app.eventById(QStringLiteral("hard"))->isHard) << "touch unlocks by double tap";
  // A synced event can't be unlocked from its badge, so the click is answered with a message
  // instead of a change.
  QTest::mouseClick(canvas(), Qt::LeftButton, {},
                    badgeCentre(tile(QStringLiteral("synced"))).toPoint());
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Synced from your calendar — always locked. Flatten or delete the "
                           "calendar in Settings to unlink."));
}

TEST_F(ScheduleTilesTest, TagChipsDropOnEditableTilesOnly) {
  make.tag(QStringLiteral("L1"));
  make.tag(QStringLiteral("M1"), TagKind::Mode);
  event(QStringLiteral("mine"), DateTime::local(2026, 3, 4, 9), 76);
  event(QStringLiteral("theirs"), DateTime::local(2026, 3, 4, 13), 76,
        {.sync = {.shareId = QStringLiteral("viewer")}});
  show(days(1));
  // The chip bar is already visible by now, and Qt doesn't show a child added to a visible parent
  // by itself, hence the explicit show().
  auto chip = [&](TagChipDrag drag) {
    auto* label = new QLabel(QStringLiteral("chip"));
    auto* source = new TagChipDraggable(drag, std::nullopt, std::nullopt, label, chips);
    chips->layout()->addWidget(source);
    source->show();
    return source;
  };
  auto* labelChip = chip({.kind = TagDragKind::label, .tagId = QStringLiteral("L1")});
  auto* modeChip = chip({.kind = TagDragKind::mode, .tagId = QStringLiteral("M1")});
  auto* goalChip = chip({.goalId = QStringLiteral("g"), .kind = TagDragKind::goal});
  // Lays the new chips out, because the presses below aim at the middle of their real size.
  root->paintNow();
  DragManager& manager = root->dragManager();
  // Presses the chip, drags it over the tile's body and reports whether the
  // grid took it there; drops it when asked.
  auto hover = [&](QWidget* source, const QString& id, bool drop) {
    const QPoint start(source->width() / 2, source->height() / 2);
    QTest::mousePress(source, Qt::LeftButton, {}, start);
    // Three times the start distance is surely past the point where a press turns into a drag.
    QTest::mouseMove(source, start + QPoint(3 * QApplication::startDragDistance(), 0));
    const QRectF r = tile(id);
    // The pressed chip goes on receiving the mouse events, so the point over the tile is converted
    // from canvas to chip coordinates, through the screen.
    const QPoint over = source->mapFromGlobal(canvas()->mapToGlobal(QPoint(int(r.left()) + 60, int(r.top()) + 20)));
    QTest::mouseMove(source, over);
    const bool taken = manager.acceptingTarget() != nullptr;
    // Acceptance is read before this, while the drag is alive. Cancelling ahead of the release
    // keeps a mere hover from dropping the tag.
    if (!drop) manager.cancel();
    QTest::mouseRelease(source, Qt::LeftButton, {}, over);
    return taken;
  };
  EXPECT_FALSE(hover(goalChip, QStringLiteral("mine"), false)) << "a goal chip is refused";
  EXPECT_FALSE(hover(modeChip, QStringLiteral("theirs"), false)) << "a view-only share refuses";
  EXPECT_TRUE(hover(labelChip, QStringLiteral("mine"), true));
  EXPECT_EQ(app.eventById(QStringLiteral("mine"))->labelIds, QStringList{QStringLiteral("L1")});
  EXPECT_TRUE(app.eventById(QStringLiteral("theirs"))->labelIds.isEmpty());
}

TEST_F(ScheduleTilesTest, OnlyAnEditableBodyStartsAnEventDrag) {
  event(QStringLiteral("mine"), DateTime::local(2026, 3, 4, 9), 76);
  event(QStringLiteral("theirs"), DateTime::local(2026, 3, 4, 13), 76,
        {.sync = {.shareId = QStringLiteral("viewer")}});
  event(QStringLiteral("other"), DateTime::local(2026, 3, 4, 17), 76);
  show(days(1));
  DragManager& manager = root->dragManager();
  // Returns the id of the event being dragged, or an empty string if there is no drag or its
  // payload is of another kind. The button is still down on return, so callers must release it
  // before the next press.
  auto drag = [&](QPointF at) {
    const QPoint p = at.toPoint();
    QTest::mousePress(canvas(), Qt::LeftButton, {}, p);
    QTest::mouseMove(canvas(), p + QPoint(3 * QApplication::startDragDistance(), 0));
    const auto* payload = manager.payload();
    const QString id = payload && payload->is<EventDrag>() ? payload->as<EventDrag>()->eventId
                                                           : QString();
    return id;
  };
  const QRectF theirs = tile(QStringLiteral("theirs"));
  EXPECT_EQ(drag({theirs.left() + 60, theirs.top() + 20}), QString()) << "view-only";
  QTest::mouseRelease(canvas(), Qt::LeftButton);
  const QRectF mine = tile(QStringLiteral("mine"));
  EXPECT_EQ(drag({mine.left() + 5, mine.top() + 20}), QString()) << "the grip is not the body";
  QTest::mouseRelease(canvas(), Qt::LeftButton);

  // Dragging one selected tile takes the whole selection along: two events give the pressed one's
  // name and "+1 more".
  app.selection().replace(SelectionKind::Event, {QStringLiteral("mine"), QStringLiteral("other")});
  EXPECT_EQ(drag({mine.left() + 60, mine.top() + 20}), QStringLiteral("mine"));
  // The card belongs to the running drag, so it is looked up before cancel().
  QWidget* card = manager.feedback()->findChild<QWidget*>(QStringLiteral("eventDragFeedback"));
  ASSERT_TRUE(card);
  // Over the grid the card also tells where the event would land.
  EXPECT_EQ(card->property("label").toString(), QStringLiteral("mine +1 more · 9:00 AM"));
  manager.cancel();
  QTest::mouseRelease(canvas(), Qt::LeftButton);
}

TEST_F(ScheduleTilesTest, SlotSpillMicroAndNowLineNumbers) {
  // Two tiles share Monday, ten share Tuesday; 110 px columns.
  event(QStringLiteral("a"), DateTime::local(2026, 3, 2, 9), 60);
  event(QStringLiteral("b"), DateTime::local(2026, 3, 2, 9), 60);
  // Ten tiles at the same hour would be too narrow if they shared the column evenly, which brings
  // the minimum width into play.
  for (int i = 0; i < 10; ++i)
    event(QStringLiteral("t%1").arg(i), DateTime::local(2026, 3, 3, 9), 60);
  auto late = event(QStringLiteral("late"), DateTime::local(2026, 3, 5, 23), 120);
  event(QStringLiteral("early"), DateTime::local(2026, 3, 4, 0, 5), 0);
  event(QStringLiteral("ten"), DateTime::local(2026, 3, 4, 10), 0);
  show(days(7), {48 + 7 * 110, 900});
  // Whatever the window keeps for itself.
  for (int i = 0; i < 3 && view->geometry().colWX(0) != 110; ++i) {
    // Spreads the missing width over seven columns: at 108 px a column the window grows by 7 × 2 =
    // 14 px. The grab lays the grid out again before the next reading, and three rounds are the
    // limit.
    root->resize(root->width() + int(std::lround(7 * (110 - view->geometry().colWX(0)))), 900);
    view->grab();
  }
  // The widths below hold only for 110 px columns, so the test stops here if the resizing didn't
  // reach them.
  ASSERT_DOUBLE_EQ(view->geometry().colWX(0), 110);
  // The figures fit 100 px of usable width, split evenly and less 2 px a tile: 100 / 2 − 2 = 48.
  // Ten tiles would get 100 / 10 − 2 = 8 and are held at 16. An id with no slot in the column gets
  // the full 100.
  EXPECT_DOUBLE_EQ(view->slotRect(0, QStringLiteral("a")).second, 48);
  EXPECT_DOUBLE_EQ(view->slotRect(1, QStringLiteral("t3")).second, 16) << "not 8";
  EXPECT_DOUBLE_EQ(view->slotRect(0, QStringLiteral("t3")).second, 100) << "no slot there";
  EXPECT_DOUBLE_EQ(view->slotRect(3, QStringLiteral("late")).second, 100);

  // Thursday 23:00 for 120 min spills 60 min (30 px) into Friday.
  const ScheduleGeometry& g = view->geometry();
  const double fri = g.colLeftX(4) + 20;
  // The block covers y 0 to 30, so 29 hits it and 31 misses.
  const auto spill = view->tileAt({fri, 29});
  ASSERT_TRUE(spill);
  EXPECT_EQ(spill->kind, ScheduleView::TileKind::spill);
  EXPECT_EQ(spill->event->id, QStringLiteral("late"));
  EXPECT_FALSE(view->tileAt({fri, 31}));
  EXPECT_EQ(spillLabel(*late), QStringLiteral("⤷ late → 1:00 AM"));

  // 00:05 lies 2.5 px down: its pill hangs under the line; 10:00 has it above.
  const double wed = g.colLeftX(2) - 10 + 8;
  // This is y 2.5. The probe 1.6 px higher is at 0.9, still on the canvas, so the miss comes from
  // the pill's place and not from leaving the grid.
  const double y5 = g.minutesToY(5);
  EXPECT_EQ(view->tileAt({wed, y5 + 10})->event->id, QStringLiteral("early"));
  EXPECT_FALSE(view->tileAt({wed, y5 - 1.6})) << "nothing above the line";
  // 10:00 is y 300, and 8 px above it there is room for a pill over the line. A pill covers only
  // part of the column, so 70 px further right nothing is hit.
  const double y10 = g.minutesToY(600);
  EXPECT_EQ(view->tileAt({wed, y10 - 8})->event->id, QStringLiteral("ten"));
  EXPECT_EQ(view->tileAt({wed, y10 - 8})->kind, ScheduleView::TileKind::micro);
  EXPECT_FALSE(view->tileAt({wed + 70, y10 - 8})) << "beside the pill";

  // Minutes are counted from a window that opens at minute 360, or 6:00. 9:30:30 is minute 570.5,
  // giving 210.5, so seconds count as fractions. 5:00 is 300 − 360 = −60, which wraps by a day to
  // 1380.
  EXPECT_DOUBLE_EQ(nowLineMinute(DateTime::local(2026, 3, 4, 9, 30, 30), 360), 210.5);
  EXPECT_DOUBLE_EQ(nowLineMinute(DateTime::local(2026, 3, 4, 5, 0), 360), 1380);
}

TEST_F(ScheduleTilesTest, TilesFollowTheDragPreviewToTheirDay) {
  event(QStringLiteral("late"), DateTime::local(2026, 3, 4, 23, 30), 60);
  event(QStringLiteral("e"), DateTime::local(2026, 3, 4, 13), 60);
  ScheduleViewConfig c = days(7);
  c.hourHeight = 40;
  show(c, {1900, 800});
  // At 40 px an hour 23:30 is y 940, so Wednesday holds the first 20 px of the late tile and
  // Thursday the other 20.
  const ScheduleGeometry& g = view->geometry();
  EXPECT_EQ(view->tileTexts(QStringLiteral("late"), 2),
            QStringList({QStringLiteral("late"), QStringLiteral("11:30 PM – 12:30 AM (+1) · 60m")}));
  // Cut at the end of Wednesday's window; the rest spills into Thursday.
  EXPECT_EQ(view->tileAt({g.colLeftX(2) + 30, g.contentHeight() - 1})->event->id,
            QStringLiteral("late"));
  EXPECT_EQ(view->tileAt({g.colLeftX(3) + 30, 5})->kind, ScheduleView::TileKind::spill);

  // The preview replaces the start for display only, and the stored event keeps its own. The grab
  // makes the view lay itself out with the new start before it is probed.
  auto preview = [&](DateTime start) {
    app.dragPreview().set(DragPreview{.starts = {{QStringLiteral("e"), start}}});
    view->grab();
  };
  preview(DateTime::local(2026, 3, 6, 10));
  // The old place at 13:00 must be empty. During a preview the tile moves to the new day and isn't
  // drawn twice.
  EXPECT_FALSE(view->tileAt({g.colLeftX(2) + 30, g.minutesToY(13 * 60) + 10}));
  const auto moved = view->tileAt({g.colLeftX(4) + 30, g.minutesToY(10 * 60) + 10});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->event->id, QStringLiteral("e"));
  EXPECT_EQ(view->tileTexts(QStringLiteral("e"), 4).value(1),
            QStringLiteral("10:00 AM – 11:00 AM · 60m"));
  // A start outside the shown week removes the tile from all columns; it must not fall back to its
  // stored day.
  preview(DateTime::local(2026, 3, 20, 10));
  for (const auto& column : view->columnEvents())
    for (const auto& e : column) EXPECT_NE(e->id, QStringLiteral("e")) << "its day is not shown";
  app.dragPreview().set(std::nullopt);
}

TEST_F(ScheduleTilesTest, SpillBlockTakesTheModeTint) {
  app.tagStore().add(std::make_shared<Tag>(Tag::Args{
      .id = QStringLiteral("M"), .kind = TagKind::Mode, .name = QStringLiteral("Focus"),
      .colorValue = 0xFFE53935}));
  // 23:00 for 120 minutes leaves 60 minutes for Thursday, which makes the 30 px block sampled
  // below at y 22.
  event(QStringLiteral("late"), DateTime::local(2026, 3, 4, 23), 120,
        {.modeId = QStringLiteral("M")});
  show(days(7), {1000, 900});
  const ScheduleGeometry& g = view->geometry();
  const QImage image = canvas()->grab().toImage();
  // Right of the label, inside Thursday's 30 px block.
  const QColor shown = image.pixelColor(int(g.colLeftX(3) + g.colWX(3) - 20), 22);
  // The expected colour comes from the same theme the view uses, so a palette change doesn't break
  // the test. Two steps of tolerance per channel allow for rounding while painting.
  const QColor tint = *modeTint(app, ThemeScope::of(view), QStringLiteral("M"), {.alpha = 0.4});
  EXPECT_NEAR(shown.red(), tint.red(), 2);
  EXPECT_NEAR(shown.green(), tint.green(), 2);
  EXPECT_NEAR(shown.blue(), tint.blue(), 2);
}

// The flags pile up on one object, so each text also shows which flag wins. Ghosted replaces the
// lock wording although hard is still set, synced then drops "just for you", and compact removes
// the badge whatever else is set.
TEST_F(ScheduleTilesTest, BadgeTooltipTexts) {
  TileTraits t;
  EXPECT_EQ(tileBadgeTooltip(t, {}), QStringLiteral("Soft event — click to lock in place"));
  t.ghostToggle = true;
  EXPECT_EQ(tileBadgeTooltip(t, {}),
            QStringLiteral("Soft event — click to lock in place · long-press to ghost"));
  t.hard = true;
  EXPECT_EQ(tileBadgeTooltip(t, {}),
            QStringLiteral("Hard event (locked) — click to unlock · long-press to ghost"));
  t.editable = false;
  t.ghosted = true;
  EXPECT_EQ(tileBadgeTooltip(t, {}),
            QStringLiteral("Ghosted (nice to know, just for you) — long-press to restore"));
  t.synced = true;
  EXPECT_EQ(tileBadgeTooltip(t, {}),
            QStringLiteral("Ghosted (nice to know) — long-press to restore"));
  t.compact = true;
  EXPECT_EQ(tileBadge(t), TileBadge::none);
}

// Pictures to look at: a busy day and a week, light and dark, wide and
// narrow; saved when LUMENFOLD_SNAPSHOT_DIR is set.
TEST_F(ScheduleTilesTest, Pictures) {
  subscription();
  make.tag(QStringLiteral("Errands"));
  const DateTime mon = DateTime::local(2026, 3, 2);
  // Adds elapsed time to midnight, which matches the wall clock here because Berlin has no clock
  // change in this week.
  auto at = [](DateTime day, int h, int m = 0) {
    return day.add(std::chrono::hours(h) + std::chrono::minutes(m));
  };
  for (int d = 0; d < 7; ++d) {
    const DateTime day = mon.addDays(d);
    // The day number keeps ids unique across the week; it also ends up in the names, where it is
    // cut off again further down.
    const QString k = QString::number(d);
    // The morning events overlap on purpose, so the pictures show columns split into slots, while
    // the late one runs past midnight and leaves a spill.
    event(QStringLiteral("standup") + k, at(day, 9), 20, {.isHard = true});
    event(QStringLiteral("deep work") + k, at(day, 9, 30), 120,
          {.notes = QStringLiteral("Draft the **quarterly** plan and the budget"),
           .labelIds = {QStringLiteral("Errands")}});
    event(QStringLiteral("review") + k, at(day, 10), 45);
    event(QStringLiteral("lunch") + k, at(day, 12, 30), 60, {.ghosted = true});
    event(QStringLiteral("sync call") + k, at(day, 14), 76, {.isHard = true, .calendarId = QStringLiteral("feed")});
    event(QStringLiteral("team plan") + k, at(day, 16), 60, {.sync = {.shareId = QStringLiteral("viewer")}});
    event(QStringLiteral("pay rent") + k, at(day, 11), 0);
    event(QStringLiteral("late") + k, at(day, 22, 30), 120);
  }
  app.selection().replace(SelectionKind::Event, {QStringLiteral("review2")});
  // Drops the one-digit day number, so "review2" reads "review". The ids keep it, and the
  // selection and the drag below still find their events.
  for (const auto& e : app.eventStore().live()) e->name = e->name.chopped(1);
  ThemeScope light{plannerTheme(0xff6750a4, Brightness::Light, false)};
  ThemeScope dark{plannerTheme(kOpaqueBlack, Brightness::Dark, false)};
  for (const auto& [name, count] : {std::pair{"day", 1}, std::pair{"week", 7}}) {
    for (const auto& [look, themes] : {std::pair{"light", &light}, std::pair{"dark", &dark}}) {
      // Two ranges, two themes and two widths give eight pictures, with names such as
      // tiles_week_dark_560.
      for (int width : {1280, 560}) {
        ScheduleViewConfig c = days(count);
        c.hourHeight = 48;
        c.focusTime = at(kWed, 9);
        show(c, {width, 800}, themes);
        // With 8:00 at the top and 48 px an hour, the 14:00 call lies 288 px down, within the
        // window for the drag below.
        view->scrollToWinMinutes(8 * 60);
        root->paintNow();
        saveSnapshot(root->grab().toImage(),
                     QStringLiteral("tiles_%1_%2_%3").arg(name, look).arg(width));
      }
    }
  }
  // The last round leaves the dark week at 560 px on screen. This check and the drag that follows
  // depend on that, with Wednesday in column 2.
  EXPECT_EQ(view->columnEvents().size(), 7);

  // Mid-drag: the tile stays faint in place under the feedback card.
  const QRectF r = tile(QStringLiteral("sync call2"), 2);
  const QPoint from(int(r.left()) + 20, int(r.top()) + 20);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, from);
  // The first move only crosses the start distance; the second carries the card clear of the tile,
  // so both can be seen. The event is hard and synced, yet its body is expected to start a drag.
  QTest::mouseMove(canvas(), from + QPoint(3 * QApplication::startDragDistance(), 0));
  QTest::mouseMove(canvas(), from + QPoint(60, 40));
  ASSERT_TRUE(root->dragManager().dragging());
  root->paintNow();
  saveSnapshot(root->grab().toImage(), QStringLiteral("tiles_week_dark_560_dragging"));
  // Cancelled before the release, so the event isn't dropped at the new place.
  root->dragManager().cancel();
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, from);
}

}  // namespace
}  // namespace lumenfold::test
