/*
 * Shows chapters as horizontal bands lined up with a schedule's day columns, and lets tasks be
 * dropped on them. Data flows one way: rebuild() asks the app state for the chapters over the span
 * and their lanes, layoutBands() turns those into boxes, placeBands() matches widgets to the
 * boxes, and positionBands() applies the pan. Each kind of change enters at the latest step that
 * covers it: new days or data at rebuild(), a new width at placeBands(), a pan at positionBands().
 * A drop changes no band directly; it runs a command on the app state, whose change signals lead
 * back to rebuild().
 */
#include "widgets/chapters/chapter_strip.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "models/chapter.h"
#include "models/month_grid_math.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/events/event_menus.h"
#include "widgets/kit/browser_guard.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The schedule's hour gutter, left of the day columns.
constexpr double kGutter = 48;
// Columns narrower than this are trimmed from the ends of a band; a band left narrower than
// kMinBand is not shown.
constexpr double kMinColumn = 12;
constexpr double kMinBand = 12;
constexpr double kBandRadius = 5;
constexpr double kStripeWidth = 6;
constexpr TextStyle kBandName{11.5, 11.5 * 1.1, 600, 0};

}  // namespace

void paintChapterBandName(QPainter& p, const Theme& theme, const QRectF& room, const QString& name,
                          const QColor& ink) {
  if (room.width() <= 0) return;
  const QFont font = theme.font(kBandName);
  p.setFont(font);
  p.setPen(ink);
  p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(font).elidedText(name, Qt::ElideRight, room.width()));
}

void paintChapterBandFrame(QPainter& p, const Theme& theme, const QRectF& box,
                           const CornerRadii& corners) {
  // Stroked inside the box, its corners following the fill's.
  const double half = tokens::kStroke / 2;
  // The pen's centre line runs half a stroke inside the box, so each radius shrinks by the same
  // amount; a square corner stays at 0.
  const auto inner = [&](double r) { return std::max(0.0, r - half); };
  p.setPen(QPen(theme.color(theme.colors.primary), tokens::kStroke));
  p.setBrush(Qt::NoBrush);
  p.drawPath(roundedRect(box.adjusted(half, half, -half, -half),
                         {inner(corners.topLeft), inner(corners.topRight),
                          inner(corners.bottomRight), inner(corners.bottomLeft)}));
}

// --- StripBand

StripBand::StripBand(AppState& app, std::shared_ptr<Chapter> chapter, bool openLeft, bool openRight,
                     QWidget* parent)
    : ThemedView(parent),
      app_(app),
      chapter_(std::move(chapter)),
      openLeft_(openLeft),
      openRight_(openRight) {
  setObjectName(QStringLiteral("stripBand-") + chapter_->id);
  setCursor(Qt::PointingHandCursor);
  new WebContextMenuScope(this);
  new DropTarget(this, {.willAccept =
                            [this](const DragPayload& payload, QPoint) {
                              const bool taken = takes(payload);
                              // A declining target hears no leave.
                              if (!taken) setTaskHovering(false);
                              return taken;
                            },
                        .move = [this](const DragPayload&, QPoint) { setTaskHovering(true); },
                        .leave = [this] { setTaskHovering(false); },
                        .drop =
                            [this](const DropDetails& drop) {
                              // The frame is cleared before the command runs, because the command
                              // can make the strip replace this very band.
                              setTaskHovering(false);
                              fileDropped(drop.payload);
                            }});
}

// False for payloads that are not a task drag, for tasks the app state no longer knows, and for
// tasks already in this chapter, where a drop would change nothing.
bool StripBand::takes(const DragPayload& payload) const {
  const auto* drag = payload.as<TaskDrag>();
  if (!drag) return false;
  const auto task = app_.taskById(drag->taskId);
  return task && task->chapterId != chapter_->id;
}

void StripBand::setTaskHovering(bool hovering) {
  if (hovering == taskHovering_) return;
  taskHovering_ = hovering;
  update();
}

// Checks takes() again, since the task may have changed since the hover; that check also
// guarantees that the task looked up next is not null. The chapter is fetched anew by id, so the
// command gets the app state's current object, or nothing happens if the chapter is gone.
void StripBand::fileDropped(const DragPayload& payload) {
  if (!takes(payload)) return;
  const auto task = app_.taskById(payload.as<TaskDrag>()->taskId);
  const auto chapter = app_.chapterById(chapter_->id);
  if (!chapter) return;
  runCommand(app_, cmd::setTasksChapter, {.tasks = dragSet(app_, task), .chapter = chapter});
}

void StripBand::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  const BandColors colors = chapterBandColors(app_, t, *chapter_);
  // An open side has square corners to show that the chapter runs on past what the band covers.
  const double left = openLeft_ ? 0 : kBandRadius;
  const double right = openRight_ ? 0 : kBandRadius;
  const QRectF box(rect());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const CornerRadii corners{left, right, right, left};
  p.fillPath(roundedRect(box, corners), colors.background);

  const PathStripe stripe =
      pathStripe(app_, chapter_->pathIds, {.radius = CornerRadii::left(left), .width = kStripeWidth});
  stripe.paint(p, QPointF(0, 0), height());
  // x is the running left edge of the content: past the stripe first, then past the group icon if
  // shareId is set. The name gets what remains, and paintChapterBandName() draws nothing if that
  // is zero or less.
  double x = stripe.width() + tokens::kSpaceSm;
  if (chapter_->shareId) {
    glyphIcon(Glyph::groupOutlined, colors.foreground, tokens::kIconXxs)
        .paint(&p, QRect(int(x), (height() - tokens::kIconXxs) / 2, tokens::kIconXxs,
                         tokens::kIconXxs));
    x += tokens::kIconXxs + tokens::kSpaceXs;
  }
  paintChapterBandName(p, t, QRectF(x, 0, width() - tokens::kSpaceSm - x, height()), chapter_->name,
                       colors.foreground);
  if (taskHovering_) paintChapterBandFrame(p, t, box, corners);
}

void StripBand::mousePressEvent(QMouseEvent* event) {
  tap_.press(event);
  event->accept();
}

void StripBand::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (tap_.release(event)) tapped();
}

void StripBand::tapped() { [[maybe_unused]] auto run = showChapterEditDialog(this, chapter_); }

void StripBand::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  showChapterBandMenu(this, app_, chapter_, event->globalPos());
}

// --- ScheduleChapterStrip

ScheduleChapterStrip::ScheduleChapterStrip(AppState& app, QList<DateTime> days,
                                           std::optional<QList<double>> columnFractions,
                                           int overscanDays, QWidget* parent)
    : QWidget(parent), app_(app) {
  setObjectName(QStringLiteral("scheduleChapterStrip"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(0);
  clip_ = new QWidget(this);
  clip_->setObjectName(QStringLiteral("chapterStripClip"));
  connect(&app_.itemsBus(), &ChangeBus::changed, this, &ScheduleChapterStrip::rebuild);
  connect(&app_.tagsBus(), &ChangeBus::changed, this, &ScheduleChapterStrip::rebuild);
  setColumns(std::move(days), std::move(columnFractions), overscanDays);
}

void ScheduleChapterStrip::setColumns(QList<DateTime> days,
                                      std::optional<QList<double>> columnFractions,
                                      int overscanDays) {
  // At least one day is required: rebuild() reads the first and last day, and layoutBands()
  // divides by the count.
  Q_ASSERT(!days.isEmpty());
  days_ = std::move(days);
  columnFractions_ = std::move(columnFractions);
  overscanDays_ = overscanDays;
  rebuild();
}

void ScheduleChapterStrip::measureWidthOf(QWidget* grid) {
  // The filter comes off the old grid first, so only the current grid's resizes move the bands.
  if (grid_) grid_->removeEventFilter(this);
  grid_ = grid;
  if (grid_) grid_->installEventFilter(this);
  placeBands();
}

// grid_ is a QPointer and turns null when the grid is destroyed, which brings the strip back to
// its own width.
int ScheduleChapterStrip::measuredWidth() const { return grid_ ? grid_->width() : width(); }

bool ScheduleChapterStrip::eventFilter(QObject* watched, QEvent* event) {
  // Only the width places bands; the grid's height changes on every frame
  // of a drag of the bins bar.
  if (watched == grid_ && event->type() == QEvent::Resize) {
    const auto* resize = static_cast<QResizeEvent*>(event);
    if (resize->size().width() != resize->oldSize().width()) placeBands();
  }
  return QWidget::eventFilter(watched, event);
}

// A pan changes neither the boxes nor the set of bands, so it only moves the existing widgets and
// stays cheap enough to call on each scroll step.
void ScheduleChapterStrip::setShift(double shift) {
  if (shift == shift_) return;
  shift_ = shift;
  positionBands();
}

void ScheduleChapterStrip::positionBands() {
  // bands_ and bandBoxes_ run in parallel; placeBands() fills both in the same order before
  // calling this. Boxes are in strip coordinates, while the bands sit in clip_, which starts at
  // the gutter, hence the subtraction.
  for (size_t i = 0; i < bands_.size(); ++i) {
    const QRectF& box = bandBoxes_[i];
    // Whole pixels from the rounded edges, so neighbouring bands keep
    // their gaps.
    const int left = int(std::round(box.left() - kGutter + shift_));
    const int right = int(std::round(box.right() - kGutter + shift_));
    // The width is the difference of the rounded edges. A box from 50.5 to 60.4 without shift
    // gives 3 and 12, so 9 px; rounding its width of 9.9 to 10 would push the right edge to 13.
    bands_[i]->setGeometry(left, int(box.top()), right - left, int(box.height()));
  }
}

std::vector<StripBand*> ScheduleChapterStrip::bands() const { return bands_; }

void ScheduleChapterStrip::rebuild() {
  // Extra days are laid out on both sides so that a pan has bands to bring into view. With
  // explicit column fractions there are none, as the fractions cover the shown days only.
  extra_ = columnFractions_ ? 0 : std::max(0, overscanDays_);
  span_.clear();
  // Counts down to keep the span in date order: with two extra days it appends first - 2, then
  // first - 1, ahead of the shown days.
  for (int i = extra_; i >= 1; --i) span_.append(days_.first().addDays(-i));
  span_.append(days_);
  for (int i = 1; i <= extra_; ++i) span_.append(days_.last().addDays(i));

  placed_.clear();
  lanesInUse_ = 0;
  const auto chapters = app_.chaptersIntersecting(span_.first(), span_.last());
  if (!chapters.empty()) {
    for (const ChapterLane& lane : chapterBandLanes(chapters, span_.first())) {
      placed_.push_back({lane.chapter, lane.lane});
      // Lanes count from 0, so the highest lane plus one is the number of rows needed.
      lanesInUse_ = std::max(lanesInUse_, lane.lane + 1);
    }
  }
  placeBands();
  // Names and colours may have changed under bands that stay.
  for (StripBand* band : bands_) band->update();
}

std::vector<ScheduleChapterStrip::BandBox> ScheduleChapterStrip::layoutBands(double width) const {
  std::vector<BandBox> boxes;
  const double available = width - kGutter;
  if (placed_.empty() || available <= 0) return boxes;
  const double even = available / days_.size();
  // A fraction list of the wrong length is passed over for even columns. When it is used, extra_
  // is 0, so span_ and the list have the same indices.
  const bool fractions = columnFractions_ && columnFractions_->size() == days_.size();
  QList<double> widths;
  QList<double> lefts;
  // Starts left of the gutter so that the first shown day lands on it. With width 748, 7 days and
  // 2 extra, a column is 100 wide and x starts at -152; the third column, the first shown day, is
  // at 48.
  double x = kGutter - extra_ * even;
  for (int i = 0; i < span_.size(); ++i) {
    const double w = fractions ? (*columnFractions_)[i] * available : even;
    widths.append(w);
    lefts.append(x);
    x += w;
  }
  for (const Placed& placed : placed_) {
    const ChapterColumns cols = chapterBinCols(*placed.chapter, span_);
    // Narrow columns are skipped from both ends, but not from the middle. Columns 0 to 3 with
    // widths 8, 100, 100, 8 leave k = 1 and m = 2, and both sides count as open because the
    // chapter goes on there. If all are too narrow, m ends below k and the band is dropped.
    int k = cols.first;
    while (k <= cols.last && widths[k] < kMinColumn) ++k;
    int m = cols.last;
    while (m >= k && widths[m] < kMinColumn) --m;
    if (m < k) continue;
    const double left = lefts[k] + tokens::kSpace2xs;
    const double bandWidth = lefts[m] + widths[m] - tokens::kSpace2xs - left;
    if (bandWidth < kMinBand) continue;
    // Lane 2 starts at 44 and is 19 high, which leaves 3 px free before the next lane at 66.
    boxes.push_back({placed.chapter, QRectF(left, kLaneHeight * placed.lane, bandWidth, kBandHeight),
                     cols.startsBefore || k > cols.first, cols.endsAfter || m < cols.last});
  }
  return boxes;
}

void ScheduleChapterStrip::placeBands() {
  const std::vector<BandBox> boxes = layoutBands(measuredWidth());
  // Widgets are kept while chapters, order and open sides match, so a resize or a plain refresh
  // does not lose a band's hover or press state. Chapters compare by pointer: a replaced chapter
  // object gets a new band even under the same id.
  const bool same = std::equal(boxes.begin(), boxes.end(), bands_.begin(), bands_.end(),
                               [](const BandBox& box, const StripBand* band) {
                                 return box.chapter == band->chapter() &&
                                        box.openLeft == band->openLeft() &&
                                        box.openRight == band->openRight();
                               });
  if (!same) {
    // A drop on a band rebuilds the strip from inside the band's handler.
    for (StripBand* band : bands_) {
      band->hide();
      band->deleteLater();
    }
    bands_.clear();
    for (const BandBox& box : boxes) {
      auto* band = new StripBand(app_, box.chapter, box.openLeft, box.openRight, clip_);
      // A strip not yet on screen shows its bands along with itself.
      if (clip_->isVisible()) band->show();
      bands_.push_back(band);
    }
  }
  bandBoxes_.clear();
  for (const BandBox& box : boxes) bandBoxes_.push_back(box.box);
  positionBands();
  // Two lanes give 44 px. Without boxes the height is 0 even if chapters were placed, for instance
  // when each band is too narrow.
  const int h = boxes.empty() ? 0 : kLaneHeight * lanesInUse_;
  clip_->setGeometry(int(kGutter), 0, std::max(0, width() - int(kGutter)), h);
  // The resize event this causes changes the height only, so resizeEvent() just fits clip_ and
  // does not come back here.
  if (h != height()) setFixedHeight(h);
}

void ScheduleChapterStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // With a grid set, its own resize event places the bands; here only the clip has to follow the
  // strip.
  if (!grid_ && event->size().width() != event->oldSize().width()) placeBands();
  else clip_->resize(std::max(0, width() - int(kGutter)), height());
}

}  // namespace lumenfold
