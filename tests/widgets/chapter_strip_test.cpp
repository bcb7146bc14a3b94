/*
 * Builds chapter strips, drives them with model changes, drags, clicks and pans, and checks where
 * the bands end up. In the fixture, place() sets up a strip of exact width above task cards and
 * stores it in `strip`, which placed() and band() then read. dragTo() leaves the mouse button down
 * and drop() releases it, so the two share the grabbed widget and the pointer's position. settle()
 * follows changes whose effect arrives through the event loop. Other tests leave `strip` unset and
 * look at a separator or a whole schedule, or save pictures in both themes.
 */
#include "widgets/chapters/chapter_strip.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "models/chapter.h"
#include "models/task.h"
#include "state/app_state/app_state_fixture.h"
#include "state/controllers/settings_controller.h"
#include "widgets/agenda_harness.h"
#include "widgets/chapters/chapter_separator.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold::test {
namespace {

DateTime march(int day) { return DateTime::local(2026, 3, day); }

// Steps by addDays from the first day, so a run may cross the month's end: daysFrom(28, 7) covers
// 28 March to 3 April.
QList<DateTime> daysFrom(int first, int count) {
  QList<DateTime> days;
  for (int i = 0; i < count; ++i) days.append(march(first).addDays(i));
  return days;
}

// A band as the strip places it: its box in the strip's coordinates and its
// open ends.
struct Placed {
  QString id;
  QRect box;
  bool openLeft = false;
  bool openRight = false;
  bool operator==(const Placed&) const = default;
};

// GoogleTest prints a failed comparison through this operator, which it finds because it shares a
// namespace with Placed. A band cut at both ends reads "long @-50,0 296x19 [ ]".
std::ostream& operator<<(std::ostream& out, const Placed& b) {
  return out << b.id.toStdString() << " @" << b.box.x() << ',' << b.box.y() << ' '
             << b.box.width() << 'x' << b.box.height() << (b.openLeft ? " [" : "")
             << (b.openRight ? " ]" : "");
}

class ChapterStripTest : public AgendaHarness {
 protected:
  // This body runs before the base class is torn down, so open menus and dialogs close while the
  // harness still exists.
  ~ChapterStripTest() override { closeDialogsAndMenus(); }

  // Writes the dates straight into the record, the end day included: 11 to 13 covers three
  // columns. The tests call this before they build the strip they check; changes under a live
  // strip go through app.addChapter instead.
  std::shared_ptr<Chapter> chapter(const QString& id, int start, int end) {
    auto c = make.chapter(id);
    c->startDate = march(start);
    c->endDate = march(end);
    return c;
  }
  void settle() {
    QApplication::processEvents();
    // processEvents() alone does not deliver deferred deletes posted at this loop level, so they
    // are sent by hand. The second pass then handles what the deletions post in turn, such as
    // layout requests.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  // The strip alone in a column `width` px wide, over the cards of `sources`.
  ScheduleChapterStrip* place(QList<DateTime> days, std::optional<QList<double>> fractions,
                              int overscan, int width, QStringList sources = {}) {
    auto* screen = new QWidget;
    auto* column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // Replaces the strip of an earlier call, so band pointers taken before this must not be used
    // afterwards.
    strip = new ScheduleChapterStrip(app, std::move(days), std::move(fractions), overscan);
    strip->setFixedWidth(width);
    row->addWidget(strip);
    row->addStretch();
    column->addLayout(row);
    for (const QString& id : sources) {
      auto* card = new TaskCard({.task = app.taskById(id)});
      card->setFixedWidth(300);
      column->addWidget(card);
    }
    column->addStretch();
    root->setScreen(screen);
    root->show();
    settle();
    return strip;
  }
  // Sorts by id so that expected lists do not depend on the order in which the strip keeps its
  // bands. Hidden bands are left out.
  std::vector<Placed> placed() const {
    std::vector<Placed> out;
    for (StripBand* band : strip->bands()) {
      if (!band->isVisible()) continue;
      out.push_back({band->chapter()->id, QRect(band->mapTo(strip, QPoint(0, 0)), band->size()),
                     band->openLeft(), band->openRight()});
    }
    std::sort(out.begin(), out.end(), [](const Placed& a, const Placed& b) { return a.id < b.id; });
    return out;
  }
  // Unlike placed(), this finds hidden bands too. Null if the strip has no band for the chapter.
  StripBand* band(const QString& id) const {
    for (StripBand* b : strip->bands())
      if (b->chapter()->id == id) return b;
    return nullptr;
  }

  // The first move goes three times the start distance, so it counts as a drag and not as a click.
  // Events keep going to the source widget, so the target's centre is mapped into the source's
  // coordinates by way of the screen.
  void dragTo(QWidget* from, QWidget* to) {
    grabbed_ = from;
    const QPoint start(from->width() / 2, from->height() / 2);
    QTest::mousePress(from, Qt::LeftButton, {}, start);
    QTest::mouseMove(from, start + QPoint(3 * QApplication::startDragDistance(), 0));
    pointer_ = from->mapFromGlobal(to->mapToGlobal(QPoint(to->width() / 2, to->height() / 2)));
    QTest::mouseMove(from, pointer_);
  }
  // Needs a dragTo() before it: the release goes to the grabbed widget at the point where that
  // drag ended.
  void drop() {
    QTest::mouseRelease(grabbed_, Qt::LeftButton, {}, pointer_);
    grabbed_ = nullptr;
    settle();
  }
  bool accepting(QWidget* widget) const {
    DropTarget* target = root->dragManager().acceptingTarget();
    return target && target->widget() == widget;
  }

  ModelRecords make{app};
  // Set by place() and null until then; placed() and band() dereference it unchecked.
  ScheduleChapterStrip* strip = nullptr;
  QWidget* grabbed_ = nullptr;
  QPoint pointer_;
};

// One row of the layout table. A chapter is an id with its first and last day in March; `bands`
// must be in id order to match placed().
struct LayoutCase {
  const char* name;
  QList<DateTime> days;
  std::optional<QList<double>> fractions;
  int overscan;
  int width;
  std::vector<std::tuple<const char*, int, int>> chapters;
  int height;
  std::vector<Placed> bands;
};

TEST_F(ChapterStripTest, PlacesBandsOverTheColumnsTheyCover) {
  // The widths leave 48 px before the first column: 748 - 48 gives seven columns of 100 px. A band
  // is inset 2 px at both sides, so three days from the first column start at 48 + 2 = 50 and are
  // 300 - 4 = 296 wide. A lane takes 22 px, of which the band fills 19. In the last row four
  // chapters meet on the 10th, three get lanes and "d" gets no visible band.
  const LayoutCase cases[] = {
      {"no chapter", daysFrom(8, 7), std::nullopt, 0, 748, {}, 0, {}},
      {"a chapter elsewhere", daysFrom(8, 7), std::nullopt, 0, 748, {{"far", 20, 22}}, 0, {}},
      // 100 px a day; the span runs three days either side of the view.
      {"overscan to the right",
       daysFrom(10, 1),
       std::nullopt,
       3,
       148,
       {{"after", 11, 13}},
       22,
       {{"after", QRect(150, 0, 296, 19), false, false}}},
      {"cut at both ends of the span",
       daysFrom(10, 1),
       std::nullopt,
       1,
       148,
       {{"long", 1, 20}},
       22,
       {{"long", QRect(-50, 0, 296, 19), true, true}}},
      // Columns of 7, 350 and 343 px: the 7 px one is skipped, that end squared.
      {"a thin first column",
       daysFrom(9, 3),
       QList<double>{0.01, 0.5, 0.49},
       3,
       748,
       {{"start", 9, 10}},
       22,
       {{"start", QRect(57, 0, 346, 19), true, false}}},
      {"a thin last column",
       daysFrom(9, 3),
       QList<double>{0.49, 0.5, 0.01},
       3,
       748,
       {{"end", 10, 11}},
       22,
       {{"end", QRect(393, 0, 346, 19), false, true}}},
      // A 14 px column leaves a 10 px band; a 10 px column none at all.
      {"too narrow after insets",
       daysFrom(9, 3),
       QList<double>{0.5, 0.48, 0.02},
       0,
       748,
       {{"narrow", 11, 11}},
       0,
       {}},
      // Berlin's clocks go forward in the night to the 29th; columns stay on
      // their days.
      {"after the spring-forward night",
       daysFrom(28, 7),
       std::nullopt,
       0,
       748,
       {{"dst", 30, 31}},
       22,
       {{"dst", QRect(250, 0, 196, 19), false, false}}},
      {"four on one day",
       daysFrom(8, 7),
       std::nullopt,
       0,
       748,
       {{"a", 7, 10}, {"b", 8, 10}, {"c", 9, 10}, {"d", 10, 12}},
       66,
       {{"a", QRect(50, 0, 296, 19), true, false},
        {"b", QRect(50, 22, 296, 19), false, false},
        {"c", QRect(150, 44, 196, 19), false, false}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [id, start, end] : c.chapters) chapter(QString::fromLatin1(id), start, end);
    place(c.days, c.fractions, c.overscan, c.width);
    EXPECT_EQ(strip->height(), c.height);
    EXPECT_EQ(placed(), c.bands);
    // Without this, chapters would carry over: "after" from the 11th to the 13th would also show
    // in the next row, whose span reaches the 11th.
    for (const auto& [id, start, end] : c.chapters)
      app.chapterStore().hardRemove(*app.chapterById(QString::fromLatin1(id)));
  }
}

TEST_F(ChapterStripTest, FollowsTheModelAndThePan) {
  place(daysFrom(10, 1), std::nullopt, 2, 148);
  EXPECT_EQ(strip->height(), 0);
  auto added = app.addChapter(QStringLiteral("Trip"), march(11), march(11));
  settle();
  EXPECT_EQ(strip->height(), 22);
  ASSERT_EQ(placed().size(), 1u);
  EXPECT_EQ(placed()[0].box.x(), 150) << "on the overscan column right of the view";

  // No settle() here: the band has to move within the call itself. 150 - 100 puts it on the first
  // column, at 50.
  strip->setShift(-100);
  EXPECT_EQ(placed()[0].box.x(), 50);
  app.deleteChapter(added->id);
  settle();
  EXPECT_EQ(strip->height(), 0);
}

TEST_F(ChapterStripTest, BandRefusesItsOwnTaskAndFilesASelectionInOneStep) {
  chapter("trip", 9, 11);
  make.task("filed", {.chapterId = QStringLiteral("trip")});
  make.task("one");
  make.task("two");
  place(daysFrom(8, 7), std::nullopt, 0, 748, {"filed", "one", "two"});
  StripBand* target = band("trip");
  ASSERT_TRUE(target);

  dragTo(card("filed"), target);
  EXPECT_FALSE(accepting(target));
  EXPECT_FALSE(target->taskHovering());
  // Taken with the drag still in progress, so an equal depth after the drop shows that the refused
  // task left no undo step.
  const auto depth = app.undo().undoStack().size();
  drop();
  EXPECT_EQ(app.undo().undoStack().size(), depth);

  // With both selected, dragging the card of "one" has to carry "two" along.
  app.selection().replace(SelectionKind::Task, {"one", "two"});
  // Looked up again, so the test does not rely on the strip keeping the same widget after the
  // first drop.
  target = band("trip");
  dragTo(card("one"), target);
  EXPECT_TRUE(accepting(target));
  EXPECT_TRUE(target->taskHovering());
  drop();
  EXPECT_EQ(app.taskById("one")->chapterId, QStringLiteral("trip"));
  EXPECT_EQ(app.taskById("two")->chapterId, QStringLiteral("trip"));
  EXPECT_EQ(app.undo().undoLabel().value_or(QString()), QStringLiteral("Add to chapter 2 tasks"));
  // A single undo clears the chapter of both tasks, which shows they were filed as one step.
  app.undo().undo();
  EXPECT_FALSE(app.taskById("one")->chapterId);
  EXPECT_FALSE(app.taskById("two")->chapterId);
}

TEST_F(ChapterStripTest, SecondaryClickOnABandOpensTheBandMenu) {
  chapter("trip", 9, 11);
  place(daysFrom(8, 7), std::nullopt, 0, 748);
  StripBand* target = band("trip");
  ASSERT_TRUE(target);
  QMenu* menu = rightClickMenu(*root, target, QPoint(20, 9));
  ASSERT_TRUE(menu);
  QStringList rows;
  for (QAction* action : menu->actions()) rows << action->text();
  EXPECT_TRUE(rows.contains(QStringLiteral("Delete"))) << rows.join(" | ").toStdString();
}

TEST_F(ChapterStripTest, SeparatorCutsALongNameAt180Px) {
  auto longName = chapter("long", 9, 11);
  longName->name = QStringLiteral("A chapter whose name runs on far beyond what the label holds");
  auto shortName = chapter("short", 9, 11);
  shortName->name = QStringLiteral("Spring");
  auto* screen = new QWidget;
  auto* column = new QVBoxLayout(screen);
  auto* cut = new ChapterSeparator(longName);
  auto* whole = new ChapterSeparator(shortName);
  column->addWidget(cut);
  column->addWidget(whole);
  column->addStretch();
  root->setScreen(screen);
  root->show();
  settle();

  EXPECT_TRUE(cut->shownName().endsWith(QChar(0x2026))) << cut->shownName().toStdString();
  // Sides, icon and gap around a name of at most 180 px.
  EXPECT_LE(cut->labelRect().width(), 8 + 13 + 4 + 180 + 8);
  // The lower bound of 203 px, against 213 above, catches a name cut much shorter than its room
  // allows.
  EXPECT_GT(cut->labelRect().width(), 8 + 13 + 4 + 170 + 8);
  EXPECT_EQ(whole->shownName(), QStringLiteral("Spring"));
  EXPECT_LT(whole->labelRect().width(), 100);
  // One pixel of slack covers the rounding when an odd width is halved.
  EXPECT_NEAR(cut->labelRect().center().x(), cut->width() / 2, 1);
}

// The strip inside a schedule with day headers, under the production root.
TEST_F(ChapterStripTest, LiesBetweenTheDayHeadersAndTheGrid) {
  ScheduleViewConfig config;
  config.days = daysFrom(8, 7);
  auto* view = new ScheduleView(app, config);
  root->setScreen(view);
  root->show();
  settle();
  auto* inner = view->findChild<ScheduleChapterStrip*>();
  ASSERT_TRUE(inner);
  const int gridTop = view->scrollArea()->y();
  EXPECT_GT(gridTop, 0);
  EXPECT_EQ(inner->height(), 0);

  app.addChapter(QStringLiteral("Trip"), march(9), march(10));
  app.addChapter(QStringLiteral("Talk"), march(10), march(10));
  settle();
  // Both chapters cover the 10th, so they need two lanes of 22 px. The grid moves down by that
  // much while the strip's top stays where the grid began.
  EXPECT_EQ(inner->height(), 44);
  EXPECT_EQ(view->scrollArea()->y(), gridTop + 44);
  EXPECT_EQ(inner->y() + inner->height(), view->scrollArea()->y());
  EXPECT_EQ(inner->y(), gridTop);

  // The bands keep to the grid's columns, beside its scroll bar, and move
  // with the pan.
  app.addChapter(QStringLiteral("Weekend"), march(14), march(14));
  settle();
  // Searches by name on each call, so the lambda stays valid when a new config changes the bands.
  const auto weekendBand = [&] {
    for (StripBand* b : inner->bands())
      if (b->chapter()->name == QStringLiteral("Weekend")) return b;
    // The cast gives both returns the same type; a bare nullptr would break the deduction of the
    // lambda's return type.
    return static_cast<StripBand*>(nullptr);
  };
  ASSERT_TRUE(weekendBand());
  const auto right = [&] { return weekendBand()->mapTo(inner, QPoint(weekendBand()->width(), 0)).x(); };
  // The 14th is the last column, so its band ends at the viewport's right edge less the 2 px
  // inset.
  EXPECT_EQ(right(), view->scrollArea()->viewport()->width() - 2);
  auto* pan = new PanOffset(view);
  config.panOffset = pan;
  config.overscanDays = 1;
  view->setConfig(config);
  settle();
  // Read after the new config has settled, so the next check measures the pan alone.
  const int before = right();
  pan->setValue(-30);
  EXPECT_EQ(right(), before - 30);

  // Without day headers the strip is hidden even though chapters exist, and the grid starts at the
  // very top.
  config.showDayHeaders = false;
  view->setConfig(config);
  settle();
  EXPECT_FALSE(inner->isVisible());
  EXPECT_EQ(view->scrollArea()->y(), 0);
}

// Pictures: a week with three lanes (cut at both sides, one shared) and a
// separator, light and dark, wide and narrow.
TEST_F(ChapterStripTest, Pictures) {
  auto before = chapter("before", 5, 10);
  before->name = QStringLiteral("Deep work sprint");
  auto shared = chapter("shared", 9, 12);
  shared->name = QStringLiteral("Family visit");
  shared->shareId = QStringLiteral("share-1");
  auto middle = chapter("middle", 10, 11);
  middle->name = QStringLiteral("Launch");
  // Starts on the 12th, after "before" and "middle" have ended, so it can reuse a lane and the
  // strip stays at three lanes, 66 px.
  auto after = chapter("after", 12, 20);
  after->name = QStringLiteral("Conference week in Lisbon");
  make.tag("path", TagKind::Path)->colorValue = 0xFF2E7D32;
  after->pathIds = {QStringLiteral("path")};

  ScheduleViewConfig config;
  config.days = daysFrom(8, 7);
  auto* screen = new QWidget;
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new ScheduleView(app, config), 1);
  column->addWidget(new ChapterSeparator(after));
  root->setScreen(screen);
  root->show();
  for (int width : {1280, 560}) {
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
      // Waits for the asynchronous theme change to finish, so that the grab below shows the new
      // theme.
      QCoro::waitFor(root->settings().setThemeMode(mode));
      root->resize(width, 700);
      settle();
      auto* inner = screen->findChild<ScheduleChapterStrip*>();
      EXPECT_EQ(inner->height(), 66);
      saveSnapshot(root->grab().toImage(),
                   QStringLiteral("chapter_strip_%1_%2")
                       .arg(width)
                       .arg(mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
  }
}

}  // namespace
}  // namespace lumenfold::test
