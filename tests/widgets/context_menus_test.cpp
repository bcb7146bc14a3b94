/*
 * Opens real context menus over two cards and checks the rows' geometry, choosing by mouse and
 * keys, and what a secondary press does while a menu is up. Clicks on a card go through the root's
 * window, so an open popup can catch them first; clicks on a row go straight to the menu. The
 * fixture's actions just append their name to ran_, which shows both what ran and that nothing
 * else did. A closed menu finishes its work in later events, so tests call settle() before they
 * look at the outcome.
 */
#include "widgets/kit/context_menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QWidgetAction>

#include "app/planner_root.h"
#include "state/controllers/settings_controller.h"
#include "util/date_time.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/menu_test_support.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace lumenfold::test;
using namespace std::chrono_literals;

namespace {

// A card that opens its menu the way every view of the program does, from
// its context-menu event; it counts what happens to it.
class Card : public QWidget {
 public:
  // The minimum size keeps the points the tests click, such as (60, 70), well inside the card.
  explicit Card(QString name) : name_(std::move(name)) { setMinimumSize(200, 160); }

  // Read when the menu opens, so a test can replace the entries any time before its click. An
  // empty slot becomes a divider.
  ContextMenuSlots entries;
  int menusOpened = 0;
  // Counts presses of any button that reach the card, and so shows whether a click that closed a
  // menu was also passed on.
  int presses = 0;
  QPoint openedAt;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
  void contextMenuEvent(QContextMenuEvent* event) override {
    ++menusOpened;
    openedAt = event->globalPos();
    showCardContextMenu(this, event->globalPos(), entries);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter, name_);
  }

 private:
  QString name_;
};

// The first column of a row, from the left, that holds any ink.
int firstInkColumn(QWidget* row) {
  const QImage image = row->grab().toImage();
  // The top right pixel serves as the background, so that corner of the row has to be blank. Any
  // other colour counts as ink, soft glyph edges included.
  const QRgb background = image.pixel(image.width() - 1, 0);
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (image.pixel(x, y) != background) return x;
    }
  }
  // A blank row gives -1, which fails the lower bounds the callers check.
  return -1;
}

class ContextMenus : public ::testing::Test {
 protected:
  ContextMenus() {
    // Menus appear and go without animation time. The factor outlives the fixture, so the
    // destructor sets it back to 1.
    animation::setDurationFactor(0);
    root_ = makePlannerRoot({640, 400});
    auto* screen = new QWidget;
    auto* layout = new QHBoxLayout(screen);
    a_ = new Card(QStringLiteral("A"));
    b_ = new Card(QStringLiteral("B"));
    layout->addWidget(a_);
    layout->addWidget(b_);
    // Tests address these rows by index: 0 is Edit, 1 the disabled Locked, 2 the divider and 3
    // Delete.
    a_->entries = {ContextMenuEntry{QStringLiteral("Edit"), [this] { ran_ << "A edit"; }},
                   ContextMenuEntry{QStringLiteral("Locked"), [this] { ran_ << "A locked"; },
                                    QIcon(), false},
                   std::nullopt,
                   ContextMenuEntry{QStringLiteral("Delete"), [this] { ran_ << "A delete"; }}};
    b_->entries = {ContextMenuEntry{QStringLiteral("Open"), [this] { ran_ << "B open"; }}};
    root_->setScreen(screen);
    root_->show();
    QApplication::processEvents();
  }
  // Menus are closed and their remaining events run while the root still exists; only then is the
  // root destroyed.
  ~ContextMenus() override {
    for (QMenu* menu : shownMenus()) menu->close();
    QApplication::processEvents();
    root_.reset();
    QApplication::processEvents();
    // processEvents() does not deliver pending deleteLater() requests here, so they are sent by
    // hand, or they would linger into the next test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    animation::setDurationFactor(1);
  }

  // A click as the platform hands it over: to the window, which routes it
  // to an open popup or to the view under the pointer.
  void click(QWidget* on, QPoint local, Qt::MouseButton button) {
    // The point is translated to root coordinates because the event goes to the window and not to
    // the card.
    QTest::mouseClick(root_->windowHandle(), button, {}, on->mapTo(root_.get(), local));
  }
  // Needs a state with no menu open: the wait ends as soon as any menu is shown, so an old one
  // would be returned at once. The result is null if none appears, hence the ASSERT after each
  // call.
  QMenu* openMenuOf(Card* card, QPoint local = {20, 20}) {
    click(card, local, Qt::RightButton);
    waitUntil([] { return shownMenu() != nullptr; });
    return shownMenu();
  }
  // The cast is unchecked, so the index must be that of a row built as a QWidgetAction.
  static QWidget* rowWidget(QMenu* menu, int index) {
    return static_cast<QWidgetAction*>(menu->actions().at(index))->defaultWidget();
  }
  // Lets the closed menu's coroutine and any replay run.
  static void settle() {
    // One round can post events that the next has to handle, so a single call would not be enough.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  ContextMenuState& menuState() { return Scope<ContextMenuState>::of(root_.get()); }

  std::unique_ptr<PlannerApp> root_;
  // Both cards belong to the screen through their layout and go with the root.
  Card* a_;
  Card* b_;
  QStringList ran_;
};

TEST_F(ContextMenus, RowsAreFortyHighWithAnIconColumnOnlyWhenAnEntryNeedsIt) {
  const QIcon icon = glyphIcon(Glyph::calendar, root_->theme().color(root_->theme().colors.onSurface));
  const int textStart = 12;
  // Where text begins once the icon column is there: the 12 pixels of margin, then the icon and
  // its gap.
  const int columnStart = textStart + kMenuIconSize + kMenuIconGap;
  struct Case {
    const char* name;
    ContextMenuEntry first;
    // Where each of the two rows starts inking.
    int firstFrom, firstTo, secondFrom;
  };
  // The second row is a plain "Mm" each time, so its ink tells whether the column was reserved. It
  // starts at the margin when neither row needs an icon and moves to columnStart when the first
  // has a check mark or an icon, even a disabled one.
  const Case cases[] = {
      {"text only", {QStringLiteral("Mm")}, textStart, textStart + 4, textStart},
      {"one checked", {QStringLiteral("Mm"), {}, {}, true, true}, textStart,
       textStart + kMenuIconSize, columnStart},
      {"one icon", {QStringLiteral("Mm"), {}, icon}, textStart, textStart + kMenuIconSize,
       columnStart},
      {"disabled icon", {QStringLiteral("Mm"), {}, icon, false}, textStart,
       textStart + kMenuIconSize, columnStart},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a_->entries = {c.first, ContextMenuEntry{QStringLiteral("Mm")}};
    QMenu* menu = openMenuOf(a_);
    ASSERT_NE(menu, nullptr);
    for (QAction* row : menu->actions()) EXPECT_EQ(menu->actionGeometry(row).height(), 40);
    const int first = firstInkColumn(rowWidget(menu, 0));
    EXPECT_GE(first, c.firstFrom);
    EXPECT_LE(first, c.firstTo);
    const int second = firstInkColumn(rowWidget(menu, 1));
    EXPECT_GE(second, c.secondFrom);
    // Four pixels of slack allow for the blank space a font leaves before its first letter.
    EXPECT_LE(second, c.secondFrom + 4);
    // The menu has to be gone before the next case, because openMenuOf() would otherwise hand back
    // this one.
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
  }
}

TEST_F(ContextMenus, DividersAreSixteenHighAlsoAtEitherEnd) {
  a_->entries = {std::nullopt, ContextMenuEntry{QStringLiteral("Edit")}, std::nullopt};
  QMenu* menu = openMenuOf(a_);
  ASSERT_NE(menu, nullptr);
  const QList<QAction*> rows = menu->actions();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(menu->actionGeometry(rows[0]).height(), kMenuDividerHeight);
  EXPECT_EQ(menu->actionGeometry(rows[1]).height(), kContextMenuRowHeight);
  EXPECT_EQ(menu->actionGeometry(rows[2]).height(), kMenuDividerHeight);
  // The heights alone would not show where the dividers stand, so their edges are compared with
  // those of the row between them.
  EXPECT_LT(menu->actionGeometry(rows[0]).bottom(), menu->actionGeometry(rows[1]).top());
  EXPECT_GT(menu->actionGeometry(rows[2]).top(), menu->actionGeometry(rows[1]).bottom());
}

TEST_F(ContextMenus, ChosenActionRunsAfterTheMenuClosedAndADisabledRowCannotBeChosen) {
  bool menuGoneWhenRun = false;
  // The action itself looks for open menus, since the order of closing and running cannot be told
  // once both are over.
  a_->entries[0]->action = [&] { menuGoneWhenRun = shownMenus().empty(); ran_ << "A edit"; };
  QMenu* menu = openMenuOf(a_);
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
  settle();
  EXPECT_TRUE(ran_.isEmpty());
  // The click on the disabled row must leave the very same menu open, not close it and open
  // another.
  ASSERT_EQ(shownMenu(), menu);

  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
  settle();
  EXPECT_EQ(ran_, QStringList{"A edit"});
  EXPECT_TRUE(menuGoneWhenRun);
  EXPECT_FALSE(menuState().menuOpen());
}

// The first Down lands on Edit. The second has to skip both Locked and the divider and reach row
// 3.
TEST_F(ContextMenus, KeysPassOverTheDisabledRowAndChoose) {
  QMenu* menu = openMenuOf(a_);
  ASSERT_NE(menu, nullptr);
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Down);
  EXPECT_EQ(menu->activeAction(), menu->actions()[3]);
  QTest::keyClick(menu, Qt::Key_Return);
  settle();
  EXPECT_EQ(ran_, QStringList{"A delete"});
}

TEST_F(ContextMenus, SecondaryClickOnAnotherCardOpensOnlyItsMenuThere) {
  ASSERT_NE(openMenuOf(a_), nullptr);
  EXPECT_TRUE(menuState().menuOpen());
  const QPoint onB(60, 70);
  // Uses click() rather than openMenuOf(), which would return A's menu while that is still open.
  click(b_, onB, Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return b_->menusOpened == 1; }));
  settle();
  EXPECT_EQ(b_->openedAt, b_->mapToGlobal(onB));
  EXPECT_EQ(a_->menusOpened, 1);
  EXPECT_TRUE(ran_.isEmpty());
  // Exactly one menu, B's, with its corner at the click.
  QMenu* menu = shownMenu();
  ASSERT_NE(menu, nullptr);
  // B has one entry and A has four slots, so the row count tells whose menu this is.
  EXPECT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->geometry().topLeft(), b_->mapToGlobal(onB));
  // The recorded press is used up by the replay; left in place, it could open another menu later.
  EXPECT_FALSE(menuState().pendingSecondaryPosition());
}

TEST_F(ContextMenus, PrimaryClickOutsideOnlyCloses) {
  ASSERT_NE(openMenuOf(a_), nullptr);
  click(b_, {60, 70}, Qt::LeftButton);
  settle();
  EXPECT_TRUE(shownMenus().empty());
  // The click that closes the menu is swallowed: B sees neither a press nor a menu request.
  EXPECT_EQ(b_->presses, 0);
  EXPECT_EQ(b_->menusOpened, 0);
  EXPECT_TRUE(ran_.isEmpty());
}

// A secondary click on a disabled row is recorded and leaves the menu open.
TEST_F(ContextMenus, EscapeReplaysARecordedPressOnlyWithin300Ms) {
  struct Case {
    Duration wait;
    int menusOfA;
  };
  // The limit is inclusive. At exactly 300 ms the press is replayed and A has opened two menus;
  // one microsecond later it is dropped and the count stays at one.
  for (const Case c : {Case{300ms, 2}, Case{300'001us, 1}}) {
    SCOPED_TRACE(c.wait.count());
    // Time moves only through advance() here, so a slow machine cannot push the first case over
    // the limit.
    FakeClock clock(DateTime::local(2026, 3, 2, 9));
    // The card lives through both cases, so its count has to start again.
    a_->menusOpened = 0;
    QMenu* menu = openMenuOf(a_);
    ASSERT_NE(menu, nullptr);
    const QPoint onLocked = menu->actionGeometry(menu->actions()[1]).center();
    QTest::mouseClick(menu, Qt::RightButton, {}, onLocked);
    ASSERT_EQ(menuState().pendingSecondaryPosition(), menu->mapToGlobal(onLocked));
    ASSERT_EQ(shownMenu(), menu);
    clock.advance(c.wait);
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menuState().pendingSecondaryPosition());
    EXPECT_FALSE(menuState().pendingSecondaryAt());
    // The replay lands on A, which lay under the menu.
    EXPECT_EQ(a_->menusOpened, c.menusOfA);
    // A replay leaves its new menu open: 2 - 1 gives one menu shown, and 1 - 1 gives none.
    EXPECT_EQ(shownMenus().size(), size_t(c.menusOfA - 1));
    for (QMenu* open : shownMenus()) open->close();
    settle();
  }
  EXPECT_TRUE(ran_.isEmpty());
}

// The fake clock stands still, so the recorded press is well within the time for a replay. That
// A's count stays at one therefore shows that choosing a row discarded the press.
TEST_F(ContextMenus, ChoosingARowForgetsARecordedPress) {
  FakeClock clock(DateTime::local(2026, 3, 2, 9));
  QMenu* menu = openMenuOf(a_);
  ASSERT_NE(menu, nullptr);
  QTest::mouseClick(menu, Qt::RightButton, {}, menu->actionGeometry(menu->actions()[1]).center());
  ASSERT_TRUE(menuState().pendingSecondaryPosition());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[3]).center());
  settle();
  EXPECT_EQ(ran_, QStringList{"A delete"});
  EXPECT_FALSE(menuState().pendingSecondaryPosition());
  EXPECT_EQ(a_->menusOpened, 1);
  EXPECT_TRUE(shownMenus().empty());
}

TEST_F(ContextMenus, MenuStaysInsideTheWindow) {
  // Five pixels from the lower right corner of the right-hand card, where a menu has no room to
  // open down and to the right.
  const QPoint nearCorner(b_->width() - 5, b_->height() - 5);
  QMenu* menu = openMenuOf(b_, nearCorner);
  ASSERT_NE(menu, nullptr);
  // Menu geometry is in screen coordinates, so the window's rectangle is moved there too. The
  // corner check below adds (1, 1) because QRect::bottomRight() is the last pixel inside the
  // rectangle.
  const QRect window(root_->mapToGlobal(QPoint(0, 0)), root_->size());
  EXPECT_TRUE(window.contains(menu->geometry())) << menu->geometry().x() << ","
                                                 << menu->geometry().y();
  // It grew up and to the left, its corner at the pointer.
  EXPECT_EQ(menu->geometry().bottomRight() + QPoint(1, 1), b_->mapToGlobal(nearCorner));
}

TEST_F(ContextMenus, Pictures) {
  const ContextMenuSlots plain = {ContextMenuEntry{QStringLiteral("Edit task")},
                                  ContextMenuEntry{QStringLiteral("Duplicate")}, std::nullopt,
                                  ContextMenuEntry{QStringLiteral("Archive"), {}, {}, false},
                                  ContextMenuEntry{QStringLiteral("Delete")}};
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    // Waits for the change of theme to finish, so that the menus are drawn in the new colours.
    QCoro::waitFor(root_->settings().setThemeMode(mode));
    // A copy, so the plain entries stay without marks for the other picture and the next theme.
    ContextMenuSlots iconed = plain;
    iconed[0]->checked = true;
    iconed[1]->icon =
        glyphIcon(Glyph::calendar, root_->theme().color(root_->theme().colors.onSurfaceVariant));
    const QString suffix = mode == ThemeMode::dark ? QStringLiteral("_dark") : QStringLiteral("_light");
    for (const auto& [name, entries] :
         {std::pair{QStringLiteral("menu_plain"), plain}, std::pair{QStringLiteral("menu_icons"), iconed}}) {
      a_->entries = entries;
      QMenu* menu = openMenuOf(a_);
      ASSERT_NE(menu, nullptr);
      // Hover the second row.
      QTest::mouseMove(menu, menu->actionGeometry(menu->actions()[1]).center());
      QApplication::processEvents();
      const QImage image = menu->grab().toImage();
      // Enlarged three times so that details of a few pixels can be judged by eye.
      saveSnapshot(image.scaled(image.size() * 3), name + suffix);
      QTest::keyClick(menu, Qt::Key_Escape);
      settle();
    }
  }
}

}  // namespace
