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
#include "widgets/dialogs/name_description_dialog.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/create_gesture.h"
#include "widgets/schedule/schedule_drag.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

QString microeventTitle() { return QStringLiteral("New microevent (reminder)"); }

}  // namespace

// The theme is fetched through a callback at each use, so a later theme change is picked up. The
// painter reads create_ when it runs, so create_ has to exist before the layer is painted.
void ScheduleView::installCreate() {
  create_ = std::make_unique<ScheduleCreate>(
      geo_, [this]() -> const Theme& { return theme(); },
      [this](const QRectF& box) { canvas_->update(layerDirtyRect(box)); });
  setLayerPainter(Layer::CreatePreview,
                  [this](QPainter& p, const QRect& exposed) { create_->paint(p, exposed); });
}

// A tap while something is selected just clears the selection; it takes another tap to make an
// event. The duration of 0 passed below is what makes it a microevent.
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

void ScheduleView::beginCreate(QPointF content, bool byHold) {
  if (drag_->blockSingleFinger()) return;
  // Left of the grid gutterCol() decides, and without a column no gesture begins.
  const auto column =
      content.x() >= ScheduleGeometry::kGutter ? geo_.colFromDx(content.x()) : gutterCol();
  if (!column) return;
  create_->begin(*column, content.y(), byHold);
}

void ScheduleView::updateCreate(QPointF content) { create_->moveTo(content.y()); }

void ScheduleView::cancelCreate() { create_->cancel(); }

// finish() may yield nothing, and then no dialog opens.
void ScheduleView::onBgDragEnd() {
  const auto made = create_->finish();
  if (!made) return;
  [[maybe_unused]] auto run =
      askAndAddEvent(made->moment ? microeventTitle() : QStringLiteral("New event"), made->column,
                     made->start, made->duration);
}

// The title is taken by value because the coroutine outlives the caller's statement.
QCoro::Task<> ScheduleView::askAndAddEvent(QString title, int column, int start, int duration) {
  // Where the pointer was now, whatever the view shows once the dialog closes.
  const DateTime at = geo_.dateAt(geo_.dateOfCol(column), start);
  // The view can be destroyed while the dialog is open. The guard is tested before app_, a member
  // of the view, is touched again; a dismissed dialog adds nothing.
  QPointer<ScheduleView> self(this);
  const auto answer = co_await showNameDescriptionDialog(this, std::move(title));
  if (!self || !answer) co_return;
  app_.addEvent(duration, answer->name, at, answer->notes);
}

}  // namespace lumenfold
