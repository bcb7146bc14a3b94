/*
 * Checks the payload and the look of a dragged tag chip, then a whole drag from press to drop. The
 * payload holds ids and a kind, and its name is looked up in the app state when asked for, so a
 * record deleted in the meantime gives no name. The chip pictures are tested by searching for
 * pixels of an expected colour in both theme modes. The last test drives a real draggable and drop
 * target through the harness.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/drag_test_support.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"
#include "widgets/tags/tag_drag.h"

using namespace lumenfold;
using namespace lumenfold::test;

namespace {

// Compares through rgb(), which leaves alpha out, so a translucent pixel with the same red, green
// and blue counts too. An empty image gives false.
bool hasPixel(const QImage& image, QColor color) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == color.rgb()) return true;
  return false;
}

// Makes the tags and the goal through the app's own calls. plainMode gets no colour, so its chip
// has to fall back to the theme's.
struct Records {
  std::shared_ptr<Tag> label, mode, plainMode;
  std::shared_ptr<Goal> goal;
  explicit Records(AppState& app) {
    label = app.createTag(TagKind::Label, QStringLiteral("Errands"));
    mode = app.createTag(TagKind::Mode, QStringLiteral("Deep work"), 0xff2e7d32);
    plainMode = app.createTag(TagKind::Mode, QStringLiteral("Admin"));
    goal = app.createGoal(app.createCanvas(QStringLiteral("Home"))->id, 0, 0);
    app.renameGoal(goal, QStringLiteral("Move house"));
  }
};

}  // namespace

TEST(TagChipDrag, NameIsTheGoalsOrTheTagsAndNoneOnceGone) {
  DragHarness h;
  AppState& app = h.root().appState();
  Records rec(app);
  using K = TagDragKind;
  EXPECT_EQ(TagChipDrag({}, K::label, rec.label->id).name(app), QStringLiteral("Errands"));
  EXPECT_EQ(TagChipDrag({}, K::mode, rec.mode->id).name(app), QStringLiteral("Deep work"));
  EXPECT_EQ(TagChipDrag(rec.goal->id, K::goal, {}).name(app), QStringLiteral("Move house"));
  // The kind decides which id is read: a goal id under the label kind names nothing, and the next
  // line checks the reverse.
  EXPECT_EQ(TagChipDrag(rec.goal->id, K::label, {}).name(app), std::nullopt);
  EXPECT_EQ(TagChipDrag({}, K::goal, rec.label->id).name(app), std::nullopt);
  app.deleteTag(rec.label);
  EXPECT_EQ(TagChipDrag({}, K::label, rec.label->id).name(app), std::nullopt);
}

// Each kind's chip, light and dark: the label's tag icon, the mode's own
// colour or the primary one, the goal's colour.
TEST(TagChipDrag, FeedbackChipsOfEachKind) {
  DragHarness h;
  AppState& app = h.root().appState();
  Records rec(app);
  h.show();
  // An accent far from every other colour on the chips.
  h.root().settings().setSeed(0xff6750a4);
  // The test hands this colour to the chip itself, so the result does not depend on the goal's
  // project.
  const QColor goalColor(0xff, 0x8f, 0x00);
  for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
    h.root().settings().setThemeMode(mode);
    QApplication::processEvents();
    const Theme& t = h.root().theme();
    const QColor modeColor = QColor::fromRgba(0xff2e7d32);
    const struct {
      const char* name;
      TagChipDrag drag;
      std::optional<QColor> color;
      std::optional<QColor> dot;
    } cases[] = {
        {"label", {{}, TagDragKind::label, rec.label->id}, std::nullopt, std::nullopt},
        {"mode", {{}, TagDragKind::mode, rec.mode->id}, modeColor, modeColor},
        {"mode_plain", {{}, TagDragKind::mode, rec.plainMode->id}, std::nullopt,
         t.color(t.colors.primary)},
        {"goal", {rec.goal->id, TagDragKind::goal, {}}, goalColor, goalColor},
    };
    // The chips on the surface they are dragged over.
    QImage sheet(QSize(260, 4 * 60), QImage::Format_ARGB32);
    sheet.fill(t.color(t.colors.surface));
    QPainter painter(&sheet);
    int y = 0;
    for (const auto& c : cases) {
      std::unique_ptr<QWidget> chip(tagDragChip(h.screen(), c.drag, c.color));
      const QImage image = chip->grab().toImage();
      // An empty optional is unequal to any colour, so the label case demands that no primary
      // pixel appears at all. Of the four chips only mode_plain may show one.
      EXPECT_EQ(hasPixel(image, t.color(t.colors.primary)), c.dot == t.color(t.colors.primary))
          << c.name;
      if (c.dot) {
        EXPECT_TRUE(hasPixel(image, *c.dot)) << c.name;
      }
      EXPECT_GT(chip->width(), 60) << c.name;
      // Rows are 60 pixels apart, so the fourth chip is drawn at y 3 * 60 + 5 = 185 on a sheet 240
      // high.
      painter.drawImage(10, y + 5, image);
      y += 60;
    }
    painter.end();
    saveSnapshot(sheet, mode == ThemeMode::dark ? QStringLiteral("tag_drag_chips_dark")
                                                : QStringLiteral("tag_drag_chips_light"));
  }
}

// A chip dragged by its inner part to a target that looks the tag up at
// the drop, as every target does.
TEST(TagChipDraggable, CarriesItsIdsAndARecordGoneMeanwhileDropsNothing) {
  DragHarness h;
  AppState& app = h.root().appState();
  Records rec(app);
  auto* inner = new Pad(nullptr, {0, 0, 90, 32});
  inner->setFixedSize(90, 32);
  auto* chip = new TagChipDraggable({{}, TagDragKind::label, rec.label->id}, std::nullopt,
                                    DragAxis::horizontal, inner, h.screen());
  chip->setGeometry(20, 20, 90, 32);
  auto* card = new Pad(h.screen(), {300, 200, 200, 100});
  QStringList applied;
  new DropTarget(card, {.willAccept = [](const DragPayload& p, QPoint) { return p.is<TagChipDrag>(); },
                        .move = {},
                        .leave = {},
                        .drop =
                            [&](const DropDetails& d) {
                              // A lookup that finds nothing adds nothing, so the list tells a drop
                              // that took effect from one whose tag had gone.
                              const auto name = d.payload.as<TagChipDrag>()->name(app);
                              if (name) applied << *name;
                            }});
  h.show();

  // The chip drags along the horizontal axis, so 40 pixels straight down must not start a drag.
  // The release point follows the move: 16 + 40 = 56.
  h.press(inner, {45, 16});
  h.moveBy({0, 40});
  EXPECT_FALSE(h.manager().dragging()) << "a vertical move scrolls the chip row";
  h.release(inner, {45, 56});

  h.startDrag(inner, {45, 16});
  ASSERT_TRUE(h.manager().dragging());
  EXPECT_FALSE(chip->graphicsEffect()) << "the chip stays as it is";
  h.moveTo(card, {100, 50});
  // The card's point goes through global space into the root's coordinates, the ones the
  // feedback's geometry is compared in.
  EXPECT_EQ(h.manager().feedback()->geometry().center(),
            h.root().mapFromGlobal(card->mapToGlobal(QPoint(100, 50))));
  saveSnapshot(h.root().grab().toImage(), QStringLiteral("tag_chip_dragged_over_a_card"));
  h.release(card, {100, 50});
  EXPECT_EQ(applied, QStringList{"Errands"});

  h.startDrag(inner, {45, 16});
  h.moveTo(card, {100, 50});
  // Deleted between the last move and the release, while the payload still holds the id. The list
  // must keep its single entry from the first drop.
  app.deleteTag(rec.label);
  h.release(card, {100, 50});
  EXPECT_EQ(applied, QStringList{"Errands"});
}
