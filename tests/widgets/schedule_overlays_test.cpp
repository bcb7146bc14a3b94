/*
 * Shows the schedule view inside the planner root and checks what it lays over the event tiles:
 * invitation blocks with their answer buttons or spinner, and the links between events of a batch.
 * A test fills the fake invitation service or creates events, calls show(), then reads the block
 * and link rectangles from the view and clicks at those places on the canvas. Results are read
 * back from the fake service, the app state, the undo label or the grabbed picture. After a change
 * made behind the view's back, a repaint has to come before the next look at its rectangles.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

#include "app/planner_app.h"
#include "app/planner_root.h"
#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/fake_event_invites.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/paint_log.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

using Part = ScheduleView::TilePart;

// The production root in Berlin on Wednesday 4 March 2026, drag timers
// stepped by hand. At 30 px an hour the whole day fits the window, so every
// point of it takes the real mouse.
class ScheduleOverlaysTest : public ::testing::Test {
 protected:
  // The duration factor is shared by the whole process, so the destructor puts it back to 1. Undo
  // is switched on because the link tests read the undo labels.
  ScheduleOverlaysTest() {
    animation::setDurationFactor(0);
    root->dragManager().setSteppedTime(true);
    app.undo().enable();
  }
  ~ScheduleOverlaysTest() override {
    // A failed ASSERT leaves a test in the middle of a drag with the button still down; this
    // release keeps that state from reaching the next test.
    QTest::mouseRelease(root.get(), Qt::LeftButton);
    QToolTip::hideText();
    SnackBarMessenger::instance().clear();
    // The root has to go while invites is still alive. The screen was given a pointer to it, and
    // as a later member invites would otherwise be destroyed first.
    root.reset();
    QApplication::processEvents();
    animation::setDurationFactor(1);
  }

  // A single day is Wednesday the 4th, the day at() uses. Longer ranges start on Monday the 2nd,
  // which puts that Wednesday in column 2.
  static ScheduleViewConfig days(int count, double hourHeight = 30) {
    ScheduleViewConfig c;
    const DateTime first = DateTime::local(2026, 3, count == 1 ? 4 : 2);
    for (int i = 0; i < count; ++i) c.days.append(first.addDays(i));
    c.hourHeight = hourHeight;
    return c;
  }
  // The grid under a host that publishes the invitations (or not).
  ScheduleView* show(ScheduleViewConfig config, QSize size = {1000, 800}, bool withInvites = true,
                     ThemeScope* themes = nullptr) {
    screen = new QWidget;
    // Both scopes are put on the screen before the view is created below it, so the view can find
    // them from its constructor on.
    if (withInvites) Scope<EventInvites>::provide(screen, &invites);
    if (themes) Scope<ThemeScope>::provide(screen, themes);
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    view = new ScheduleView(app, std::move(config), screen);
    column->addWidget(view, 1);
    root->setScreen(screen);
    root->resize(size);
    root->show();
    root->paintNow();
    // Grabbing renders the view at once, so its geometry, blocks and links are current when show()
    // returns. Each call makes a new view; references taken from the one before must not be used
    // after it.
    view->grab();
    return view;
  }
  // The minutes argument is written last and wins over a duration given in args.
  std::shared_ptr<Event> event(const char* id, DateTime start, int minutes, Event::Args args = {}) {
    auto e = make.event(QString::fromLatin1(id), start, std::move(args));
    e->durationMinutes = minutes;
    return e;
  }
  static EventInvite invite(const char* id, std::optional<DateTime> start, int minutes = 60) {
    EventInvite i{QString::fromLatin1(id), QStringLiteral("Dinner at Sam's"), std::nullopt};
    // Without a start the invitation has no slot at all, which is the case of a time that could
    // not be read.
    if (start) i.slot = EventInviteSlot{*start, minutes};
    return i;
  }
  QWidget* canvas() const { return view->content(); }
  QImage canvasImage() const { return canvas()->grab().toImage(); }
  // Returns a copy, so a test can keep the rectangles across repaints and clicks.
  std::optional<ScheduleView::InviteBlock> block(const char* id, int column = 0) const {
    for (const auto& b : view->inviteBlocks())
      if (b.shareId == QLatin1String(id) && b.column == column) return b;
    return std::nullopt;
  }
  void click(QPointF at) {
    // The pointer moves there first, so the view sees the hover before the press, as with a real
    // mouse.
    QTest::mouseMove(canvas(), at.toPoint());
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at.toPoint());
    QApplication::processEvents();
  }
  void refresh() {
    invites.notify();
    root->paintNow();
    view->grab();
  }
  const ScheduleView::BatchLink* link(const char* belowId) const {
    // A link is found by the lower of its two events. The pointer leads into the view's list, so
    // look it up again after anything that may rebuild the links.
    for (const auto& l : view->batchLinks())
      if (l.belowId == QLatin1String(belowId)) return &l;
    return nullptr;
  }
  QString undoLabel() const { return app.undo().undoLabel().value_or(QString()); }
  QString snack() const { return SnackBarMessenger::instance().currentText(); }
  // On Wednesday 4 March, in Berlin.
  static DateTime at(int hour, int minute = 0) { return DateTime::local(2026, 3, 4, hour, minute); }
  // Surface, then the invitation grey at 0.14: what an invitation card shows.
  QColor cardFill() const {
    const Theme& t = ThemeScope::of(view);
    const QColor s = t.color(t.colors.surface);
    // Mixes each channel by itself: a surface value of 230 gives 230 + (130 - 230) * 0.14 = 216,
    // as 0x82 is 130.
    const auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * 0.14)); };
    return QColor(mix(s.red(), 0x82), mix(s.green(), 0x82), mix(s.blue(), 0x82));
  }
  // Three steps of tolerance per channel leave room for rounding when the card is painted.
  static bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
  }

  // The order of these members matters. The zone must be set before DateTime::local builds the
  // clock's time, the clock must stand before the root is made, and app and make refer to state
  // inside the root.
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 4, 7, 10)};
  std::unique_ptr<PlannerApp> root = makePlannerRoot({1000, 800});
  AppState& app = root->appState();
  ModelRecords make{app};
  FakeEventInvites invites;
  QWidget* screen = nullptr;
  ScheduleView* view = nullptr;
};

// Without the sharing service in scope the grid neither shows invitations
// nor follows the service.
TEST_F(ScheduleOverlaysTest, WithoutTheServiceNothingIsDrawnOrFollowed) {
  invites.pending = {invite("s1", at(9))};
  invites.arriving = {invite("s2", at(13))};
  show(days(1), {1000, 800}, false);
  const QImage with = canvasImage();
  // Having no listener matters as much as drawing nothing: the refresh below must find no one to
  // repaint for it.
  EXPECT_EQ(invites.listeners(), 0);
  EXPECT_TRUE(view->inviteBlocks().isEmpty());
  EXPECT_FALSE(view->inviteSpinnerRunning());
  invites.pending.clear();
  invites.arriving.clear();
  refresh();
  EXPECT_EQ(canvasImage(), with);
}

// Where a block goes, how high it is and whether its caption fits; the
// card's fill is what lands on the screen.
TEST_F(ScheduleOverlaysTest, BlocksSitAtTheirTimeOnTheirDay) {
  struct Row {
    const char* what;
    int columns;
    std::optional<DateTime> start;
    int minutes;
    int column;
    double height;
    std::optional<QString> caption;
  };
  // At 30 px an hour, 60 minutes would be 30 px and 15 minutes 7.5 px, so both rise to the minimum
  // of 44. Three hours give their true 90 px. A height of 0 stands for no block in any column.
  const Row rows[] = {
      {"an hour on a wide day", 1, at(9), 60, 0, 44, QStringLiteral("Invitation · 9:00 AM")},
      {"15 minutes: still 44 px", 1, at(14, 30), 15, 0, 44, QStringLiteral("Invitation · 2:30 PM")},
      {"three hours: 90 px", 1, at(9), 180, 0, 90, QStringLiteral("Invitation · 9:00 AM")},
      {"a narrow week column drops the caption", 7, at(9), 60, 2, 44, std::nullopt},
      {"no readable start", 1, std::nullopt, 60, 0, 0, std::nullopt},
      {"a day not on screen", 1, at(9) + std::chrono::hours(24), 60, 0, 0, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    invites.pending = {invite("s1", row.start, row.minutes)};
    show(days(row.columns));
    const auto b = block("s1", row.column);
    if (row.height == 0) {
      EXPECT_TRUE(view->inviteBlocks().isEmpty());
      continue;
    }
    ASSERT_TRUE(b);
    ASSERT_EQ(view->inviteBlocks().size(), 1);
    const ScheduleGeometry& g = view->geometry();
    // Seven days share 1000 - 48 = 952 px, so each column gets 136, while a single day has them
    // all. This makes sure the rows really cover both sides of 150 px.
    EXPECT_EQ(row.columns == 7, g.colWX(row.column) < 150);
    // 9:00 is minute 540 of the window and lies at y 270. A block raised to the minimum height
    // grows downwards and keeps its top at the start time.
    EXPECT_DOUBLE_EQ(b->rect.top(), g.minutesToY(g.winMinutes(*row.start)));
    EXPECT_DOUBLE_EQ(b->rect.height(), row.height);
    EXPECT_DOUBLE_EQ(b->rect.left(), g.colLeftX(row.column) + 3);
    EXPECT_DOUBLE_EQ(b->rect.width(), g.colWX(row.column) - 10);
    EXPECT_EQ(b->caption, row.caption);
    // Samples the picture 4 px in from the block's left edge, at half its height, to see the fill
    // and not the content.
    const QImage image = canvasImage();
    EXPECT_TRUE(near(image.pixelColor(QPointF(b->rect.left() + 4, b->rect.center().y()).toPoint()),
                     cardFill()));
  }
}

// Both answers with real clicks, side by side under 84 px and stacked
// from there on; a tap elsewhere on the block opens its preview.
TEST_F(ScheduleOverlaysTest, AnswerButtonsAnswerAndStackWhenTall) {
  // At half a pixel a minute these are 44 px by the minimum, exactly 84 px and 120 px. The middle
  // value checks that 84 itself already stacks.
  for (const int minutes : {60, 168, 240}) {
    SCOPED_TRACE(minutes);
    invites.answers.clear();
    invites.previewed.clear();
    invites.pending = {invite("s1", at(9), minutes)};
    show(days(1));
    const auto b = block("s1");
    ASSERT_TRUE(b);
    const bool stacked = b->rect.height() >= 84;
    EXPECT_EQ(stacked, minutes >= 168);
    if (stacked) {
      EXPECT_EQ(b->accept.left(), b->decline.left());
      // Compared with the centre of the other button, so the two areas may touch without failing
      // the test.
      EXPECT_LT(b->accept.bottom(), b->decline.center().y());
    } else {
      EXPECT_EQ(b->accept.top(), b->decline.top());
      EXPECT_LT(b->accept.right(), b->decline.center().x());
    }
    EXPECT_TRUE(b->rect.contains(b->accept) && b->rect.contains(b->decline));
    // All three clicks use the rectangles taken before the first one, so the block has to stay in
    // place after an answer until the service drops the invitation.
    click(b->accept.center());
    click(b->decline.center());
    click(QPointF(b->rect.left() + 30, b->rect.center().y()));
    const QList<std::pair<QString, bool>> expected{{QStringLiteral("s1"), true},
                                                   {QStringLiteral("s1"), false}};
    EXPECT_EQ(invites.answers, expected);
    EXPECT_EQ(invites.previewed, QStringList{QStringLiteral("s1")});
  }
}

// While the service answers, neither button answers; when it is done they
// do again.
TEST_F(ScheduleOverlaysTest, ButtonsAreDisabledWhileTheServiceIsBusy) {
  invites.pending = {invite("s1", at(9))};
  show(days(1));
  const auto b = block("s1");
  ASSERT_TRUE(b);
  // Taken while the service is idle, to compare with the look of the disabled button.
  const QImage idle = canvasImage();
  invites.inFlight = true;
  refresh();
  EXPECT_NE(canvasImage().copy(b->accept.toRect()), idle.copy(b->accept.toRect()));
  click(b->accept.center());
  click(b->decline.center());
  EXPECT_TRUE(invites.answers.isEmpty());
  invites.inFlight = false;
  refresh();
  // The service is told of this click only; the two made while it was busy must not be queued and
  // sent later.
  click(b->decline.center());
  EXPECT_EQ(invites.answers.size(), 1);
}

// A failed answer tells why in a snack bar and leaves the block.
TEST_F(ScheduleOverlaysTest, AFailedAnswerShowsTheErrorAndKeepsTheBlock) {
  const struct {
    std::optional<QString> error;
    QString shown;
  } rows[] = {
      {QStringLiteral("You're offline."), QStringLiteral("You're offline.")},
      {std::nullopt, QStringLiteral("Couldn't answer the invitation.")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.shown.toStdString());
    invites.pending = {invite("s1", at(9))};
    invites.answerSucceeds = false;
    invites.error = row.error;
    show(days(1));
    // Removes the message of the row before, so that the text read below can only come from this
    // click.
    SnackBarMessenger::instance().clear();
    const auto b = block("s1");
    ASSERT_TRUE(b);
    click(b->accept.center());
    EXPECT_EQ(snack(), row.shown);
    EXPECT_TRUE(block("s1"));
  }
}

// An accepted invitation whose event is on its way: a spinner that turns
// only while one is shown, and no answer or preview on a tap.
TEST_F(ScheduleOverlaysTest, AnArrivingInvitationSpinsUntilItLeaves) {
  invites.arriving = {invite("s2", at(13))};
  show(days(1));
  const auto b = block("s2");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->pending);
  // An arriving block has no answer buttons, and null rectangles say so.
  EXPECT_TRUE(b->accept.isNull() && b->decline.isNull());
  EXPECT_TRUE(view->inviteSpinnerRunning());
  click(b->rect.center());
  // The spinner gets its own click, because it takes a place on the block where a tap could be
  // handled apart from the rest.
  click(b->spinner.center());
  EXPECT_TRUE(invites.answers.isEmpty());
  EXPECT_TRUE(invites.previewed.isEmpty());
  invites.arriving.clear();
  refresh();
  // The timer may stop a little after the repaint that drops the block, so the test waits for up
  // to half a second.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !view->inviteSpinnerRunning(); }, 500));
}

// Touching events of a batch get a button and no bar; with a gap the bar
// joins the end of one to the start of the next. A click on the button
// unlinks or links again, one undo step each.
TEST_F(ScheduleOverlaysTest, BatchLinksJoinGapsAndToggleOnClick) {
  const Event::Args batch{.batchId = QStringLiteral("B")};
  event("a", at(9), 60, batch);
  event("b", at(10), 60, batch);
  event("c", at(12), 60, batch);
  event("loose", at(15), 60);
  show(days(1));
  const ScheduleGeometry& g = view->geometry();
  // Three batch events make two links, one for each neighbouring pair; the loose event adds none.
  ASSERT_EQ(view->batchLinks().size(), 2);
  const auto* touching = link("b");
  const auto* gap = link("c");
  ASSERT_TRUE(touching && gap);
  EXPECT_EQ(touching->bar, std::nullopt);
  // The 20 px button is centred on the border between the tiles: 10:00 is y 300, so it spans 290
  // to 310.
  EXPECT_EQ(touching->button, QRectF(g.colLeftX(0), g.minutesToY(10 * 60) - 10, 20, 20));
  ASSERT_TRUE(gap->bar);
  // The gap from 11:00 to 12:00 is y 330 to 360. The bar is 2 px wide from x + 9, so its middle at
  // x + 10 lines up with the button's centre.
  EXPECT_EQ(*gap->bar, QRectF(g.colLeftX(0) + 9, g.minutesToY(11 * 60), 2, g.minutesToY(60)));
  EXPECT_EQ(gap->button.center(), QPointF(g.colLeftX(0) + 10, g.minutesToY(11 * 60 + 30)));
  // The bar is on screen in the tertiary colour, beside empty grid.
  const QImage image = canvasImage();
  // 11:05 is about y 332, above the gap's button, which begins at 335. The pixel therefore shows
  // the bar itself.
  const QPoint onBar(int(g.colLeftX(0) + 10), int(g.minutesToY(11 * 60 + 5)));
  EXPECT_NE(image.pixelColor(onBar), image.pixelColor(onBar + QPoint(8, 0)));

  click(touching->button.center());
  // The bound flag is kept on the lower event, so unlinking changes b and not a.
  EXPECT_FALSE(app.eventById(QStringLiteral("b"))->batchBound);
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlink batch events"));
  root->paintNow();
  view->grab();
  // Looked up again after the repaint, since the click changed the link.
  click(link("b")->button.center());
  EXPECT_TRUE(app.eventById(QStringLiteral("b"))->batchBound);
  EXPECT_EQ(undoLabel(), QStringLiteral("Link batch events"));
  // The tile under the button took no click.
  EXPECT_TRUE(app.selection().ids().isEmpty());
}

// On a touch screen a tap on a button is a tap on the button, not on the
// tile below it.
TEST_F(ScheduleOverlaysTest, ATouchTapOnALinkToggles) {
  const Event::Args batch{.batchId = QStringLiteral("B")};
  event("a", at(9), 60, batch);
  event("b", at(10), 60, batch);
  ScheduleViewConfig c = days(1);
  c.touch = true;
  show(c);
  const QPoint button = link("b")->button.center().toPoint();
  static QPointingDevice* const finger = QTest::createTouchDevice();
  // Each temporary sequence sends its touch when it is destroyed at the end of the statement, so
  // press and release arrive as two events.
  QTest::touchEvent(canvas(), finger).press(0, button);
  QTest::touchEvent(canvas(), finger).release(0, button);
  QApplication::processEvents();
  EXPECT_FALSE(app.eventById(QStringLiteral("b"))->batchBound);
  EXPECT_EQ(undoLabel(), QStringLiteral("Unlink batch events"));
  EXPECT_TRUE(app.selection().ids().isEmpty());
}

// The tip comes 600 ms after the pointer settles on a button and says
// what a tap would do.
TEST_F(ScheduleOverlaysTest, LinkTooltipsSayWhatATapDoes) {
  const Event::Args batch{.batchId = QStringLiteral("B")};
  event("a", at(9), 60, batch);
  event("b", at(10, 30), 60, batch);
  // An unbound event keeps its batch id, so the link still exists and offers to join again.
  event("c", at(12), 60, {.batchId = QStringLiteral("B"), .batchBound = false});
  show(days(1));
  for (const auto& [id, text] :
       {std::pair{"b", QStringLiteral("Batched — these move together. Tap to unlink.")},
        std::pair{"c", QStringLiteral("Unlinked — tap to move together again.")}}) {
    SCOPED_TRACE(id);
    // A tip can stay visible for a moment after hideText(). Without the wait, the tip of the row
    // before could pass for the new one.
    QToolTip::hideText();
    (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 1000);
    QApplication::processEvents();
    // Starts only after the pending events are processed, so that the region holds the hover's
    // repaint and nothing older.
    PaintLog log(canvas());
    const QRegion& painted = log.region;
    QTest::mouseMove(canvas(), link(id)->button.center().toPoint());
    EXPECT_EQ(canvas()->cursor().shape(), Qt::PointingHandCursor);
    // The hover repaints the button alone.
    QApplication::processEvents();
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE(link(id)->button.adjusted(-3, -3, 3, 3).contains(painted.boundingRect()))
        << painted.boundingRect().x() << "," << painted.boundingRect().y() << " "
        << painted.boundingRect().width() << "x" << painted.boundingRect().height();
    EXPECT_FALSE(QToolTip::isVisible());
    // Fires the tip's timer instead of sitting through the 600 ms; the check before it shows that
    // hovering alone brings no tip.
    ASSERT_TRUE(fireTimer(*view, QStringLiteral("linkTip"), std::chrono::milliseconds(600)));
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), text);
    // Leaves the button for empty grid near midnight, so that the next row starts with a fresh
    // hover.
    QTest::mouseMove(canvas(), QPoint(int(view->geometry().colLeftX(0)) + 300, 5));
  }
}

// No links when they are off, in columns under 40 px, or while an event
// is dragged, in the grid or through the drag manager.
TEST_F(ScheduleOverlaysTest, LinksHideWhenOffNarrowOrDragging) {
  const Event::Args batch{.batchId = QStringLiteral("B")};
  event("a", at(9), 60, batch);
  event("b", at(11), 60, batch);
  event("free", at(15), 60);

  // 48 px lie left of the columns, so this width leaves 38 px for each day and the next one 42,
  // one on either side of the limit of 40.
  show(days(7), {48 + 7 * 38, 800});
  EXPECT_LT(view->geometry().colWX(2), 40);
  EXPECT_TRUE(view->batchLinks().isEmpty());
  show(days(7), {48 + 7 * 42, 800});
  EXPECT_GE(view->geometry().colWX(2), 40);
  EXPECT_EQ(view->batchLinks().size(), 1);

  show(days(1));
  ASSERT_EQ(view->batchLinks().size(), 1);
  [[maybe_unused]] auto off = root->settings().setBatchLinksEnabled(false);
  QApplication::processEvents();
  root->paintNow();
  EXPECT_TRUE(view->batchLinks().isEmpty());
  [[maybe_unused]] auto on = root->settings().setBatchLinksEnabled(true);
  QApplication::processEvents();
  root->paintNow();
  ASSERT_EQ(view->batchLinks().size(), 1);

  // Resizing in the grid.
  const ScheduleGeometry& g = view->geometry();
  const auto [left, width] = view->slotRect(0, QStringLiteral("free"));
  // 16:00 is y 480; 3 px above it is still on the tile's bottom edge, where a press starts a
  // resize.
  const QPoint bottom(int(left + width / 2), int(g.minutesToY(16 * 60)) - 3);
  QTest::mousePress(canvas(), Qt::LeftButton, {}, bottom);
  QTest::mouseMove(canvas(), bottom + QPoint(0, 30));
  ASSERT_TRUE(view->dragMode());
  EXPECT_TRUE(view->batchLinks().isEmpty());
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, bottom + QPoint(0, 30));
  // The resize made the event one hour longer, to 17:00, so the body point below is still well
  // inside the tile.
  EXPECT_EQ(view->batchLinks().size(), 1);

  // Dragging a tile's body through the drag manager.
  const QPoint body(int(left + width / 2), int(g.minutesToY(15 * 60 + 20)));
  QTest::mousePress(canvas(), Qt::LeftButton, {}, body);
  // The first move only passes the distance at which a drag starts; the second brings the pointer
  // over the grid so that a hover position exists.
  QTest::mouseMove(canvas(), body + QPoint(3 * QApplication::startDragDistance(), 0));
  QTest::mouseMove(canvas(), body + QPoint(20, 60));
  ASSERT_TRUE(root->dragManager().dragging());
  ASSERT_TRUE(view->moveHover());
  EXPECT_TRUE(view->batchLinks().isEmpty());
  // Cancelled before the button goes up, so the release has nothing to drop and the event stays
  // where it was.
  root->dragManager().cancel();
  QTest::mouseRelease(canvas(), Qt::LeftButton, {}, body + QPoint(20, 60));
  EXPECT_EQ(view->batchLinks().size(), 1);
}

// Pictures to look at: links, pending and arriving invitations, light and
// dark, narrow and wide.
TEST_F(ScheduleOverlaysTest, Pictures) {
  ThemeScope light{plannerTheme(0xff6750a4, Brightness::Light, false)};
  ThemeScope dark{plannerTheme(0xff000000, Brightness::Dark, false)};
  const Event::Args batch{.batchId = QStringLiteral("B")};
  const Event::Args unbound{.batchId = QStringLiteral("B"), .batchBound = false};
  // Fills Monday, Wednesday, Friday and Sunday alike, so the one-day pictures of Wednesday have
  // links too.
  for (int d = 0; d < 7; d += 2) {
    const DateTime day = DateTime::local(2026, 3, 2 + d);
    const auto tag = [&](const char* s) {
      // Adds the day offset to keep the ids unique: w1 becomes w10 on Monday and w12 on Wednesday.
      return QStringLiteral("%1%2").arg(QLatin1String(s)).arg(d).toLatin1();
    };
    // One day shows the different links: w1 and w2 touch, w3 follows after a gap and is unbound,
    // and w4 touches the end of w3.
    event(tag("w1").constData(), day + std::chrono::hours(8), 45, batch);
    event(tag("w2").constData(), day + std::chrono::hours(8) + std::chrono::minutes(45), 45, batch);
    event(tag("w3").constData(), day + std::chrono::hours(10), 60, unbound);
    event(tag("w4").constData(), day + std::chrono::hours(11), 30, batch);
  }
  event("meet", at(12, 30), 60);
  // The first block overlaps the 12:30 event. The second is 144 px high at 48 px an hour, so its
  // buttons are stacked, and its long name has to be fitted in.
  invites.pending = {invite("s1", at(13), 60), invite("s3", at(16), 180)};
  invites.pending[1].name = QStringLiteral("Quarterly planning with the whole product team");
  invites.arriving = {invite("s2", at(9, 30), 30)};
  for (const auto& [look, themes] : {std::pair{"light", &light}, std::pair{"dark", &dark}}) {
    for (const int width : {560, 1280}) {
      for (const int count : {1, 7}) {
        show(days(count, 48), {width, 800}, true, themes);
        // At 48 px an hour the day is 1152 px high and no longer fits the 800 px window, so the
        // view is scrolled to the part that has content.
        view->scrollToWinMinutes(7 * 60 + 30);
        QApplication::processEvents();
        root->paintNow();
        // Two looks, two widths and two day counts give eight pictures, told apart by the three
        // parts of the name.
        saveSnapshot(
            root->grab().toImage(),
            QStringLiteral("overlays_%1_%2_%3").arg(QLatin1String(look)).arg(count).arg(width));
      }
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
