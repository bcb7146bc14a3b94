/*
 * Checks the shared helpers that turn tags, goals and chapters into colours, chips and stripes.
 * Most tests create records in an app state, ask a helper for its result and compare texts, sizes
 * and colours, or paint it into an image and read single pixels. Ids that are deleted, unknown or
 * without a colour run through the tables, since the helpers have to pass over them. Expected chip
 * widths are measured with a font from the same theme, so the fixture loads the font before its
 * first test.
 */
#include "widgets/kit/tag_visuals.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include "state/app_state/app_state.h"
#include "state/app_state/app_state_fixture.h"
#include "util/date_time.h"
#include "widgets/kit/theme.h"
#include "widgets/snapshot.h"

using namespace lumenfold;

namespace {

// Opaque ARGB values with alpha in the top byte. They are 64 bits wide like a tag's colorValue and
// are cast to QRgb to compare with pixels.
constexpr qint64 kRed = 0xffff0000;
constexpr qint64 kGreen = 0xff00a000;
constexpr qint64 kBlue = 0xff0000ff;
constexpr qint64 kAmber = 0xffffb000;

class TagVisualsTest : public ::testing::Test {
 protected:
  FakeClock clock{DateTime::local(2026, 3, 4, 9, 40)};
  AppState app;
  // Refers to app, so it has to be declared after it.
  test::ModelRecords records{app};
  Theme light = plannerTheme(kOpaqueBlack, Brightness::Light, false);
  Theme dark = plannerTheme(kOpaqueBlack, Brightness::Dark, false);

  static void SetUpTestSuite() { loadInterFont(); }

  std::shared_ptr<Tag> tag(const char* id, TagKind kind, std::optional<qint64> color = {},
                           std::optional<QString> originGoalId = {}) {
    // The id doubles as the name, which is why chips are expected to read like the ids. Leaving
    // the colour out stores none.
    auto t = records.tag(QString::fromLatin1(id), kind, std::move(originGoalId));
    t->colorValue = color;
    return t;
  }
  // A goal on a root project of the given colour.
  std::shared_ptr<Goal> goalInProject(const char* id, std::optional<qint64> projectColor,
                                      QStringList pathIds = {}) {
    // Each goal gets a canvas named after its own id, so two goals in one test do not share a
    // project colour.
    auto canvas = records.canvas(QStringLiteral("project-") + QString::fromLatin1(id));
    canvas->colorValue = projectColor;
    return records.goal(QString::fromLatin1(id),
                        Goal::Args{.canvasId = canvas->id, .pathIds = std::move(pathIds)});
  }
};

QStringList chipTexts(const LabelChips& chips) {
  QStringList texts;
  for (const auto& chip : chips.chips()) texts.append(chip.text);
  return texts;
}

// QColor's own comparison also looks at how a colour was specified. Plain ARGB values do not, so
// whole band lists can be compared.
std::vector<QRgb> rgbs(const std::vector<QColor>& colors) {
  std::vector<QRgb> out;
  for (const QColor& c : colors) out.push_back(c.rgba());
  return out;
}

QImage canvasImage(QSize size, const QColor& background) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be filled before a test can tell painted from
  // unpainted.
  image.fill(background);
  return image;
}

}  // namespace

TEST_F(TagVisualsTest, LabelChipsCountRepeatsAndSkipDeletedTags) {
  tag("focus", TagKind::Label);
  tag("errand", TagKind::Label);
  tag("deep", TagKind::Mode);  // the kind is not looked at
  // Deleted by its flag, while "never" in the cases below belongs to no tag at all. Both must be
  // skipped.
  tag("gone", TagKind::Label)->deleted = true;
  struct Case {
    QStringList ids;
    QStringList texts;
  };
  // Three uses of focus around one errand give a single chip with a count, placed where focus
  // first appears. Skipped ids leave no gap between chips.
  const std::vector<Case> cases = {
      {{"focus", "errand", "focus", "focus"}, {QStringLiteral("focus \u00d73"), "errand"}},
      {{"gone", "errand", "gone", "never"}, {"errand"}},
      {{"deep", "deep"}, {QStringLiteral("deep \u00d72")}},
      {{}, {}},
      {{"gone", "never"}, {}},
  };
  for (const Case& c : cases) {
    const LabelChips chips = labelChips(app, light, c.ids);
    EXPECT_EQ(chipTexts(chips), c.texts) << c.ids.join(u',').toStdString();
    if (c.texts.isEmpty()) {
      EXPECT_TRUE(chips.isEmpty());
      // No chips means no size either, without any padding or line height left over.
      EXPECT_EQ(chips.size(), QSizeF(0, 0));
    }
  }
}

TEST_F(TagVisualsTest, LabelChipsWrapWithTheirSpacing) {
  for (const char* id : {"alpha", "beta", "gamma"}) tag(id, TagKind::Label);
  const QStringList ids = {"alpha", "beta", "gamma"};
  const QFontMetricsF fm(light.font(TextStyle{10, 11, 400, 0}));
  // A box is as wide as its text plus 12 pixels of padding.
  const double a = fm.horizontalAdvance(QStringLiteral("alpha")) + 12;
  const double b = fm.horizontalAdvance(QStringLiteral("beta")) + 12;
  const double g = fm.horizontalAdvance(QStringLiteral("gamma")) + 12;

  const LabelChips one = labelChips(app, light, ids);
  ASSERT_EQ(one.chips().size(), 3u);
  EXPECT_DOUBLE_EQ(one.chips()[1].box.left(), a + 4);
  // Three boxes have two gaps of 4 between them, which gives the extra 8.
  EXPECT_DOUBLE_EQ(one.size().width(), a + b + g + 8);
  EXPECT_DOUBLE_EQ(one.size().height(), 11 + 2) << "a line of 1.1 times 10, padded 1 and 1";

  // Room for two chips: the third starts a second line 2 pixels down.
  const LabelChips two = labelChips(app, light, ids, {.maxWidth = a + b + 4 + 1});
  // The first line is 13 high and 2 pixels separate the lines, so the second starts at 15 and the
  // whole is 28 high. The spare pixel in maxWidth keeps rounding from moving the second chip down
  // as well.
  EXPECT_EQ(two.chips()[2].box.topLeft(), QPointF(0, 13 + 2));
  EXPECT_DOUBLE_EQ(two.size().width(), a + b + 4);
  EXPECT_DOUBLE_EQ(two.size().height(), 2 * 13 + 2);

  // The line height follows the font size: 1.1 times 20 is 22, plus 1 above and 1 below gives 24.
  const LabelChips larger = labelChips(app, light, {"alpha"}, {.fontSize = 20});
  EXPECT_DOUBLE_EQ(larger.size().height(), 22 + 2);
}

TEST_F(TagVisualsTest, PathColoursInOrderWithTheGoalsProjectLast) {
  tag("red", TagKind::Path, kRed);
  tag("green", TagKind::Label, kGreen);  // the kind is not looked at
  tag("plain", TagKind::Path);
  tag("gone", TagKind::Path, kBlue)->deleted = true;
  goalInProject("g", kAmber);
  goalInProject("uncoloured", std::nullopt);
  struct Case {
    QStringList ids;
    std::optional<QString> goalId;
    std::vector<QRgb> bands;
  };
  // Bands keep the order of the ids and repeat when an id repeats; the goal's project adds its
  // colour at the end. A tag without a colour, a deleted tag or an unknown goal adds no band.
  const std::vector<Case> cases = {
      {{"red", "green"}, QStringLiteral("g"), {QRgb(kRed), QRgb(kGreen), QRgb(kAmber)}},
      {{"red", "red"}, std::nullopt, {QRgb(kRed), QRgb(kRed)}},
      {{"plain", "gone", "green"}, std::nullopt, {QRgb(kGreen)}},
      {{"plain"}, std::nullopt, {}},
      {{}, std::nullopt, {}},
      {{}, QStringLiteral("uncoloured"), {}},
      {{"plain"}, QStringLiteral("no-such-goal"), {}},
      {{}, QStringLiteral("g"), {QRgb(kAmber)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.join(u',').toStdString() + " / " + c.goalId.value_or("-").toStdString());
    const PathStripe stripe = pathStripe(app, c.ids, {.goalId = c.goalId});
    EXPECT_EQ(rgbs(stripe.colors()), c.bands);
    // Without bands the stripe takes no room. With bands it is 7 wide, however many there are.
    EXPECT_EQ(stripe.width(), c.bands.empty() ? 0 : 7);
    // The two shortcuts must agree with the full list: a path is visible exactly when there is a
    // band, and the first colour is the front band.
    EXPECT_EQ(hasVisiblePath(app, c.ids, c.goalId), !c.bands.empty());
    const auto first = firstPathColor(app, c.ids, c.goalId);
    EXPECT_EQ(first.has_value(), !c.bands.empty());
    if (first) {
      EXPECT_EQ(first->rgba(), c.bands.front());
    }
  }
}

TEST_F(TagVisualsTest, PathStripePaintsEqualBandsAndRoundsOnlyItsCorners) {
  const PathStripe stripe({QColor(QRgb(kRed)), QColor(QRgb(kGreen)), QColor(QRgb(kBlue))}, 7,
                          std::nullopt);
  QImage image = canvasImage({20, 40}, Qt::white);
  {
    // The block ends the painter before the pixels are read and before the image is replaced
    // further down.
    QPainter p(&image);
    stripe.paint(p, {2, 5}, 30);
  }
  // From y 5, 30 pixels in three bands make 10 rows each: 5 to 14, 15 to 24 and 25 to 34. Reading
  // the first and last row of each band catches an edge that is off by one.
  for (int y : {5, 14}) EXPECT_EQ(image.pixel(4, y), QRgb(kRed)) << y;
  for (int y : {15, 24}) EXPECT_EQ(image.pixel(4, y), QRgb(kGreen)) << y;
  for (int y : {25, 34}) EXPECT_EQ(image.pixel(4, y), QRgb(kBlue)) << y;
  EXPECT_EQ(image.pixel(4, 35), qRgb(255, 255, 255));
  // Painted from x 2, the stripe covers columns 2 to 8, so 9 is the first one outside.
  EXPECT_EQ(image.pixel(9, 20), qRgb(255, 255, 255)) << "7 pixels wide";

  const PathStripe rounded({QColor(QRgb(kRed)), QColor(QRgb(kBlue))}, 7, CornerRadii::left(4));
  image = canvasImage({20, 40}, Qt::white);
  {
    QPainter p(&image);
    rounded.paint(p, {0, 0}, 40);
    rounded.paint(p, {0, 0}, 40);  // from the kept bands
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255)) << "the top-left corner is cut";
  EXPECT_EQ(image.pixel(0, 39), qRgb(255, 255, 255)) << "the bottom-left corner is cut";
  EXPECT_EQ(image.pixel(6, 0), QRgb(kRed)) << "the right corners stay square";
  EXPECT_EQ(image.pixel(6, 39), QRgb(kBlue));
  // Two bands share 40 rows, so red ends at row 19 and blue begins at row 20.
  EXPECT_EQ(image.pixel(1, 19), QRgb(kRed));
  EXPECT_EQ(image.pixel(1, 20), QRgb(kBlue));

  // Radii wider than the stripe shrink together instead of folding the edge.
  const PathStripe oversized({QColor(QRgb(kRed)), QColor(QRgb(kBlue))}, 7, CornerRadii::left(10));
  image = canvasImage({20, 40}, Qt::white);
  {
    QPainter p(&image);
    oversized.paint(p, {0, 0}, 40);
  }
  EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(6, 3), QRgb(kRed));
  // A radius of 10 on a width of 7 is scaled by 7 / 10 down to 7. At row 8 the left edge is
  // straight again and red reaches x 0.
  EXPECT_EQ(image.pixel(0, 8), QRgb(kRed)) << "the corner is 7 pixels tall, not 10";
  EXPECT_EQ(image.pixel(3, 20), QRgb(kBlue));
  EXPECT_EQ(image.pixel(6, 36), QRgb(kBlue));
}

TEST_F(TagVisualsTest, ModeTintAndColour) {
  tag("red", TagKind::Mode, kRed);
  tag("plain", TagKind::Mode);
  tag("gone", TagKind::Mode, kRed)->deleted = true;
  // A mode without a colour, a deleted one and an unknown one all have to look like no mode.
  for (const char* id : {"plain", "gone", "never"}) {
    EXPECT_FALSE(modeTint(app, light, QString::fromLatin1(id))) << id;
    EXPECT_FALSE(modeColor(app, QString::fromLatin1(id))) << id;
  }
  EXPECT_FALSE(modeTint(app, light, std::nullopt));
  EXPECT_EQ(modeColor(app, QStringLiteral("red"))->rgba(), QRgb(kRed));

  // 22 % of the way from white to red, opaque.
  const QColor washed = *modeTint(app, light, QStringLiteral("red"));
  EXPECT_EQ(washed.alpha(), 255);
  EXPECT_EQ(washed.red(), 255);
  // 255 * (1 - 0.22) is 198.9; the tolerance of 1 allows for rounding.
  EXPECT_NEAR(washed.green(), 255 * 0.78, 1);
  EXPECT_NEAR(washed.blue(), 255 * 0.78, 1);

  const QColor half =
      *modeTint(app, light, QStringLiteral("red"), {.alpha = 0.5, .base = QColor(Qt::black)});
  // Half of 255 is 127.5, so rounding up or down both pass.
  EXPECT_NEAR(half.red(), 128, 1);
  EXPECT_EQ(half.green(), 0);
  EXPECT_EQ(half.alpha(), 255);

  // Over nothing, the colour itself at that alpha.
  const QColor overNothing =
      *modeTint(app, light, QStringLiteral("red"), {.base = QColor(0, 0, 0, 0)});
  // The transparent base has black channels, yet they must not darken the red; only the alpha
  // drops to 0.22.
  EXPECT_EQ(overNothing.red(), 255);
  EXPECT_NEAR(overNothing.alphaF(), 0.22, 0.01);

  // 255 * 0.22 is 56.1, hence a red of 56 over black.
  EXPECT_EQ(modeTint(app, dark, QStringLiteral("red"))->rgb(), qRgb(56, 0, 0))
      << "the dark surface is black";
}

TEST_F(TagVisualsTest, GoalColourPrefersItsPathTagsThenItsOwnPathThenItsProject) {
  struct Case {
    const char* name;
    bool taggedPath;
    bool ownPath;
    bool project;
    std::optional<QRgb> expected;
  };
  const std::vector<Case> cases = {
      {"all three", true, true, true, QRgb(kRed)},
      {"own path and project", false, true, true, QRgb(kGreen)},
      {"project alone", false, false, true, QRgb(kAmber)},
      {"none", false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh state, because the cases reuse the same ids.
    AppState state;
    test::ModelRecords r{state};
    // Has no colour but comes first in the goal's paths, so the search has to go on to "tagged".
    r.tag(QStringLiteral("plain"), TagKind::Path);
    r.tag(QStringLiteral("tagged"), TagKind::Path)->colorValue =
        c.taggedPath ? std::optional<qint64>(kRed) : std::nullopt;
    // The third argument ties this path to goal g. The goal's pathIds do not list it, so its
    // colour can be found only through that tie.
    r.tag(QStringLiteral("own"), TagKind::Path, QStringLiteral("g"))->colorValue =
        c.ownPath ? std::optional<qint64>(kGreen) : std::nullopt;
    auto canvas = r.canvas(QStringLiteral("project"));
    if (c.project) canvas->colorValue = kAmber;
    auto goal = r.goal(QStringLiteral("g"), Goal::Args{.canvasId = canvas->id,
                                                      .pathIds = {"plain", "tagged"}});
    const auto color = goalColor(state, *goal);
    // Settles first whether there is a colour at all, so the expected value is read only where the
    // table has one.
    ASSERT_EQ(color.has_value(), c.expected.has_value()) << c.name;
    if (color) {
      EXPECT_EQ(color->rgba(), *c.expected) << c.name;
    }
  }
}

TEST_F(TagVisualsTest, GoalChipDotAndName) {
  goalInProject("coloured", kRed);
  goalInProject("plain", std::nullopt);
  EXPECT_TRUE(goalChip(app, light, std::nullopt).isEmpty());
  EXPECT_EQ(goalChip(app, light, QStringLiteral("no-such-goal")).size(), QSizeF(0, 0));

  const GoalChip coloured = goalChip(app, light, QStringLiteral("coloured"));
  EXPECT_EQ(coloured.dotColor()->rgba(), QRgb(kRed));
  const QFontMetricsF fm(light.font(TextStyle{10, 11, 400, 0}));
  // From the left: 6 of padding, a dot of 8, a gap of 4, the text, and 6 of padding.
  EXPECT_DOUBLE_EQ(coloured.size().width(),
                   6 + 8 + 4 + fm.horizontalAdvance(QStringLiteral("coloured")) + 6);
  EXPECT_DOUBLE_EQ(coloured.size().height(), 13);

  const GoalChip plain = goalChip(app, light, QStringLiteral("plain"));
  EXPECT_FALSE(plain.dotColor());
  QImage image = canvasImage({60, 13}, Qt::white);
  {
    QPainter p(&image);
    plain.paint(p, {0, 0});
  }
  // The dot spans x 6 to 13. So x 6 lies on its left edge, x 10 in its middle, and x 3 in the
  // padding before it, where only the chip's own colour shows.
  const QColor ring(image.pixel(6, 6));
  const QColor middle(image.pixel(10, 6));
  EXPECT_LT(ring.lightness(), middle.lightness()) << "an outlined dot, not a filled one";
  EXPECT_EQ(middle.rgb(), image.pixel(3, 6)) << "the dot's middle shows the chip";

  // Sixty wide letters are far more than the text may take. It is cut at 110 pixels, which limits
  // the chip to 134.
  records.goal(QStringLiteral("long"), Goal::Args{.name = QString(60, u'w')});
  const GoalChip cut = goalChip(app, light, QStringLiteral("long"));
  EXPECT_TRUE(cut.text().endsWith(QChar(0x2026)));
  EXPECT_LE(cut.size().width(), 6 + 8 + 4 + 110 + 6);
}

TEST_F(TagVisualsTest, ChapterBandColours) {
  tag("red", TagKind::Mode, kRed);
  tag("plain", TagKind::Mode);
  auto chapter = records.chapter(QStringLiteral("spring"));
  const ColorScheme& c = light.colors;

  // The chapter has no mode yet, so the theme's primary container pair applies.
  BandColors band = chapterBandColors(app, light, *chapter);
  EXPECT_EQ(band.background, toQColor(c.primaryContainer));
  EXPECT_EQ(band.foreground, toQColor(c.onPrimaryContainer));

  chapter->modeId = QStringLiteral("red");
  band = chapterBandColors(app, light, *chapter);
  // A coloured mode is mixed half and half over the surface colour, and the text colour changes
  // along with it.
  EXPECT_EQ(band.background.rgba(), blendOver(QRgb(kRed), 0.5, c.surfaceContainerHighest));
  EXPECT_EQ(band.foreground, toQColor(c.onSurface));

  chapter->modeId = QStringLiteral("plain");
  band = chapterBandColors(app, light, *chapter);
  // The mixed case: with no colour to blend, the background stays as it is without a mode, but the
  // foreground changes because a mode is set.
  EXPECT_EQ(band.background, toQColor(c.primaryContainer));
  EXPECT_EQ(band.foreground, toQColor(c.onSurface));
}

TEST(TagVisualsColours, ReadableOnAndFixedColours) {
  const QColor fallback(Qt::white);
  struct Case {
    QRgb background;
    bool black;
  };
  // #aaaaaa sits just above 0.4 once linearised, #a9a9a9 just below.
  for (const Case& c : std::vector<Case>{{0xffffffff, true},
                                         {0xff0d1b5e, false},
                                         {0xffaaaaaa, true},
                                         {0xffa9a9a9, false},
                                         {0xffffeb3b, true}}) {
    const QColor ink = readableOn(QColor::fromRgba(c.background), fallback);
    // Light backgrounds get black at 87 % opacity. On dark ones the caller's fallback has to come
    // back unchanged.
    if (c.black) {
      EXPECT_EQ(ink.rgb(), qRgb(0, 0, 0)) << std::hex << c.background;
      EXPECT_NEAR(ink.alphaF(), 0.87, 0.002);
    } else {
      EXPECT_EQ(ink, fallback) << std::hex << c.background;
    }
  }

  const Theme light = plannerTheme(0xff0b57d0, Brightness::Light, false);
  const Theme dark = plannerTheme(0xff0b57d0, Brightness::Dark, true);
  struct Fixed {
    // A plain function pointer, so that one loop can call four different helpers with both themes.
    QColor (*fn)(const Theme&);
    QRgb onLight;
    QRgb onDark;
  };
  for (const Fixed& f : std::vector<Fixed>{{neutralOutline, 0xff757575, 0xffa8a8a8},
                                           {neutralOutlineVariant, 0xffcccccc, 0xff4a4a4a},
                                           {habitGreen, 0xff1f883d, 0xff3fb950},
                                           {habitAmber, 0xffbf8700, 0xffd9a521}}) {
    EXPECT_EQ(f.fn(light).rgba(), f.onLight);
    EXPECT_EQ(f.fn(dark).rgba(), f.onDark);
  }
}

// A strip of every painted helper, light and dark, for a person to look at.
TEST_F(TagVisualsTest, PaintsAStripToLookAt) {
  tag("focus", TagKind::Label);
  tag("errand", TagKind::Label);
  tag("waiting on someone", TagKind::Label);
  tag("red", TagKind::Path, kRed);
  tag("green", TagKind::Path, kGreen);
  // This goal has a path and a project colour and the next has neither, so the strip shows a
  // coloured dot beside an outlined one.
  goalInProject("Run a marathon in spring", kAmber, {"green"});
  goalInProject("Plain goal", std::nullopt);
  for (const Theme* theme : {&light, &dark}) {
    const LabelChips chips =
        labelChips(app, *theme, {"focus", "errand", "focus", "focus", "waiting on someone"},
                   {.maxWidth = 150});
    // Red and green come from the ids and amber from the goal's project, which makes three bands.
    const PathStripe stripe =
        pathStripe(app, {"red", "green"},
                   {.goalId = QStringLiteral("Run a marathon in spring"),
                    .radius = CornerRadii::left(10)});
    const GoalChip withColour = goalChip(app, *theme, QStringLiteral("Run a marathon in spring"));
    const GoalChip without = goalChip(app, *theme, QStringLiteral("Plain goal"));
    QImage image = canvasImage({330, 60}, toQColor(theme->colors.surface));
    {
      // Painting ends with this block, before the image is scaled and saved.
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(toQColor(theme->colors.surfaceContainerHigh));
      // The card starts at the same point as the stripe and is equally high, so the stripe lies
      // along its left edge.
      p.drawRoundedRect(QRectF(4, 4, 170, 52), 12, 12);
      stripe.paint(p, {4, 4}, 52);
      chips.paint(p, {16, 10});
      withColour.paint(p, {180, 8});
      without.paint(p, {180, 28});
    }
    EXPECT_FALSE(chips.isEmpty());
    // Five ids, three of them focus, come down to three chips.
    EXPECT_EQ(chips.chips().size(), 3u);
    EXPECT_GT(chips.size().height(), 13) << "the long label wraps";
    // Enlarged four times, to 1320 by 240, so that single pixels can be made out.
    test::saveSnapshot(image.scaled(image.size() * 4),
                       theme == &light ? QStringLiteral("tag_visuals_light")
                                       : QStringLiteral("tag_visuals_dark"));
  }
}
