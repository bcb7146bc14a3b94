/*
 * Draws small round badges that tell which calendar provider an entry came from, and handles
 * clicks on them. The badge's static-style paint routine gets all it draws from its arguments and
 * picks a glyph by provider string; paintEvent feeds it the widget's state. Mouse events share one
 * pressed flag with a timer: a press starts both, and whichever comes first, the release or the
 * timeout, clears the flag, so a single press can't lead to both the message and the long-press
 * callback.
 */
#include "widgets/kit/provider_badge.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"

namespace lumenfold {
namespace {

// Brand colours, the same in every theme.
constexpr QRgb kGoogleBlue = 0xFF4285F4;
constexpr QRgb kGoogleGreen = 0xFF34A853;
constexpr QRgb kGoogleYellow = 0xFFFBBC05;
constexpr QRgb kGoogleRed = 0xFFEA4335;
constexpr QRgb kOutlookBlue = 0xFF0F6CBD;

// A share of the badge's width, taken off each side: a 20-unit badge loses 3.2 per side and leaves
// 13.6 for the glyph.
constexpr double kGoogleInset = 0.16;
// A share of the glyph's own side, not of the badge.
constexpr double kGoogleStroke = 0.21;
constexpr double kLetterSize = 0.66;
constexpr double kFeedSize = 0.62;
constexpr double kSurfaceOpacity = 0.95;
// In painter units, unlike the shares above, so the border doesn't grow with the badge.
constexpr double kBorderWidth = 0.5;

// The heavy "O" of both Outlook glyphs, centred in `box` (as wide as the
// badge) with its line height equal to its size.
void paintOutlookLetter(QPainter& p, const QRectF& box, const QColor& color,
                        const std::optional<QString>& family) {
  QFont font = family ? QFont(*family) : QFont();
  // QFont takes only pixel sizes above zero, hence the floor of 1. A 20-unit box gives 13.2,
  // rounded to 13.
  font.setPixelSize(std::max(1, int(std::lround(kLetterSize * box.width()))));
  font.setWeight(QFont::ExtraBold);
  // The glyph's own outline, so the letter sits in the middle however the
  // font places its ascent.
  QPainterPath letter;
  // Laid out at the origin; only the outline's bounding box matters, as the translation below
  // moves its centre onto the box's centre.
  letter.addText(0, 0, font, QStringLiteral("O"));
  const QRectF ink = letter.boundingRect();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(box.center() - ink.center());
  p.fillPath(letter, color);
  p.restore();
}

// Any string other than the two known ones counts as a feed, the same fallback as in
// ProviderBadge::paint.
QString providerName(const QString& provider) {
  if (provider == QLatin1String("google")) return QStringLiteral("Google Calendar");
  if (provider == QLatin1String("outlook")) return QStringLiteral("Outlook");
  return QStringLiteral("a calendar feed");
}

}  // namespace

void GoogleGlyphPainter::paint(QPainter& p, const QRectF& canvas) {
  const double s = std::min(canvas.width(), canvas.height());
  const double w = kGoogleStroke * s;
  const QRectF square(canvas.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
  // A pen straddles its path, so the radius gives up half the stroke. With s = 100 the stroke is
  // 21 and r is 39.5, which puts the outer edge at 39.5 + 10.5 = 50, right on the square.
  const double r = (s - w) / 2;
  const QRectF circle(square.center() - QPointF(r, r), QSizeF(2 * r, 2 * r));
  struct Arc {
    QRgb color;
    int start;
    int sweep;
  };
  // Clockwise on screen from the positive x axis; 315° to 360° stay open.
  static constexpr Arc kArcs[] = {{kGoogleBlue, 0, 55},
                                  {kGoogleGreen, 55, 70},
                                  {kGoogleYellow, 125, 70},
                                  {kGoogleRed, 195, 120}};
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // The green arc, for one, starts at -55 * 16 = -880 and spans -70 * 16 = -1120; the minus signs
  // turn it clockwise.
  for (const Arc& arc : kArcs) {
    QPen pen{QColor::fromRgba(arc.color), w};
    // Flat ends stop exactly at the angle. Square or round ones would run into the next colour and
    // narrow the gap.
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Qt counts angles counter-clockwise in sixteenths of a degree.
    p.drawArc(circle, -arc.start * 16, -arc.sweep * 16);
  }
  // The bar of the letter, from the centre to the circle's outer right edge. It is centred on the
  // line where the blue arc begins, so the two join.
  p.fillRect(QRectF(square.center().x(), square.center().y() - w / 2, s / 2, w),
             QColor::fromRgba(kGoogleBlue));
  p.restore();
}

OutlookGlyph::OutlookGlyph(double size, QWidget* parent) : QWidget(parent), size_(size) {
  // Widgets have whole sizes, so 17.5 gets an 18-unit widget, while painting still uses the exact
  // 17.5 from the top left corner.
  const int side = int(std::ceil(size));
  setFixedSize(side, side);
}

void OutlookGlyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, size_, size_);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(kOutlookBlue));
  p.drawEllipse(box);
  paintOutlookLetter(p, box, Qt::white, ThemeScope::of(this).fontFamily);
}

ProviderBadge::ProviderBadge(QString provider, double size, std::optional<QString> tapMessage,
                             std::function<void()> onLongPress, std::optional<QString> tooltip,
                             bool dimmed, QWidget* parent)
    : QWidget(parent),
      provider_(std::move(provider)),
      size_(size),
      tapMessage_(std::move(tapMessage)),
      onLongPress_(std::move(onLongPress)),
      dimmed_(dimmed) {
  const int side = int(std::ceil(size));
  setFixedSize(side, side);
  // Reads the member, because the `provider` parameter has already been moved from.
  setToolTip(tooltip.value_or(standardTooltip(provider_)));
  // A named child, so that tests can find and fire it.
  longPress_.setParent(this);
  longPress_.setObjectName(QStringLiteral("longPress"));
  longPress_.setSingleShot(true);
  longPress_.setInterval(kLongPress);
  // Clearing the flag first makes the release that follows return early. The callback needs no
  // null test, since the timer is started only when there is one.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    pressed_ = false;
    update();
    onLongPress_();
  });
}

QString ProviderBadge::standardTooltip(const QString& provider) {
  return QStringLiteral("Synced from ") + providerName(provider) +
         QStringLiteral(" — always locked");
}

QSize ProviderBadge::sizeHint() const { return size(); }

void ProviderBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Pressed wins over hovered when both hold; a badge that isn't interactive gets 0 and so no
  // tint.
  const double layer =
      interactive() && (pressed_ || hovered_) ? (pressed_ ? kPressedLayer : kHoverLayer) : 0;
  paint(p, QRectF(0, 0, size_, size_), provider_, ThemeScope::of(this), dimmed_, layer);
}

void ProviderBadge::paint(QPainter& p, const QRectF& box, const QString& provider,
                          const Theme& theme, bool dimmed, double layer) {
  const double size = box.width();
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Multiplied in, so a painter that is already translucent stays so; restore() at the end undoes
  // it.
  if (dimmed) p.setOpacity(p.opacity() * kDimmedOpacity);
  QColor surface = theme.color(theme.colors.surface);
  surface.setAlphaF(kSurfaceOpacity);
  p.setBrush(surface);
  p.setPen(QPen(theme.color(theme.colors.outlineVariant), kBorderWidth));
  // Pulls the outline in by half its pen, 0.25, so that the border's outer edge touches the box
  // without being clipped.
  const double half = kBorderWidth / 2;
  p.drawEllipse(box.adjusted(half, half, -half, -half));
  // Laid over the surface and its border but under the glyph, which keeps its full colour.
  if (layer > 0) {
    QColor ink = theme.color(theme.colors.onSurface);
    ink.setAlphaF(layer);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(box);
  }
  if (provider == QLatin1String("google")) {
    const double inset = kGoogleInset * size;
    GoogleGlyphPainter::paint(p, box.adjusted(inset, inset, -inset, -inset));
  } else if (provider == QLatin1String("outlook")) {
    paintOutlookLetter(p, box, QColor::fromRgba(kOutlookBlue), theme.fontFamily);
  } else {
    // Drawn from the sharper pixmap into the exact square, so it stays
    // centred at sizes that fall between pixels.
    const double side = kFeedSize * size;
    // A 20-unit badge wants 12.4 units, so the icon is made at 13 and requested at twice that
    // density, then scaled down into the 12.4 square.
    const int pixels = int(std::ceil(side));
    const QIcon feed =
        glyphIcon(Glyph::rssFeed, theme.color(theme.colors.onSurfaceVariant), pixels);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap glyph = feed.pixmap(QSize(pixels, pixels), 2.0);
    p.drawPixmap(QRectF(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), glyph,
                 QRectF(glyph.rect()));
  }
  p.restore();
}

void ProviderBadge::mousePressEvent(QMouseEvent* event) {
  // Without anything to do the click belongs to the view under the badge.
  if (!interactive() || event->button() != Qt::LeftButton) {
    QWidget::mousePressEvent(event);
    return;
  }
  pressed_ = true;
  // The press is recorded even without a callback, because the release needs the flag to show the
  // tap message.
  if (onLongPress_) longPress_.start();
  update();
}

void ProviderBadge::mouseReleaseEvent(QMouseEvent* event) {
  if (!interactive() || event->button() != Qt::LeftButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  // A long press that already fired leaves nothing to release.
  if (!pressed_) return;
  pressed_ = false;
  // Without this the timer would go on and fire the long press after a short click.
  longPress_.stop();
  update();
  // Letting go outside the badge cancels the tap, though the pressed look is already gone by now.
  if (!rect().contains(event->position().toPoint()) || !tapMessage_) return;
  if (auto* messenger = SnackBarMessenger::maybeOf(this)) messenger->showSnackBar(*tapMessage_);
}

void ProviderBadge::enterEvent(QEnterEvent* event) {
  // Kept up to date even while the badge isn't interactive; only the repaint is skipped, as no
  // tint would show.
  hovered_ = true;
  if (interactive()) update();
  QWidget::enterEvent(event);
}

void ProviderBadge::leaveEvent(QEvent* event) {
  hovered_ = false;
  if (interactive()) update();
  QWidget::leaveEvent(event);
}

}  // namespace lumenfold
