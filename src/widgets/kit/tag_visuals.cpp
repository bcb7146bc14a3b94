/*
 * Resolves tag, goal and chapter ids to colours and builds small painted marks from them: a colour
 * stripe, rows of text chips and a goal chip. The builder functions look up records in AppState
 * and pass over ids that do not resolve. The chips measure and lay out their text when
 * constructed, so painting needs only a painter and a position. The stripe learns its height only
 * when painted, so it builds its rounded bands then and keeps them for the last height used.
 */
#include "widgets/kit/tag_visuals.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "models/chapter.h"
#include "models/goal.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "util/color_scheme.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

constexpr double kChipPadX = tokens::kSpaceSm;
constexpr double kChipPadY = 1;
constexpr double kChipFillAlpha = 0.7;
constexpr double kLineHeight = 1.1;
constexpr double kGoalDot = 8;
constexpr double kGoalNameMax = 110;
constexpr double kGoalNameSize = 10;
constexpr double kReadableLuminance = 0.4;
constexpr double kReadableInkAlpha = 0.87;
constexpr double kBandTintAlpha = 0.5;
// Wrapping forgives rounding noise in measured widths.
constexpr double kWrapTolerance = 1e-9;

std::optional<QColor> colorOf(std::optional<qint64> value) {
  if (!value) return std::nullopt;
  // The low 32 bits are read as 0xAARRGGBB: 0xFF336699 gives an opaque 51, 102, 153.
  return QColor::fromRgba(QRgb(quint32(*value)));
}

std::optional<QColor> colorOf(const std::shared_ptr<Tag>& tag) {
  return tag ? colorOf(tag->colorValue) : std::nullopt;
}

// The stripe's colours: each live, coloured path tag in the order given
// (repeats kept), then the project colour above the goal.
std::vector<QColor> pathColors(AppState& state, const QStringList& pathIds,
                               const std::optional<QString>& goalId) {
  std::vector<QColor> colors;
  for (const QString& id : pathIds)
    if (auto c = colorOf(state.tagById(id))) colors.push_back(*c);
  if (goalId) {
    if (const auto goal = state.goalById(*goalId))
      if (auto c = colorOf(state.projectColorForCanvas(goal->canvasId))) colors.push_back(*c);
  }
  return colors;
}

// Undoes the sRGB transfer curve, which is linear near black and a power curve above; a channel of
// 0.5 becomes about 0.214.
double linearised(double channel) {
  return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha plays no part.
double relativeLuminance(const QColor& c) {
  return 0.2126 * linearised(c.redF()) + 0.7152 * linearised(c.greenF()) +
         0.0722 * linearised(c.blueF());
}

QColor roleAt(Argb role, double alpha) {
  QColor c = toQColor(role);
  c.setAlphaF(float(alpha));
  return c;
}

// One line of chip text: its font, the height of its line box and where
// the text's top sits in that box (the extra leading shared out in
// proportion to ascent and descent).
struct ChipText {
  QFont font;
  double lineHeight = 0;
  double top = 0;
};

ChipText chipText(const Theme& theme, double fontSize) {
  ChipText t;
  t.font = theme.font(TextStyle{fontSize, fontSize * kLineHeight, 400, 0});
  const QFontMetricsF fm(t.font);
  t.lineHeight = theme.textScaler.scale(fontSize) * kLineHeight;
  const double ascent = fm.ascent();
  const double extent = ascent + fm.descent();
  // The top may be negative. At size 10 and scale 1 the line box is 11; an ascent of 9 and a
  // descent of 3 give 11 * 9 / 12 - 9 = -0.75, so the text starts just above its box and overhangs
  // it equally in proportion below.
  t.top = extent > 0 ? t.lineHeight * ascent / extent - ascent : 0;
  return t;
}

QStaticText staticLine(const QString& text, const QFont& font) {
  QStaticText line(text);
  // Plain text keeps markup characters in a name literal. The line is prepared for this font, so
  // the painter should be given the same one or Qt has to lay the text out again.
  line.setTextFormat(Qt::PlainText);
  line.prepare(QTransform(), font);
  return line;
}

void fillChip(QPainter& p, const QRectF& box, const QColor& fill) {
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawRoundedRect(box, tokens::kRadiusXs, tokens::kRadiusXs);
}

}  // namespace

QColor composite(QColor color, double alpha, const QColor& base) {
  if (base.alpha() == 255) return toQColor(blendOver(color.rgba(), alpha, base.rgba()));
  const double a = alpha;
  const double b = base.alphaF();
  // Source-over blending for a base that is itself translucent, where `alpha` stands in for the
  // colour's own. With 0.5 over a base of 0.5 the result has alpha 0.75, of which the colour gives
  // two thirds and the base one third. A zero result is returned early, since mix divides by it.
  const double out = a + b * (1 - a);
  if (out <= 0) return QColor(0, 0, 0, 0);
  const auto mix = [&](double f, double g) { return (f * a + g * b * (1 - a)) / out; };
  return QColor::fromRgbF(float(mix(color.redF(), base.redF())),
                          float(mix(color.greenF(), base.greenF())),
                          float(mix(color.blueF(), base.blueF())), float(out));
}

QPainterPath roundedRect(const QRectF& r, CornerRadii c) {
  c.topLeft = std::max(0.0, c.topLeft);
  c.topRight = std::max(0.0, c.topRight);
  c.bottomRight = std::max(0.0, c.bottomRight);
  c.bottomLeft = std::max(0.0, c.bottomLeft);
  // One factor shrinks all four radii, so the corners keep their proportions when two of them
  // would overlap along a side. A box 4 wide and 20 high with radii of 4 gets the factor 4 / 8, so
  // each radius becomes 2.
  double scale = 1;
  const auto fit = [&scale](double side, double a, double b) {
    if (a + b > side) scale = std::min(scale, side / (a + b));
  };
  fit(r.width(), c.topLeft, c.topRight);
  fit(r.width(), c.bottomLeft, c.bottomRight);
  fit(r.height(), c.topLeft, c.bottomLeft);
  fit(r.height(), c.topRight, c.bottomRight);
  const double tl = c.topLeft * scale, tr = c.topRight * scale;
  const double br = c.bottomRight * scale, bl = c.bottomLeft * scale;
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // Qt counts angles anticlockwise from three o'clock, so starting at 90 and sweeping -90 follows
  // the corner clockwise from the top edge to the right one. A corner with no radius skips its arc
  // and stays square.
  if (tr > 0) path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  if (br > 0) path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  if (bl > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  if (tl > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

namespace {

// Band edges fall on whole pixels, so neighbouring bands neither overlap
// nor leave a seam.
double bandEdge(std::size_t i, std::size_t n, double height) {
  // Each edge is rounded from the full height, so errors do not add up: three bands over 10 pixels
  // have edges at 0, 3, 7 and 10, and heights of 3, 4 and 3.
  return std::round(double(i) * height / double(n));
}

}  // namespace

// --- Colours

std::optional<QColor> firstPathColor(AppState& state, const QStringList& pathIds,
                                     const std::optional<QString>& goalId) {
  const std::vector<QColor> colors = pathColors(state, pathIds, goalId);
  if (colors.empty()) return std::nullopt;
  return colors.front();
}

bool hasVisiblePath(AppState& state, const QStringList& pathIds,
                    const std::optional<QString>& goalId) {
  return !pathColors(state, pathIds, goalId).empty();
}

std::optional<QColor> modeColor(AppState& state, const std::optional<QString>& modeId) {
  return colorOf(state.tagById(modeId));
}

std::optional<QColor> modeTint(AppState& state, const Theme& theme,
                               const std::optional<QString>& modeId,
                               const ModeTintOptions& options) {
  const auto color = modeColor(state, modeId);
  if (!color) return std::nullopt;
  return composite(*color, options.alpha, options.base.value_or(toQColor(theme.colors.surface)));
}

// The first colour found wins: the goal's path tags in order, then the tag goalPathTag gives, then
// the colour of its canvas's project.
std::optional<QColor> goalColor(AppState& state, const Goal& goal) {
  for (const QString& id : goal.pathIds)
    if (auto c = colorOf(state.tagById(id))) return c;
  if (auto c = colorOf(state.goalPathTag(goal))) return c;
  return colorOf(state.projectColorForCanvas(goal.canvasId));
}

BandColors chapterBandColors(AppState& state, const Theme& theme, const Chapter& chapter) {
  const ColorScheme& c = theme.colors;
  if (!chapter.modeId) return {toQColor(c.primaryContainer), toQColor(c.onPrimaryContainer)};
  const auto tint = modeTint(state, theme, chapter.modeId,
                             {.alpha = kBandTintAlpha, .base = toQColor(c.surfaceContainerHighest)});
  return {tint.value_or(toQColor(c.primaryContainer)), toQColor(c.onSurface)};
}

QColor readableOn(const QColor& background, const QColor& fallback) {
  // White has luminance 1 and gets the dark ink; a mid grey with channels of 0.5 comes to about
  // 0.21 and keeps the fallback.
  if (relativeLuminance(background) <= kReadableLuminance) return fallback;
  QColor ink(Qt::black);
  ink.setAlphaF(float(kReadableInkAlpha));
  return ink;
}

// The outline greys of the black-accent schemes.
QColor neutralOutline(const Theme& theme) {
  return toQColor(monochromeScheme(theme.colors.brightness).outline);
}

QColor neutralOutlineVariant(const Theme& theme) {
  return toQColor(monochromeScheme(theme.colors.brightness).outlineVariant);
}

QColor habitGreen(const Theme& theme) {
  return QColor(theme.colors.brightness == Brightness::Light ? 0x1f883d : 0x3fb950);
}

QColor habitAmber(const Theme& theme) {
  return QColor(theme.colors.brightness == Brightness::Light ? 0xbf8700 : 0xd9a521);
}

// --- Path stripe

PathStripe::PathStripe(std::vector<QColor> colors, double width,
                       std::optional<CornerRadii> radius)
    : colors_(std::move(colors)), width_(width), radius_(radius) {}

// Needs a radius, which it dereferences unchecked; paint calls it only when there is one. The
// bands are built at the origin and cached by height alone, so this relies on colours, width and
// radius staying as constructed. A call with another height rebuilds the vector behind the
// returned reference.
const std::vector<QPainterPath>& PathStripe::clippedBands(double height) const {
  if (height == bandsHeight_) return bands_;
  bands_.clear();
  const QPainterPath shape = roundedRect(QRectF(0, 0, width_, height), *radius_);
  const std::size_t n = colors_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double top = bandEdge(i, n, height);
    const double bottom = bandEdge(i + 1, n, height);
    QPainterPath band;
    band.addRect(QRectF(0, top, width_, bottom - top));
    bands_.push_back(shape.intersected(band));
  }
  bandsHeight_ = height;
  return bands_;
}

void PathStripe::paint(QPainter& p, QPointF topLeft, double height) const {
  if (isEmpty() || height <= 0 || width_ <= 0) return;
  const std::size_t n = colors_.size();
  // Without a radius plain rectangles are enough, and the band cache is not touched.
  if (!radius_) {
    for (std::size_t i = 0; i < n; ++i) {
      const double top = bandEdge(i, n, height);
      const double bottom = bandEdge(i + 1, n, height);
      p.fillRect(QRectF(topLeft.x(), topLeft.y() + top, width_, bottom - top), colors_[i]);
    }
    return;
  }
  const std::vector<QPainterPath>& bands = clippedBands(height);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The cached bands start at the origin, so the painter moves instead and the same paths serve
  // any position.
  p.translate(topLeft);
  for (std::size_t i = 0; i < n; ++i) p.fillPath(bands[i], colors_[i]);
  p.restore();
}

PathStripe pathStripe(AppState& state, const QStringList& pathIds,
                      const PathStripeOptions& options) {
  return PathStripe(pathColors(state, pathIds, options.goalId), options.width, options.radius);
}

// --- Label chips

LabelChips::LabelChips(const Theme& theme, const QStringList& texts, double fontSize,
                       double maxWidth) {
  if (texts.isEmpty()) return;
  const ChipText t = chipText(theme, fontSize);
  font_ = t.font;
  textTop_ = kChipPadY + t.top;
  ink_ = toQColor(theme.colors.onSurfaceVariant);
  fill_ = roleAt(theme.colors.surfaceContainerHighest, kChipFillAlpha);
  const QFontMetricsF fm(font_);
  const double height = t.lineHeight + 2 * kChipPadY;
  // A chip wider than the whole width is cut to it.
  const double maxText = std::max(0.0, maxWidth - 2 * kChipPadX);
  double x = 0;
  double y = 0;
  double widest = 0;
  for (const QString& text : texts) {
    double textWidth = fm.horizontalAdvance(text);
    QString shown = text;
    if (textWidth > maxText) {
      shown = fm.elidedText(text, Qt::ElideRight, maxText);
      // Measured again, because the elided text is usually narrower than the limit and the chip
      // should fit what is drawn.
      textWidth = fm.horizontalAdvance(shown);
    }
    const double width = textWidth + 2 * kChipPadX;
    // The test on x keeps the first chip of a row from wrapping, so no row is left empty. With a
    // width of 100, a chip of 60 followed by one of 50 starts a new row.
    if (x > 0 && x + width > maxWidth + kWrapTolerance) {
      x = 0;
      y += height + tokens::kSpace2xs;
    }
    // The chip keeps the full text beside the possibly shortened line that is drawn.
    chips_.push_back({text, QRectF(x, y, width, height), staticLine(shown, font_)});
    widest = std::max(widest, x + width);
    x += width + tokens::kSpaceXs;
  }
  size_ = QSizeF(widest, y + height);
}

void LabelChips::paint(QPainter& p, QPointF topLeft) const {
  if (isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(topLeft);
  for (const Chip& chip : chips_) fillChip(p, chip.box, fill_);
  // The font and pen are set after all the boxes, because fillChip leaves the painter with no pen.
  p.setFont(font_);
  p.setPen(ink_);
  for (const Chip& chip : chips_)
    p.drawStaticText(QPointF(chip.box.left() + kChipPadX, chip.box.top() + textTop_), chip.line);
  p.restore();
}

LabelChips labelChips(AppState& state, const Theme& theme, const QStringList& labelIds,
                      const LabelChipsOptions& options) {
  if (labelIds.isEmpty()) return {};
  QStringList order;
  QHash<QString, int> counts;
  for (const QString& id : labelIds)
    if (counts[id]++ == 0) order.append(id);
  QStringList texts;
  for (const QString& id : order) {
    const auto tag = state.tagById(id);
    if (!tag) continue;
    const int n = counts.value(id);
    texts.append(n > 1 ? tag->name + QStringLiteral(" \u00d7") + QString::number(n) : tag->name);
  }
  return LabelChips(theme, texts, options.fontSize, options.maxWidth);
}

// --- Goal chip

GoalChip::GoalChip(const Theme& theme, const QString& name, std::optional<QColor> color)
    : color_(color) {
  const ChipText t = chipText(theme, kGoalNameSize);
  font_ = t.font;
  ink_ = toQColor(theme.colors.onSurfaceVariant);
  fill_ = roleAt(theme.colors.surfaceContainerHighest, kChipFillAlpha);
  dotOutline_ = toQColor(theme.colors.outlineVariant);
  const QFontMetricsF fm(font_);
  text_ = fm.elidedText(name, Qt::ElideRight, kGoalNameMax);
  line_ = staticLine(text_, font_);
  // The taller of dot and text sets the height, and the other is centred in it. At scale 1 the
  // line is 11 against a dot of 8, so the chip is 13 high with its padding.
  const double content = std::max(kGoalDot, t.lineHeight);
  textTop_ = kChipPadY + (content - t.lineHeight) / 2 + t.top;
  // The cap keeps the reserved text width within the limit even if the elided text measures
  // slightly more.
  const double textWidth = std::min(kGoalNameMax, fm.horizontalAdvance(text_));
  size_ = QSizeF(2 * kChipPadX + kGoalDot + tokens::kSpaceXs + textWidth, content + 2 * kChipPadY);
}

void GoalChip::paint(QPainter& p, QPointF topLeft) const {
  if (isEmpty()) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(topLeft);
  fillChip(p, QRectF(QPointF(0, 0), size_), fill_);
  const QRectF dot(kChipPadX, (size_.height() - kGoalDot) / 2, kGoalDot, kGoalDot);
  if (color_) {
    // The pen is still off from fillChip, so the coloured dot has no outline; the hollow one below
    // must set its own.
    p.setBrush(*color_);
    p.drawEllipse(dot);
  } else {
    // The border lies inside the dot's 8 pixels.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dotOutline_, 1));
    p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  p.setFont(font_);
  p.setPen(ink_);
  p.drawStaticText(QPointF(kChipPadX + kGoalDot + tokens::kSpaceXs, textTop_), line_);
  p.restore();
}

GoalChip goalChip(AppState& state, const Theme& theme, const std::optional<QString>& goalId) {
  // No goal id, or one that does not resolve, gives an empty chip, which paint skips.
  if (!goalId) return {};
  const auto goal = state.goalById(*goalId);
  if (!goal) return {};
  return GoalChip(theme, goal->name, goalColor(state, *goal));
}

}  // namespace lumenfold
