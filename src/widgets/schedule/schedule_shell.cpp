// The scroll area's layers, the hour grid, the day headers and the weather.
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/controllers/weather_source.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/schedule/weather_icons.h"

namespace lumenfold {

namespace {

// Paints the scrolled grid and the day headers above it, and works out the header row's height and
// which day a point in it hits. The grid is laid down back to front: surface, hour grid, weather
// gutter, then the panned day lines and columns. Header painting, hit testing and the weather
// check each recompute the column widths and the overscan days on either side, which take the
// first column's width, so a change to that layout has to be made in all three. Weather is
// optional throughout: without a source the gutter and the header line disappear.
constexpr double kHeaderLabelH = 20;
constexpr double kHeaderWeatherH = 14;  // 1 px gap and a 13 px line

// Draws one line of text scaled down to fit the box, centred.
void drawFitted(QPainter& p, const QRectF& box, const QString& text, const QFont& font) {
  // The tighter of the two fits wins and text is never enlarged: 80 x 16 text in a 40 x 20 box
  // gets min(1, 0.5, 1.25) = 0.5. Text of zero width skips the division.
  const QFontMetricsF fm(font);
  const double w = fm.horizontalAdvance(text);
  const double h = fm.height();
  const double scale = std::min({1.0, w > 0 ? box.width() / w : 1.0, box.height() / h});
  p.save();
  p.setFont(font);
  p.translate(box.center().x() - w * scale / 2, box.center().y() - h * scale / 2);
  p.scale(scale, scale);
  // Drawing at a point places the baseline there, so the ascent brings the top of the line to the
  // translated origin.
  p.drawText(QPointF(0, fm.ascent()), text);
  p.restore();
}

}  // namespace

// From 64 px the month is included: 14 March reads "3/14" after the weekday at 64 px and just "14"
// at 63.
QString dayHeaderLabel(DateTime date, double width) {
  const QString day = QString::number(date.day());
  return weekdayShort(date) + u' ' +
         (width >= 64 ? QString::number(date.month()) + u'/' + day : day);
}

// Accepts a null source. Nothing is shown below 30 px, the high alone from 30 up to 64, and high
// and low from 64 on.
std::optional<QString> headerWeatherText(const WeatherSource* weather, DateTime date,
                                         double width) {
  if (!weather || width < 30) return std::nullopt;
  const auto summary = weather->daySummary(date);
  if (!summary) return std::nullopt;
  if (width < 64) return weather->formatTemp(summary->highC);
  return weather->formatTemp(summary->highC) + u'/' + weather->formatTemp(summary->lowC);
}

double ScheduleView::panValue() const { return config_.panOffset ? config_.panOffset->value() : 0; }

// Turns a box of the panned layer into widget pixels, rounded outwards. The 2 px margin also
// covers the fraction lost by rounding the pan, which paintContent() applies unrounded.
QRect ScheduleView::layerDirtyRect(const QRectF& box) const {
  return box.adjusted(-2, -2, 2, 2).toAlignedRect().translated(qRound(panValue()), 0);
}

void ScheduleView::paintContent(QPainter& p, const QRect& exposed, int width) {
  buildArea(width);
  const Theme& t = theme();
  p.fillRect(exposed, t.color(t.colors.surface));
  paintHourGrid(p, geo_, t, exposed, width);
  paintWeatherGutter(p, exposed);

  // The gutter is already painted and stays put. The clip is set before the translation, so it
  // keeps panned columns from being drawn over the gutter.
  p.save();
  if (config_.panOffset) {
    p.setClipRect(QRectF(ScheduleGeometry::kGutter, exposed.top(), width, exposed.height()));
    p.translate(panValue(), 0);
  }
  // The exposed area is moved the opposite way to match the translated painter: with a pan of
  // -100, a left edge at 50 becomes 150.
  const QRect shifted = exposed.translated(-qRound(panValue()), 0);
  paintDayLines(p, geo_, t, shifted);
  paintColumns(p, shifted, Clock::now());
  p.restore();
}

bool ScheduleView::weatherGutterShown() const {
  const WeatherSource* w = weather();
  // Each hour's icon and temperature start 10 px below its line and the icon takes 12 more, so low
  // rows have no room for both.
  if (!w || !w->enabled() || geo_.hourH() < 36) return false;
  int wide = 0;
  for (double cw : geo_.colWidths) wide += cw > kMinColumnWidth ? 1 : 0;
  // One gutter can show the weather of one day only, so exactly one column may be wider than the
  // minimum.
  return wide == 1;
}

void ScheduleView::paintWeatherGutter(QPainter& p, const QRect& exposed) {
  if (!weatherGutterShown()) return;
  // The loop has no bound of its own: it ends because weatherGutterShown() has just found a column
  // wider than the minimum.
  int column = 0;
  while (geo_.colWidths[column] <= kMinColumnWidth) ++column;
  const DateTime date = geo_.dateOfCol(column);
  const WeatherSource* w = weather();
  const Theme& t = theme();
  const QColor color = withAlpha(t.color(t.colors.primary), 0.8);
  QFont font = t.font(TextStyle{9.5, 9.5 * 1.1, 400, 0});
  const QFontMetricsF fm(font);
  p.save();
  p.setFont(font);
  p.setPen(color);
  for (int h = 0; h < 24; ++h) {
    const double y = h * geo_.hourH() + 10;
    // Skips hours whose icon and text lie wholly outside the exposed rows. At 60 px an hour, hour
    // 3 has its icon at 190 to 202 and its text from 202.
    if (y > exposed.bottom() || y + 12 + fm.height() < exposed.top()) continue;
    const auto hour = w->at(geo_.dateAt(date, 60 * h));
    if (!hour) continue;
    paintWeatherIcon(p, QRectF(40 - 12, y, 12, 12), weatherIconFor(hour->code), color);
    const QString text = formatTempAs(w->units(), hour->tempC);
    // The text ends at x = 40, level with the icon's right edge.
    p.drawText(QRectF(0, y + 12, 40, fm.height()), Qt::AlignRight | Qt::AlignTop, text);
  }
  p.restore();
}

// --- Day headers.

int ScheduleView::headerHeight() const {
  if (!config_.showDayHeaders) return 0;
  // The last pixel is for the line that paintDayHeaders() draws along the bottom.
  return static_cast<int>(2 * tokens::kSpaceSm + kHeaderLabelH +
                          (headerWeatherShown() ? kHeaderWeatherH : 0) + 1);
}

// The row keeps room for the weather line only while some cell has one.
bool ScheduleView::headerWeatherShown() const {
  const WeatherSource* w = weather();
  if (!w) return false;
  const QList<double> widths =
      ScheduleGeometry::columnWidths(contentWidth(), geo_.columnCount(), config_.columnFractions);
  for (int j = 0; j < widths.size(); ++j)
    if (widths[j] >= kMinColumnWidth && headerWeatherText(w, geo_.dateOfCol(j), widths[j]))
      return true;
  const int o = geo_.ov();
  if (o <= 0 || widths.isEmpty()) return false;
  // Visits the overscan days only: with 3 columns and an overscan of 1, that is -1 and 3.
  for (int j = -o; j < int(widths.size()) + o; ++j)
    if ((j < 0 || j >= widths.size()) && headerWeatherText(w, geo_.dateOfCol(j), widths.first()))
      return true;
  return false;
}

void ScheduleView::fitHeader() {
  const int height = headerHeight();
  // The minimum is compared too, so a row that merely happens to have this height still gets fixed
  // to it.
  if (header_->height() != height || header_->minimumHeight() != height)
    header_->setFixedHeight(height);
}

// The result may be an overscan day, so it can be negative or past the last column. The gutter and
// columns under the minimum width give nothing.
std::optional<int> ScheduleView::headerColumnAt(double x) const {
  const QList<double> widths =
      ScheduleGeometry::columnWidths(contentWidth(), geo_.columnCount(), config_.columnFractions);
  const double local = x - ScheduleGeometry::kGutter - panValue();
  if (x < ScheduleGeometry::kGutter) return std::nullopt;
  double left = 0;
  for (int j = 0; j < widths.size(); ++j) {
    if (widths[j] >= kMinColumnWidth && local >= left && local < left + widths[j]) return j;
    left += widths[j];
  }
  const int o = geo_.ov();
  if (o > 0 && !widths.isEmpty() && widths.first() > 0) {
    // Floor, not a plain cast, which rounds towards zero: with 100 px columns, -40 has to give -1
    // and not 0.
    const int j = static_cast<int>(std::floor(local / widths.first()));
    if ((j >= -o && j < 0) || (j >= widths.size() && j < widths.size() + o)) return j;
  }
  return std::nullopt;
}

void ScheduleView::paintDayHeaders(QPainter& p, int width) {
  const Theme& t = theme();
  p.fillRect(QRect(0, 0, width, headerHeight()), t.color(t.colors.surface));
  const QList<double> widths =
      ScheduleGeometry::columnWidths(contentWidth(), geo_.columnCount(), config_.columnFractions);
  const DateTime now = Clock::now();
  const double top = tokens::kSpaceSm;
  const double cellH = kHeaderLabelH + kHeaderWeatherH;
  p.save();
  // Over the columns only: an overscan day's cell stops where the grid does.
  p.setClipRect(QRectF(ScheduleGeometry::kGutter, 0,
                       std::min<double>(contentWidth(), width) - ScheduleGeometry::kGutter,
                       headerHeight()));
  p.translate(ScheduleGeometry::kGutter + panValue(), 0);
  double left = 0;
  for (int j = 0; j < widths.size(); ++j) {
    if (widths[j] >= kMinColumnWidth)
      paintHeaderCell(p, QRectF(left, top, widths[j], cellH), geo_.dateOfCol(j), now);
    left += widths[j];
  }
  const int o = geo_.ov();
  if (o > 0 && !widths.isEmpty()) {
    const double w = widths.first();
    for (int j = -o; j < int(widths.size()) + o; ++j)
      if (j < 0 || j >= widths.size())
        paintHeaderCell(p, QRectF(j * w, top, w, cellH), geo_.dateOfCol(j), now);
  }
  p.restore();
  // Drawn after the restore, free of clip and pan, so the line runs under the gutter as well.
  p.fillRect(QRectF(0, headerHeight() - 1, width, 1),
             withAlpha(t.color(t.colors.outlineVariant), 0.5));
}

void ScheduleView::paintHeaderCell(QPainter& p, const QRectF& cell, DateTime date, DateTime now) {
  const Theme& t = theme();
  // The same test as in nowWinFor(), so the highlighted day is the one the now magnet works on.
  const bool today = sameDay(date, geo_.logical(now));
  TextStyle style = t.text.titleSmall;
  style.weight = today ? 700 : 500;
  p.setPen(today ? t.color(t.colors.primary) : t.color(t.colors.onSurface));
  drawFitted(p, QRectF(cell.left(), cell.top(), cell.width(), kHeaderLabelH),
             dayHeaderLabel(date, cell.width()), t.font(style));

  const WeatherSource* w = weather();
  const auto text = headerWeatherText(w, date, cell.width());
  if (!text) return;
  const QFont font = t.font(TextStyle{10, 13, 400, 0});
  const QFontMetricsF fm(font);
  const QColor color = t.color(t.colors.primary);
  const QRectF box(cell.left() + 2, cell.top() + kHeaderLabelH + 1, cell.width() - 4, 13);
  const double rowW = 12 + 3 + fm.horizontalAdvance(*text);
  // Icon, gap and text shrink as one. A 34 px cell leaves a 30 px box, so a row 40 px wide is
  // scaled by 0.75.
  const double scale = std::min(1.0, box.width() / rowW);
  p.save();
  p.translate(box.center().x() - rowW * scale / 2, box.top());
  p.scale(scale, scale);
  // The summary can be dereferenced here, as headerWeatherText() gives text only when there is a
  // source and a summary for the date.
  paintWeatherIcon(p, QRectF(0, 0.5, 12, 12), weatherIconFor(w->daySummary(date)->code), color);
  p.setPen(color);
  p.setFont(font);
  p.drawText(QPointF(15, (13 - fm.height()) / 2 + fm.ascent()), *text);
  p.restore();
}

}  // namespace lumenfold
