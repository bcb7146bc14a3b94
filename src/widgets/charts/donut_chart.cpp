/*
 * Draws a donut of time slices and a wrapping legend, and turns mouse positions on either one back
 * into a slice. DonutChart keeps the slices, their total and the highlighted index, and copies all
 * three into a DonutPainter whenever one of them changes; comparing the new painter with the old
 * decides whether to repaint. Painting and hit testing walk the slices in the same order with the
 * same angles, so both loops must change together. DonutLegend has no painter: its layout, drawing
 * and hit testing all go through entries(), which keeps them in step.
 */
#include "widgets/charts/donut_chart.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>
#include <numbers>

#include "util/format.h"
#include "widgets/charts/chart_theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The ring covers the outer 38 % of the radius.
constexpr double kRingWidth = 0.38;
// With 0.38 for the ring this leaves 0.62, so a chart of size 100 has its ring between 31 and 50
// from the centre; sliceAt uses the same bounds.
constexpr double kInnerRadius = 1 - kRingWidth;
constexpr double kActiveWidth = 1.18;
constexpr double kDimmed = 0.5;

constexpr double kLegendSwatch = 8;
constexpr double kLegendSwatchRadius = 2;
constexpr double kLegendInsetY = 1;
constexpr double kLegendMaxLabel = 110;

int totalOf(const std::vector<DonutSlice>& slices) {
  int total = 0;
  for (const DonutSlice& s : slices) total += s.minutes;
  return total;
}

QString durationText(int minutes) { return fmtDurationShort(std::chrono::minutes(minutes)); }

}  // namespace

// --- DonutPainter

void DonutPainter::paint(QPainter& p, QSizeF size) const {
  // Without a total there is no ring, and the division by total_ below would be by zero.
  if (total_ <= 0) return;
  const double r = size.width() / 2;
  const double stroke = kRingWidth * r;
  // A pen straddles its path, so the path runs through the middle of the ring. For size 100, r is
  // 50, the stroke 19 and the radius 40.5, which covers 31 to 50.
  const double radius = r - stroke / 2;
  const QRectF circle(size.width() / 2 - radius, size.height() / 2 - radius, 2 * radius,
                      2 * radius);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  // Ends rounded to Qt's sixteenths of a degree once, so neighbours meet.
  const auto arc = [&](double start, double sweep, const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    // Qt counts angles from three o'clock, anticlockwise, while the slices run clockwise from the
    // top. A slice from 0 sweeping 90 gives from 1440 and to 0, so the span of -1440 draws
    // clockwise.
    const int from = qRound((90 - start) * 16);
    const int to = qRound((90 - start - sweep) * 16);
    p.drawArc(circle, from, to - from);
  };
  double start = 0;
  std::optional<std::pair<double, double>> activeArc;
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const DonutSlice& slice = slices_[i];
    if (slice.minutes <= 0) continue;
    // The slice's share of the full turn: 30 minutes out of 120 sweep 90 degrees.
    const double sweep = double(slice.minutes) / total_ * 360;
    QColor color = toQColor(slice.color);
    const bool isActive = active_ && std::size_t(*active_) == i;
    if (active_ && !isActive) color.setAlphaF(kDimmed);
    arc(start, sweep, color, stroke);
    // Set just for an index met in this loop, so the slices_ lookup below stays in range even when
    // active_ points past the end of a shorter new list.
    if (isActive) activeArc = {start, sweep};
    start += sweep;
  }
  // Over the ring, wider on both edges.
  if (activeArc && activeArc->second > 0)
    arc(activeArc->first, activeArc->second, toQColor(slices_[std::size_t(*active_)].color),
        stroke * kActiveWidth);
}

// The size is not compared, since the painter does not hold it; setChartSize asks for its own
// repaint.
bool DonutPainter::shouldRepaint(const DonutPainter& old) const {
  return total_ != old.total_ || active_ != old.active_ || !sameSlices(slices_, old.slices_);
}

bool DonutPainter::sameSlices(const std::vector<DonutSlice>& a,
                              const std::vector<DonutSlice>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].minutes != b[i].minutes || a[i].color != b[i].color) return false;
  return true;
}

// --- DonutChart

DonutChart::DonutChart(std::vector<DonutSlice> slices, double size, OnTap onTap, QWidget* parent)
    : QWidget(parent), size_(size), onTap_(std::move(onTap)) {
  // Without tracking, Qt sends move events only while a button is held, and hovering would
  // highlight nothing.
  setMouseTracking(true);
  fitSize();
  slices_ = std::move(slices);
  total_ = totalOf(slices_);
  painter_ = DonutPainter(slices_, total_, active_);
}

// The total has to be recomputed before refreshPainter, which copies it along with the slices.
// active_ is left as it is.
void DonutChart::setSlices(std::vector<DonutSlice> slices) {
  slices_ = std::move(slices);
  total_ = totalOf(slices_);
  refreshPainter();
}

void DonutChart::setChartSize(double size) {
  if (size == size_) return;
  size_ = size;
  fitSize();
  update();
}

// The highlight's stroke reaches past the ring's outer edge.
double DonutChart::margin() const {
  // For size 100 the stroke is 19 and its extra 18 % is 3.42, half of it on each edge: 1.71 rounds
  // up to 2, plus 1 gives 3, and the widget becomes 106 wide.
  return std::ceil(size_ / 2 * kRingWidth * (kActiveWidth - 1) / 2) + 1;
}

void DonutChart::fitSize() {
  const int side = qRound(size_ + 2 * margin());
  setFixedSize(side, side);
}

// The new painter is compared with the old one before it takes its place; after the move there
// would be nothing left to compare.
void DonutChart::refreshPainter() {
  DonutPainter next(slices_, total_, active_);
  if (next.shouldRepaint(painter_)) update();
  painter_ = std::move(next);
}

// Takes widget coordinates, margin included. With size 100 the centre is at (53, 53), so (93, 53)
// lies 40 out, inside the ring, at 90 degrees. For slices of 30 and 90 minutes the first ends at
// 90, and as a slice excludes its end the second one is hit.
std::optional<int> DonutChart::sliceAt(QPointF position) const {
  if (total_ <= 0) return std::nullopt;
  const QPointF v = position - ringCentre();
  const double d = std::hypot(v.x(), v.y());
  if (d < kInnerRadius * size_ / 2 || d > size_ / 2) return std::nullopt;
  // Screen y grows downwards, so the angle grows clockwise from the top.
  double angle = std::atan2(v.y(), v.x()) * 180 / std::numbers::pi + 90;
  angle = std::fmod(angle, 360.0);
  // The upper left quarter comes out negative: an offset of (-30, -30) gives -135 + 90 = -45,
  // which becomes 315.
  if (angle < 0) angle += 360;
  double start = 0;
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    if (slices_[i].minutes <= 0) continue;
    const double sweep = double(slices_[i].minutes) / total_ * 360;
    if (start <= angle && angle < start + sweep) return int(i);
    start += sweep;
  }
  // Rounding in the summed sweeps can leave an angle just short of 360 past the last slice; it
  // then counts as no hit.
  return std::nullopt;
}

// Mouse moves within one slice end at the first check, so they neither touch the cursor nor build
// a painter.
void DonutChart::setActive(std::optional<int> index) {
  if (index == active_) return;
  active_ = index;
  showHand(this, active_.has_value());
  refreshPainter();
}

bool DonutChart::event(QEvent* event) {
  if (event->type() == QEvent::Polish) followTheme(this, themes_);
  return QWidget::event(event);
}

QString DonutChart::centreText() const {
  return total_ <= 0 ? QStringLiteral("No data") : durationText(total_);
}

void DonutChart::paintEvent(QPaintEvent*) {
  const Theme& t = chartTheme(this);
  QPainter p(this);
  // The ring's box starts at the margin, which leaves the highlight's wider stroke room to spill
  // over without being clipped.
  p.translate(margin(), margin());
  const QRectF box(0, 0, size_, size_);
  if (total_ <= 0) {
    p.setFont(t.font(t.text.bodySmall));
    p.setPen(t.color(t.colors.onSurfaceVariant));
  } else {
    painter_.paint(p, box.size());
    p.setFont(t.font(t.text.titleMedium));
    p.setPen(t.color(t.colors.onSurface));
  }
  p.drawText(box, Qt::AlignCenter, centreText());
}

void DonutChart::mouseMoveEvent(QMouseEvent* event) {
  setActive(sliceAt(event->position()));
}

// QWidget ignores a press by default and it would go on to the parent; accepting it makes Qt send
// the matching release here.
void DonutChart::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DonutChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<int> hit = sliceAt(event->position());
  if (!hit) return;
  // Highlights the slice even when no move came before the click.
  setActive(hit);
  // The tap may rebuild the chart with new slices.
  const DonutSlice slice = slices_[std::size_t(*hit)];
  if (onTap_) onTap_(slice);
}

void DonutChart::leaveEvent(QEvent*) { setActive(std::nullopt); }

// --- DonutLegend

DonutLegend::DonutLegend(std::vector<DonutSlice> slices, DonutChart::OnTap onTap, QWidget* parent)
    : QWidget(parent), slices_(std::move(slices)), onTap_(std::move(onTap)) {
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Entries wrap, so the height depends on the width; this flag makes layouts ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// hovered_ is a position among the old entries and may mean another one now, so it is dropped. The
// rows may wrap differently, hence updateGeometry as well as a repaint.
void DonutLegend::setSlices(std::vector<DonutSlice> slices) {
  slices_ = std::move(slices);
  hovered_.reset();
  updateGeometry();
  update();
}

// Places entries left to right and starts a new row when the next would pass `width`. With a width
// of 190 and two entries 100 wide, the second goes back to x 0, one line height plus a gap further
// down.
std::vector<DonutLegend::Entry> DonutLegend::entries(double width) const {
  const Theme& t = chartTheme(this);
  const QFontMetricsF metrics(t.font(t.text.labelSmall));
  const double lineHeight = std::max(kLegendSwatch, metrics.height()) + 2 * kLegendInsetY;
  std::vector<Entry> out;
  double x = 0;
  double y = 0;
  for (std::size_t i = 0; i < slices_.size(); ++i) {
    const DonutSlice& slice = slices_[i];
    // Skipped slices make entry and slice positions differ: minutes of 30, 0 and 20 give two
    // entries, for slices 0 and 2. Entry::slice keeps the way back.
    if (slice.minutes < 1) continue;
    const QString label = metrics.elidedText(slice.label, Qt::ElideRight, kLegendMaxLabel);
    const QString time = durationText(slice.minutes);
    const double w = 2 * tokens::kSpace2xs + kLegendSwatch + tokens::kSpaceXs +
                     metrics.horizontalAdvance(label) + tokens::kSpaceXs +
                     metrics.horizontalAdvance(time);
    // The x > 0 test keeps an entry wider than the whole width on the row it starts, instead of
    // leaving an empty row above it.
    if (x > 0 && x + w > width) {
      x = 0;
      y += lineHeight + tokens::kSpace2xs;
    }
    out.push_back({int(i), QRectF(x, y, w, lineHeight), label, time});
    x += w + tokens::kSpaceMd;
  }
  return out;
}

int DonutLegend::heightForWidth(int width) const {
  const std::vector<Entry> placed = entries(width);
  // Rows only go down and share one height, so the last entry has the lowest bottom edge.
  return placed.empty() ? 0 : int(std::ceil(placed.back().box.bottom()));
}

QSize DonutLegend::sizeHint() const {
  const int w = width() > 0 ? width() : 190;
  return {w, heightForWidth(w)};
}

// Returns a position in entries(), not in slices_. The gaps between entries hit nothing.
std::optional<int> DonutLegend::entryAt(QPointF position) const {
  const std::vector<Entry> placed = entries(width());
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (placed[i].box.contains(position)) return int(i);
  return std::nullopt;
}

void DonutLegend::setHovered(std::optional<int> entry) {
  if (entry == hovered_) return;
  hovered_ = entry;
  showHand(this, hovered_.has_value());
  update();
}

bool DonutLegend::event(QEvent* event) {
  if (event->type() == QEvent::Polish) followTheme(this, themes_);
  return QWidget::event(event);
}

void DonutLegend::paintEvent(QPaintEvent*) {
  const Theme& t = chartTheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(t.font(t.text.labelSmall));
  const QFontMetricsF metrics(p.font());
  // Laid out with the same width as in entryAt, so the boxes drawn are the boxes that react.
  const std::vector<Entry> placed = entries(width());
  for (std::size_t i = 0; i < placed.size(); ++i) {
    const Entry& e = placed[i];
    if (hovered_ && std::size_t(*hovered_) == i) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(t.color(t.colors.onSurface), kHoverLayer));
      p.drawRoundedRect(e.box, tokens::kRadiusXs, tokens::kRadiusXs);
    }
    double x = e.box.left() + tokens::kSpace2xs;
    const double mid = e.box.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(slices_[std::size_t(e.slice)].color));
    p.drawRoundedRect(QRectF(x, mid - kLegendSwatch / 2, kLegendSwatch, kLegendSwatch),
                      kLegendSwatchRadius, kLegendSwatchRadius);
    x += kLegendSwatch + tokens::kSpaceXs;
    const double labelWidth = metrics.horizontalAdvance(e.label);
    const QRectF line(x, e.box.top(), labelWidth, e.box.height());
    p.setPen(t.color(t.colors.onSurface));
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, e.label);
    x += labelWidth + tokens::kSpaceXs;
    p.setPen(t.color(t.colors.onSurfaceVariant));
    p.drawText(QRectF(x, e.box.top(), metrics.horizontalAdvance(e.time), e.box.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, e.time);
  }
}

void DonutLegend::mouseMoveEvent(QMouseEvent* event) { setHovered(entryAt(event->position())); }

void DonutLegend::mousePressEvent(QMouseEvent* event) { event->accept(); }

void DonutLegend::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<int> at = entryAt(event->position());
  if (!at) return;
  // Goes from entry to slice through a fresh layout, and copies the slice because the callback may
  // call setSlices.
  const DonutSlice slice = slices_[std::size_t(entries(width())[std::size_t(*at)].slice)];
  if (onTap_) onTap_(slice);
}

void DonutLegend::leaveEvent(QEvent*) { setHovered(std::nullopt); }

}  // namespace lumenfold
