// The pointer on empty grid: taps make microevents, drags and holds draw
// out new events.
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/dialogs/name_description_dialog/name_description_dialog.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule_view.h"
#include "widgets/theme.h"

namespace lumenfold {

namespace {

// A hold that moved less than this was meant as a single moment.
constexpr double kHoldStill = 6;
constexpr int kMinCreateMinutes = 5;
constexpr double kPreviewMinHeight = 12;

QString microeventTitle() { return QStringLiteral("New microevent (reminder)"); }

QFont previewFont(const Theme& t) { return t.font(TextStyle{11, 14, 400, 0}); }

// The time at the top of the box; a box too short for it gets the line
// centred on it, a little over its edges.
QRectF previewTextRect(const QRectF& box, const QFont& font) {
  const double line = QFontMetricsF(font).height();
  const QRectF top(box.left() + 6, box.top() + 3, std::max(box.width() - 12, 0.0), line);
  if (top.bottom() <= box.bottom() - 1) return top;
  return top.translated(0, box.center().y() - top.center().y());
}

}  // namespace

void ScheduleView::installCreate() {
  setLayerPainter(Layer::CreatePreview,
                  [this](QPainter& p, const QRect& exposed) { paintCreatePreview(p, exposed); });
}

void ScheduleView::onBgTapUp(QPointF content) {
  if (content.x() < ScheduleGeometry::kGutter) return;
  if (app_.selection().isNotEmpty()) {
    app_.selection().clear();
    return;
  }
  // A finger lands on the grid too often by chance to ask each time.
  if (config_.touch) return;
  const int minute = ScheduleGeometry::snap(geo_.yToMinutes(content.y()));
  [[maybe_unused]] auto run =
      askAndAddEvent(microeventTitle(), geo_.colFromDx(content.x()), minute, 0);
}

void ScheduleView::startCreateAt(QPoint global, bool byHold) {
  press_->creating = true;
  if (byHold) selectionClick();
  createByHold_ = byHold;
  if (const auto at = contentLocal(global)) beginCreate(*at);
}

void ScheduleView::beginCreate(QPointF content) {
  if (blockSingleFinger()) return;
  const auto column =
      content.x() >= ScheduleGeometry::kGutter ? geo_.colFromDx(content.x()) : gutterCol();
  if (!column) return;
  changeCreate([&] {
    createCol_ = *column;
    createStartY_ = content.y();
    createY_ = content.y();
  });
}

void ScheduleView::updateCreate(QPointF content) {
  if (!createCol_) return;
  changeCreate([&] { createY_ = std::clamp(content.y(), 0.0, geo_.contentHeight()); });
}

void ScheduleView::cancelCreate() {
  changeCreate([&] {
    createCol_.reset();
    createStartY_.reset();
    createY_.reset();
  });
  createByHold_ = false;
}

void ScheduleView::onBgDragEnd() {
  const auto column = createCol_;
  const auto startY = createStartY_;
  const auto y = createY_;
  const bool byHold = createByHold_;
  // The preview goes before the dialog comes.
  cancelCreate();
  if (!column || !startY || !y) return;
  if (byHold && std::abs(*y - *startY) < kHoldStill) {
    const int minute = ScheduleGeometry::snap(geo_.yToMinutes(*startY));
    [[maybe_unused]] auto run = askAndAddEvent(microeventTitle(), *column, minute, 0);
    return;
  }
  auto [s, e] = createSpan(*startY, *y);
  // Begun at the very end of the window: its last five minutes.
  if (e > kMinutesPerDay) {
    s = kMinutesPerDay - kMinCreateMinutes;
    e = kMinutesPerDay;
  }
  [[maybe_unused]] auto run = askAndAddEvent(QStringLiteral("New event"), *column, s, e - s);
}

QCoro::Task<> ScheduleView::askAndAddEvent(QString title, int column, int start, int duration) {
  // Where the pointer was now, whatever the view shows once the dialog closes.
  const DateTime at = geo_.dateAt(geo_.dateOfCol(column), start);
  QPointer<ScheduleView> self(this);
  const auto answer = co_await showNameDescriptionDialog(this, std::move(title));
  if (!self || !answer) co_return;
  app_.addEvent(duration, answer->name, at, answer->notes);
}

std::pair<int, int> ScheduleView::createSpan(double a, double b) const {
  const int s = ScheduleGeometry::snap(geo_.yToMinutes(std::min(a, b)));
  int e = ScheduleGeometry::snap(geo_.yToMinutes(std::max(a, b)));
  if (e - s < kMinCreateMinutes) e = s + kMinCreateMinutes;
  return {s, e};
}

std::optional<QRectF> ScheduleView::createBox() const {
  if (!createCol_ || !createStartY_ || !createY_) return std::nullopt;
  const auto [s, e] = createSpan(*createStartY_, *createY_);
  return QRectF(geo_.colLeftX(*createCol_) + 3, geo_.minutesToY(s),
                std::max(geo_.colWX(*createCol_) - 10, 0.0),
                std::max(geo_.minutesToY(e - s), kPreviewMinHeight));
}

void ScheduleView::changeCreate(const std::function<void()>& change) {
  auto dirty = [this] {
    const auto box = createBox();
    if (!box) return QRect();
    return layerDirtyRect(box->united(previewTextRect(*box, previewFont(theme()))));
  };
  const QRect before = dirty();
  change();
  const QRect after = dirty();
  if (before == after) return;
  if (!before.isEmpty()) canvas_->update(before);
  if (!after.isEmpty()) canvas_->update(after);
}

void ScheduleView::paintCreatePreview(QPainter& p, const QRect& exposed) {
  const auto box = createBox();
  if (!box) return;
  const Theme& t = theme();
  const QFont font = previewFont(t);
  const QRectF text = previewTextRect(*box, font);
  if (!box->united(text).adjusted(-2, -2, 2, 2).intersects(exposed)) return;
  const auto [s, e] = createSpan(*createStartY_, *createY_);
  const DateTime day = geo_.dateOfCol(*createCol_);
  const QColor primary = t.color(t.colors.primary);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(withAlpha(primary, 0.7), 1));
  p.setBrush(withAlpha(primary, 0.22));
  p.drawRoundedRect(box->adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  p.setFont(font);
  p.setPen(primary);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
             QFontMetricsF(font).elidedText(fmtTimeRange(geo_.dateAt(day, s), geo_.dateAt(day, e)),
                                            Qt::ElideRight, text.width()));
  p.restore();
}

}  // namespace lumenfold
