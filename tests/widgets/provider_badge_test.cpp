/*
 * Tests the badge that marks an event as synced from an outside calendar: its tooltip, the presses
 * it takes or leaves to the view under it, and its look in both themes. The fixture puts a
 * counting Tile on the planner root's screen and place() lays a badge on it, so a press shows up
 * in `presses`, in the snack bar's text or in a long-press counter. The animation factor and the
 * snack bar messenger are shared by the whole program, so the fixture resets them around each
 * test.
 */
#include "widgets/kit/provider_badge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include "app/planner_root.h"
#include "state/controllers/settings_controller.h"
#include "support/test_support.h"
#include "widgets/dialog_test_support.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/snapshot.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Stands for the tile a badge sits on: it counts the presses it gets.
class Tile : public QWidget {
 public:
  int presses = 0;

 protected:
  // Qt hands mouse events over as accepted, and nothing here ignores them, so a press stops at the
  // tile.
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class ProviderBadges : public ::testing::Test {
 protected:
  ProviderBadges() {
    animation::setDurationFactor(0);
    root_ = makePlannerRoot({400, 300});
    tile_ = new Tile;
    root_->setScreen(tile_);
    root_->show();
    SnackBarMessenger::instance().clear();
  }
  // The snack bar is cleared while the root still exists, and the animation factor returns to 1
  // for the tests that follow.
  ~ProviderBadges() override {
    SnackBarMessenger::instance().clear();
    root_.reset();
    animation::setDurationFactor(1);
  }

  // In Qt setParent() hides the widget, so show() has to come after it. The tile owns the badge
  // from then on.
  ProviderBadge* place(ProviderBadge* badge) {
    badge->setParent(tile_);
    badge->move(40, 40);
    badge->show();
    QApplication::processEvents();
    return badge;
  }

  std::unique_ptr<PlannerApp> root_;
  Tile* tile_;
};

TEST(ProviderBadgeTooltip, NamesTheProviderAndAnyOtherKindIsAFeed) {
  const std::pair<const char*, const char*> cases[] = {
      {"google", "Synced from Google Calendar — always locked"},
      {"outlook", "Synced from Outlook — always locked"},
      {"ics", "Synced from a calendar feed — always locked"},
      {"caldav", "Synced from a calendar feed — always locked"},
  };
  for (const auto& [provider, text] : cases) {
    // The tooltip is set on construction, so the badge needs neither a parent nor a window here.
    EXPECT_EQ(ProviderBadge(QString::fromUtf8(provider), 14).toolTip(), QString::fromUtf8(text));
  }
  // A text given as the last argument replaces the provider's own.
  EXPECT_EQ(ProviderBadge(QStringLiteral("google"), 14, {}, {}, QStringLiteral("Ghosted")).toolTip(),
            QStringLiteral("Ghosted"));
}

TEST_F(ProviderBadges, WithoutTapOrLongPressTheClickBelongsToTheViewUnder) {
  ProviderBadge* badge = place(new ProviderBadge(QStringLiteral("google"), 18));
  QTest::mouseClick(badge, Qt::LeftButton);
  EXPECT_EQ(tile_->presses, 1);
  EXPECT_TRUE(SnackBarMessenger::instance().currentText().isEmpty());
  // Still the view under the pointer, so hovering shows its tooltip.
  const QPoint centre = badge->mapToGlobal(badge->rect().center());
  EXPECT_EQ(QApplication::widgetAt(centre), badge);
  // The tooltip event is sent by hand, so the test need not wait for a real hover. The tooltip is
  // global to the application and is hidden again afterwards.
  QHelpEvent hover(QEvent::ToolTip, badge->rect().center(), centre);
  QApplication::sendEvent(badge, &hover);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Synced from Google Calendar — always locked"));
  QToolTip::hideText();
}

TEST_F(ProviderBadges, DimmedBadgeKeepsItsTapAndLongPress) {
  int longPresses = 0;
  ProviderBadge* badge = place(new ProviderBadge(QStringLiteral("outlook"), 14,
                                                 QStringLiteral("Events from Outlook are locked"),
                                                 [&] { ++longPresses; }, {}, true));
  QTest::mouseClick(badge, Qt::LeftButton);
  EXPECT_EQ(SnackBarMessenger::instance().currentText(),
            QStringLiteral("Events from Outlook are locked"));
  EXPECT_EQ(longPresses, 0);
  // Cleared so that text left by the tap cannot be mistaken for one shown by the long press.
  SnackBarMessenger::instance().clear();

  QTest::mousePress(badge, Qt::LeftButton);
  EXPECT_EQ(longPresses, 0) << "not before the hold";
  // The hold is ended through its timer instead of waiting. The release comes after it, when it
  // could still be taken for a tap; the empty snack bar rules that out.
  ASSERT_TRUE(fireTimer(*badge, QStringLiteral("longPress"), ProviderBadge::kLongPress));
  QTest::mouseRelease(badge, Qt::LeftButton);
  EXPECT_EQ(longPresses, 1);
  // The long press is not also a tap.
  EXPECT_TRUE(SnackBarMessenger::instance().currentText().isEmpty());
  EXPECT_EQ(tile_->presses, 0);
}

TEST_F(ProviderBadges, Pictures) {
  constexpr int kZoom = 8;
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    QCoro::waitFor(root_->settings().setThemeMode(mode));
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout(sheet);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(4);
    int column = 0;
    for (const char* provider : {"google", "outlook", "ics"}) {
      // Each provider fills a column of four rows: 14 plain, 14 dimmed, 18 plain, 18 dimmed. The
      // lone glyph goes into the fourth column.
      int row = 0;
      for (double size : {14.0, 18.0}) {
        for (bool dimmed : {false, true}) {
          grid->addWidget(new ProviderBadge(QString::fromUtf8(provider), size, {}, {}, {}, dimmed),
                          row++, column);
        }
      }
      ++column;
    }
    auto* outlook = new OutlookGlyph(18);
    grid->addWidget(outlook, 0, column);
    root_->setScreen(sheet);
    // Shrinks the sheet from the size the screen gave it to that of the grid, so the picture has
    // no empty area.
    sheet->setFixedSize(sheet->sizeHint());
    QApplication::processEvents();
    const QImage image = sheet->grab().toImage();
    // scaled() does not smooth by default, so the enlarged picture shows the painted pixels as
    // blocks.
    saveSnapshot(image.scaled(image.size() * kZoom), mode == ThemeMode::dark
                                                         ? QStringLiteral("badges_dark")
                                                         : QStringLiteral("badges_light"));
  }
}

}  // namespace
