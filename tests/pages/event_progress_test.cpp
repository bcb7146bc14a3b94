// The Now page's progress bar: its arithmetic, its texts, and the bar in the
// production root driven with the mouse.
#include "pages/active/event_progress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "models/calendar.h"
#include "models/event.h"
#include "state/app_state/app_state_fixture.h"
#include "widgets/agenda_harness.h"
#include "widgets/kit/theme.h"
#include "widgets/picture_sweep.h"
#include "widgets/snapshot.h"

namespace lumenfold::test {
namespace {

// NaN compares false with every number, so a guard written as `width <= 0` would let it through;
// the table's NaN row expects the starting length back.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One call to `progressDragDuration` and its result. `elapsed`, `max`, `start` and `expected` are
// minutes, `width` and `dx` are pixels, and a negative `dx` drags left.
struct DurationCase {
  const char* what;
  int elapsed, max, start;
  double width, dx;
  int expected;
};

TEST(ProgressDragDuration, Table) {
  // The expected value is `start + dx / width * max(start, 30)`, rounded to 5 minutes and then
  // clamped. With start 45, width 90 and dx 5 that is 47.5, so 50. The lower limit is the larger
  // of `elapsed` and 5, which is why 12 comes back unrounded. The upper limit `max` is applied
  // last, so 10 beats the 12 minutes spent. A width that is not finite and positive, or an
  // infinite drag, gives `start` back. The last row reaches 4.5e19 minutes, which must be clamped
  // before it becomes an int.
  const DurationCase cases[] = {
      {"no movement", 12, 600, 45, 300, 0, 45},
      {"the whole width adds the event's length", 12, 600, 45, 300, 300, 90},
      {"a short event still scales by 30 minutes", 12, 600, 20, 300, 150, 35},
      {"a half step rounds up", 12, 600, 45, 90, 5, 50},
      {"42.5 rounds to 45, not to the even 40", 2, 600, 45, 90, -5, 45},
      {"never before the 12 minutes spent", 12, 600, 45, 300, -300, 12},
      {"never under 5 minutes with 2 spent", 2, 600, 45, 300, -300, 5},
      {"a 23:00 start ends its day at most", 12, 60, 45, 300, 600, 60},
      {"a day ending before the time spent wins", 12, 10, 45, 300, -300, 10},
      {"NaN width", 12, 600, 45, kNaN, 100, 45},
      {"zero width", 12, 600, 45, 0, 100, 45},
      {"negative width", 12, 600, 45, -300, 100, 45},
      {"infinite width", 12, 600, 45, kInf, 100, 45},
      {"infinite drag", 12, 600, 45, 300, kInf, 45},
      {"a drag far past an int", 12, 600, 45, 1e-9, 1e9, 600},
  };
  for (const DurationCase& c : cases)
    EXPECT_EQ(progressDragDuration(c.elapsed, c.max, c.start, c.width, c.dx), c.expected) << c.what;
}

TEST(GapToNextLabel, Table) {
  // The gap is in minutes and negative for an overlap. Hours appear only from 60 minutes on, and
  // the minutes after them are padded to two digits: 125 is 2h 05m. For -61 the sign becomes the
  // word "overlaps" and the size reads 1h 01m.
  const struct {
    int gap;
    const char* label;
  } cases[] = {
      {15, "15m before Lunch"},
      {125, "2h 05m before Lunch"},
      {0, "ends as Lunch starts"},
      {-10, "overlaps Lunch by 10m"},
      {-61, "overlaps Lunch by 1h 01m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gapToNextLabel(c.gap, QStringLiteral("Lunch")), QString::fromUtf8(c.label)) << c.gap;
}

TEST(NextEventAfter, SoonestLaterStartOtherThanItself) {
  const auto at = [](const char* id, int hour, int minute) {
    return std::make_shared<Event>(Event::Args{.id = QString::fromLatin1(id),
                                               .name = QString::fromLatin1(id),
                                               .start = DateTime::local(2026, 3, 10, hour, minute),
                                               .durationMinutes = 30});
  };
  // The ids are chosen so that sorting by id would put "a" before "b", while the list below has
  // "b" first. That tells list order apart from id order when both start at 13:00.
  const auto self = at("self", 11, 0);
  const auto same = at("same", 11, 0);
  const auto early = at("early", 10, 0);
  const auto b = at("b", 13, 0);
  const auto a = at("a", 13, 0);
  const auto late = at("late", 15, 0);
  // "late" leads the list, so taking the first later event would fail; the search has to compare
  // starts. The comparison is between shared pointers, so the very object from the list must come
  // back.
  EXPECT_EQ(nextEventAfter(*self, {late, self, same, early, b, a}), b)
      << "equal starts keep list order; an equal start to the event is not after it";
  EXPECT_EQ(nextEventAfter(*self, {self, same, early}), nullptr);
  EXPECT_EQ(nextEventAfter(*self, {}), nullptr);
}

// At noon, "Focus" has run 25 of its 30 minutes; Lunch starts at 12:35.
class EventProgressTest : public AgendaHarness {
 protected:
  // With the 30-minute event, 300 px makes 10 px worth one minute and 50 px one 5-minute step,
  // which keeps the drag sums below easy to check.
  static constexpr int kBarWidth = 300;

  EventProgressTest() {
    root->show();
    // Focus ends at 12:05. Its end and Lunch's 12:35 start are what the "left" and "before Lunch"
    // figures in the tests are counted from.
    focus = make.event(QStringLiteral("focus"), DateTime::local(2026, 3, 10, 11, 35));
    focus->name = QStringLiteral("Focus");
    focus->durationMinutes = 30;
    auto lunch = make.event(QStringLiteral("lunch"), DateTime::local(2026, 3, 10, 12, 35));
    lunch->name = QStringLiteral("Lunch");
  }

  DraggableProgress* makeBar(const std::shared_ptr<Event>& event) {
    // The root owns the bar, so a test may leave it behind; tests that build one per case delete
    // it themselves. No layout places it, hence the fixed geometry, and `raise` puts it above the
    // root's other children.
    auto* bar = new DraggableProgress(event, Clock::now(), root.get());
    bar->setGeometry(20, 20, kBarWidth, bar->sizeHint().height());
    bar->show();
    bar->raise();
    QApplication::processEvents();
    return bar;
  }
  // Press 10 px in, then move sideways by each step in turn.
  static void dragBy(QWidget* bar, std::initializer_list<int> steps) {
    // The point accumulates, so steps of 75 and 75 visit x = 85 and x = 160, a drag of 150 px. The
    // button stays down afterwards, and the caller has to end the drag.
    QPoint at(10, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    for (int dx : steps) {
      at.rx() += dx;
      QTest::mouseMove(bar, at);
    }
  }
  // The release happens near the press point, not where the last move ended. The length stored
  // must therefore come from the last move: the resize test releases here and still gets 70
  // minutes.
  static void release(QWidget* bar) { QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(10, 4)); }

  // Gives nothing both when there is no preview and when the preview holds no length for this
  // event.
  std::optional<int> previewed(const QString& id) const {
    const auto& preview = app.dragPreview().value();
    if (!preview || !preview->durations.contains(id)) return std::nullopt;
    return preview->durations.value(id);
  }

  ModelRecords make{app};
  std::shared_ptr<Event> focus;
};

TEST_F(EventProgressTest, RestingBarShowsTimeLeftAndProgress) {
  DraggableProgress* bar = makeBar(focus);
  EXPECT_EQ(bar->label(), QStringLiteral("5m left"));
  EXPECT_DOUBLE_EQ(bar->progress(), 25.0 / 30.0);
  EXPECT_EQ(bar->cursor().shape(), Qt::SizeHorCursor);

  // Five minutes past the 12:05 end. Unclamped, the label would go negative and the progress would
  // be 35/30.
  bar->setNow(DateTime::local(2026, 3, 10, 12, 10));
  EXPECT_EQ(bar->label(), QStringLiteral("0m left")) << "past the end reads zero";
  EXPECT_DOUBLE_EQ(bar->progress(), 1.0);
  // Changed behind the bar's back: `progress()` has to use the event's current length and must not
  // divide by it when it is zero.
  focus->durationMinutes = 0;
  EXPECT_DOUBLE_EQ(bar->progress(), 0.0) << "a zero-length event has no progress";
}

TEST_F(EventProgressTest, DragPreviewsThenStoresOneResize) {
  DraggableProgress* bar = makeBar(focus);
  int previewChanges = 0;
  QObject::connect(&app.dragPreview(), &DragPreviewValue::changed, [&] { ++previewChanges; });

  // Half the width adds half of 30 minutes.
  dragBy(bar, {kBarWidth / 4, kBarWidth / 4});
  // The first 75 px give 37.5 minutes, which rounds to 40; the full 150 px give 45. Focus would
  // then end at 12:20, which leaves 20 minutes from noon and 15 until Lunch.
  EXPECT_EQ(bar->dragMinutes(), 45);
  EXPECT_EQ(previewed(QStringLiteral("focus")), 45);
  // A resize keeps the start, so the preview carries a length and no moved start.
  EXPECT_EQ(app.dragPreview().value()->starts.size(), 0);
  EXPECT_EQ(bar->label(), QStringLiteral("20m left · 45m total · 15m before Lunch"));
  EXPECT_EQ(focus->durationMinutes, 30) << "nothing is stored while the drag runs";
  EXPECT_FALSE(app.undo().canUndo());

  // On to Lunch's start, then past it.
  QTest::mouseMove(bar, QPoint(10 + kBarWidth, bar->height() / 2));
  EXPECT_EQ(bar->label(), QStringLiteral("35m left · 60m total · ends as Lunch starts"));
  // 400 px is beyond the bar's right edge, and the drag still counts there: 30 + 40 makes 70
  // minutes, an end at 12:45.
  QTest::mouseMove(bar, QPoint(10 + kBarWidth * 4 / 3, bar->height() / 2));
  EXPECT_EQ(bar->label(), QStringLiteral("45m left · 70m total · overlaps Lunch by 10m"));

  release(bar);
  EXPECT_FALSE(app.dragPreview().value()) << "the preview is withdrawn on release";
  EXPECT_FALSE(bar->dragMinutes());
  EXPECT_EQ(focus->durationMinutes, 70);
  // The whole drag is one undo step, however many lengths were previewed on the way.
  ASSERT_EQ(app.undo().undoStack().size(), 1u);
  EXPECT_EQ(app.undo().undoLabel(), QStringLiteral("Resize event"));
  EXPECT_EQ(bar->label(), QStringLiteral("45m left"));
  EXPECT_EQ(previewChanges, 5) << "40, 45, 60 and 70 minutes, then none";
}

TEST_F(EventProgressTest, PreviewKeepsTheEventRunning) {
  // Dragged down to the 25 minutes spent, the preview holds one more.
  DraggableProgress* bar = makeBar(focus);
  dragBy(bar, {-kBarWidth});
  // A full width to the left would leave 0 minutes, so the time already spent is the limit.
  EXPECT_EQ(bar->dragMinutes(), 25);
  // At 25 minutes the event would end exactly at noon and no longer count as running. The extra
  // minute exists only in the preview; the release stores 25.
  EXPECT_EQ(previewed(QStringLiteral("focus")), 26);
  release(bar);
  EXPECT_EQ(focus->durationMinutes, 25);
}

TEST_F(EventProgressTest, DragsThatStoreNothing) {
  const struct {
    const char* what;
    std::function<void(DraggableProgress*)> finish;
  } cases[] = {
      {"back to the start",
       [](DraggableProgress* bar) {
         // Back at the press point the length is 30 again, and releasing an unchanged length must
         // not leave an empty undo step.
         QTest::mouseMove(bar, QPoint(10, bar->height() / 2));
         release(bar);
       }},
      {"Escape", [](DraggableProgress* bar) {
         // The drag ends at the key press, so the release that follows must not store the 45
         // minutes last previewed.
         QTest::keyClick(bar, Qt::Key_Escape);
         release(bar);
       }},
      {"hidden mid-drag", [](DraggableProgress* bar) {
         bar->hide();
         release(bar);
       }},
  };
  for (const auto& c : cases) {
    DraggableProgress* bar = makeBar(focus);
    dragBy(bar, {kBarWidth / 2});
    // Proves that a drag is under way; without it the checks below would also pass for a bar that
    // ignored the mouse.
    ASSERT_EQ(previewed(QStringLiteral("focus")), 45) << c.what;
    c.finish(bar);
    EXPECT_FALSE(app.dragPreview().value()) << c.what;
    EXPECT_FALSE(bar->dragMinutes()) << c.what;
    EXPECT_EQ(focus->durationMinutes, 30) << c.what;
    EXPECT_FALSE(app.undo().canUndo()) << c.what;
    // The cases share one fixture, so each bar goes before the next is stacked at the same place.
    delete bar;
  }
}

TEST_F(EventProgressTest, DestroyedMidDragWithdrawsItsPreview) {
  DraggableProgress* bar = makeBar(focus);
  dragBy(bar, {kBarWidth / 2});
  ASSERT_TRUE(app.dragPreview().value());
  // The preview lives in the app state, not in the bar, and would outlast it unless the bar's
  // destruction cleared it.
  delete bar;
  EXPECT_FALSE(app.dragPreview().value());
  EXPECT_EQ(focus->durationMinutes, 30);
  EXPECT_FALSE(app.undo().canUndo());
}

TEST_F(EventProgressTest, LastEventOfTheDayHasNoGapPart) {
  app.eventStore().hardRemove(*app.eventStore().byId(QStringLiteral("lunch")));
  DraggableProgress* bar = makeBar(focus);
  dragBy(bar, {kBarWidth / 2});
  EXPECT_EQ(bar->label(), QStringLiteral("20m left · 45m total"));
  release(bar);
}

TEST_F(EventProgressTest, ReadOnlyEventsIgnoreDrags) {
  // Every share except "viewer" counts as editable, so only the last case is read-only through its
  // share.
  app.setShareEditResolver([](const QString& id) { return id != QLatin1String("viewer"); });
  app.calendarStore().add(std::make_shared<Calendar>(
      Calendar::Args{.id = QStringLiteral("feed"),
                     .name = QStringLiteral("Feed"),
                     .sourceUrl = QStringLiteral("https://example.com/feed.ics")}));
  const struct {
    const char* what;
    std::function<void(Event&)> make;
  } cases[] = {
      {"hard", [](Event& e) { e.isHard = true; }},
      {"from a subscription", [](Event& e) { e.calendarId = QStringLiteral("feed"); }},
      {"in a share the user only views", [](Event& e) { e.shareId = QStringLiteral("viewer"); }},
  };
  for (const auto& c : cases) {
    // All three marks are cleared first, because the event is shared between cases: a leftover
    // `isHard` would make the later ones pass for the wrong reason.
    focus->isHard = false;
    focus->calendarId.reset();
    focus->shareId.reset();
    c.make(*focus);
    DraggableProgress* bar = makeBar(focus);
    EXPECT_FALSE(bar->editable()) << c.what;
    EXPECT_NE(bar->cursor().shape(), Qt::SizeHorCursor) << c.what;
    dragBy(bar, {kBarWidth / 2});
    EXPECT_FALSE(bar->dragMinutes()) << c.what;
    EXPECT_FALSE(app.dragPreview().value()) << c.what;
    release(bar);
    EXPECT_EQ(focus->durationMinutes, 30) << c.what;
    EXPECT_FALSE(app.undo().canUndo()) << c.what;
    EXPECT_EQ(bar->label(), QStringLiteral("5m left")) << c.what;
    delete bar;
  }
}

TEST_F(EventProgressTest, Pictures) {
  // The bar as the Now panel holds it: the left half, padded 28 px.
  auto* host = new QWidget(root.get());
  host->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(28, 28, 28, 28);
  // Created without a parent; `addWidget` hands it to the host, which the root owns.
  auto* bar = new DraggableProgress(focus, Clock::now());
  layout->addWidget(bar);
  host->show();
  host->raise();
  eachPictureSetting(*root, [&](const QString& suffix) {
    // Set again for each setting, since the root's width may differ. The events processed next let
    // the layout settle before `bar->width()` measures the drag.
    host->setFixedWidth(root->width() / 2);
    host->adjustSize();
    QApplication::processEvents();
    saveSnapshot(host->grab().toImage(), QStringLiteral("event_progress_rest") + suffix);
    // Half of whatever width the bar has adds 15 minutes, so the same label is expected in every
    // setting.
    dragBy(bar, {bar->width() / 2});
    QApplication::processEvents();
    const QImage dragged = host->grab().toImage();
    saveSnapshot(dragged, QStringLiteral("event_progress_drag") + suffix);
    EXPECT_EQ(bar->label(), QStringLiteral("20m left · 45m total · 15m before Lunch")) << suffix.toStdString();
    // Cancelling keeps Focus at 30 minutes for the next setting. The colours are read from the
    // image taken before this.
    QTest::keyClick(bar, Qt::Key_Escape);
    release(bar);
    // The filled part of the bar is the accent, the rest the track.
    const Theme& t = root->theme();
    const QPoint barOrigin = bar->mapTo(host, QPoint(0, DraggableProgress::kBarGap + 4));
    // The 25 minutes spent fill part of the bar but not all of it, so a point near each end tells
    // fill from track. `rgb()` compares plain 8-bit colours, where comparing QColor objects would
    // also compare their internal format.
    EXPECT_EQ(dragged.pixelColor(barOrigin + QPoint(6, 0)).rgb(), t.color(t.colors.primary).rgb());
    EXPECT_EQ(dragged.pixelColor(barOrigin + QPoint(bar->width() - 6, 0)).rgb(),
              t.color(t.colors.surfaceContainerHighest).rgb());
  });
}

}  // namespace
}  // namespace lumenfold::test
