/*
 * Draws a bar chart with a labelled value scale and reports the bar whose column was clicked.
 * BarChart owns the data and the mouse handling, while BarPainter is a snapshot of bars, scale and
 * theme values that makePainter() builds. The snapshot must be rebuilt whenever data or theme
 * change: setBars() does so and compares it with the old one to decide on a repaint, and a theme
 * change always repaints. Painting and hit testing share plotRect(), so clicks match what is
 * drawn.
 */
#include "widgets/charts/bar_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "widgets/charts/chart_theme.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kPlotLeft = 34;
constexpr double kPlotBottom = 22;
constexpr double kLabelGap = tokens::kSpaceXs;
constexpr double kBarShare = 0.6;
constexpr double kBarRadius = 3;
constexpr double kGridOpacity = 0.5;

}  // namespace

// Rounds the largest value up to a scale end that is easy to label: 0.4 gives 1, 3.2 gives 4, and
// 7 gives 8, as values above 5 go to the next even number. The result is at least 1, even without
// bars, so paint() can divide by it.
double scaleTop(const std::vector<Bar>& bars) {
  double m = 0;
  for (const Bar& bar : bars) m = std::max(m, bar.value);
  if (m <= 1) return 1;
  if (m <= 5) return std::ceil(m);
  return 2 * std::ceil(m / 2);
}

// --- BarPainter

QRectF BarPainter::plotRect(QSizeF size) {
  return QRectF(QPointF(kPlotLeft, tokens::kSpaceMd),
                QPointF(size.width() - tokens::kSpaceMd, size.height() - kPlotBottom));
}

std::vector<double> BarPainter::scaleFractions() const {
  // A count scale keeps every line on a whole number.
  const bool halves = !countMode || (top >= 2 && std::fmod(top, 2) == 0);
  if (halves) return {0, 0.5, 1};
  return {0, 1};
}

QString BarPainter::scaleLabel(double fraction) const {
  const double value = fraction * top;
  if (countMode) return QString::number(qRound64(value));
  const bool whole = value == std::floor(value);
  return (whole ? QString::number(qint64(value)) : QString::number(value, 'f', 1)) + u'h';
}

void BarPainter::paint(QPainter& p, QSizeF size) const {
  const QRectF plot = plotRect(size);
  if (plot.width() <= 0 || plot.height() <= 0) return;
  p.setFont(textStyle);
  const QFontMetricsF metrics(textStyle);
  QColor grid = gridColor;
  grid.setAlphaF(grid.alphaF() * kGridOpacity);
  for (double fraction : scaleFractions()) {
    const double y = plot.bottom() - fraction * plot.height();
    // Filled as a rectangle one pixel high around y, before antialiasing is switched on for the
    // bars.
    p.fillRect(QRectF(plot.left(), y - 0.5, plot.width(), 1), grid);
    p.setPen(textColor);
    const QString label = scaleLabel(fraction);
    const double w = metrics.horizontalAdvance(label);
    p.drawText(QRectF(plot.left() - kLabelGap - w, y - metrics.height() / 2, w, metrics.height()),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, label);
  }
  if (bars.empty()) return;
  p.setRenderHint(QPainter::Antialiasing);
  // Bars share the plot evenly: 5 bars over 500 px get slots of 100, each with a bar 60 wide and
  // 20 free on either side.
  const double slot = plot.width() / double(bars.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& bar = bars[i];
    const double left = plot.left() + slot * double(i);
    // Negative values clamp to 0 and draw no bar, though their label still appears.
    const double ratio = std::clamp(bar.value / top, 0.0, 1.0);
    const double height = ratio * plot.height();
    if (height > 0) {
      const QRectF box(left + slot * (1 - kBarShare) / 2, plot.bottom() - height, slot * kBarShare,
                       height);
      p.setPen(Qt::NoPen);
      p.setBrush(toQColor(bar.color));
      p.drawPath(roundedRect(box, {kBarRadius, kBarRadius, 0, 0}));
    }
    const double room = std::max(0.0, slot - 2);
    p.setPen(textColor);
    p.drawText(QRectF(left + 1, plot.bottom() + kLabelGap, room, metrics.height()),
               Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(bar.label, Qt::ElideRight, room));
  }
}

// Compares neither text colour, grid colour nor font; a theme change calls update() by itself.
bool BarPainter::shouldRepaint(const BarPainter& old) const {
  return top != old.top || countMode != old.countMode || barColor != old.barColor ||
         !sameBars(bars, old.bars);
}

bool BarPainter::sameBars(const std::vector<Bar>& a, const std::vector<Bar>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].value != b[i].value || a[i].label != b[i].label || a[i].color != b[i].color)
      return false;
  return true;
}

// --- BarChart

BarChart::BarChart(std::vector<Bar> bars, double height, bool countMode, OnTap onTap,
                   QWidget* parent)
    : QWidget(parent), bars_(std::move(bars)), countMode_(countMode), onTap_(std::move(onTap)) {
  setFixedHeight(qRound(height));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  painter_ = makePainter();
}

BarPainter BarChart::makePainter() const {
  const Theme& t = chartTheme(this);
  return {bars_,
          scaleTop(bars_),
          countMode_,
          t.color(t.colors.primary),
          t.color(t.colors.onSurfaceVariant),
          neutralOutlineVariant(t),
          t.font(t.text.bodySmall)};
}

void BarChart::setBars(std::vector<Bar> bars, bool countMode) {
  bars_ = std::move(bars);
  countMode_ = countMode;
  BarPainter next = makePainter();
  if (next.shouldRepaint(painter_)) update();
  painter_ = std::move(next);
}

bool BarChart::event(QEvent* event) {
  // The theme scope is looked up on polish, which Qt sends before the widget is first shown. The
  // test on themes_ keeps a later polish from connecting a second time.
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = ThemeScope::maybeOf(this);
    // Its colours and type come from the theme.
    painter_ = makePainter();
    if (themes_) {
      connect(themes_, &ThemeScope::changed, this, [this] {
        painter_ = makePainter();
        update();
      });
    }
  }
  return QWidget::event(event);
}

void BarChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (bars_.empty()) {
    p.setFont(painter_.textStyle);
    p.setPen(painter_.textColor);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("No labels"));
    return;
  }
  painter_.paint(p, size());
}

void BarChart::handleTap(QPointF position, QSizeF size) {
  const QRectF plot = BarPainter::plotRect(size);
  if (bars_.empty() || plot.width() <= 0) return;
  // Left and top edges belong to the plot, right and bottom ones do not.
  if (position.x() < plot.left() || position.x() >= plot.right() || position.y() < plot.top() ||
      position.y() >= plot.bottom())
    return;
  // The whole column counts, also above a short bar. With the plot's left at 34 and slots of 100,
  // x = 250 gives 2.16 and so index 2.
  const auto index =
      qint64(std::floor((position.x() - plot.left()) / (plot.width() / double(bars_.size()))));
  if (index < 0 || index >= qint64(bars_.size())) return;
  // A copy, so the bar stays valid if the callback calls setBars() and replaces bars_.
  const Bar bar = bars_[std::size_t(index)];
  if (onTap_) onTap_(bar);
}

// Accepting the press makes this widget receive the release, where the click is handled.
void BarChart::mousePressEvent(QMouseEvent* event) { event->accept(); }

void BarChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) handleTap(event->position(), size());
}

}  // namespace lumenfold
