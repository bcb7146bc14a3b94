/*
 * Paints a gear button whose tooltip and badge follow a SyncStatusSource found in the scopes above
 * it. attach() looks the source up at construction and again when the button is reparented or
 * shown, and moves the signal connection if it has changed. Each change runs refresh(), which sets
 * the tooltip and schedules a paint. paintEvent asks badgeColor() for the status then in force, so
 * no colour is stored.
 */
#include "pages/shell/settings_button.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

// The outlined gear, in a 24-unit box.
QPainterPath gearOutline() {
  constexpr double outer = 10.0;
  constexpr double inner = 7.6;
  constexpr int teeth = 8;
  const auto at = [](double radius, double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    return QPointF(12.0 + radius * std::cos(r), 12.0 + radius * std::sin(r));
  };
  QPainterPath path;
  // Teeth sit 45 degrees apart. Each rises from the inner radius at 15 degrees before its middle
  // to the outer one at 9 before, and falls back the same way, which gives it sloping sides.
  for (int k = 0; k < teeth; ++k) {
    const double mid = k * 360.0 / teeth;
    const QPointF first = at(inner, mid - 15.0);
    if (k == 0) {
      path.moveTo(first);
    } else {
      path.lineTo(first);
    }
    path.lineTo(at(outer, mid - 9.0));
    path.lineTo(at(outer, mid + 9.0));
    path.lineTo(at(inner, mid + 15.0));
    // The rim between two teeth.
    for (double a = mid + 20.0; a < mid + 360.0 / teeth - 15.0; a += 5.0) path.lineTo(at(inner, a));
  }
  path.closeSubpath();
  // A second subpath for the hub; with no brush set, it is stroked as a ring.
  path.addEllipse(QPointF(12.0, 12.0), 3.2, 3.2);
  return path;
}

}  // namespace

SettingsButton::SettingsButton(QWidget* parent) : QToolButton(parent) {
  setFixedSize(tokens::kIconButton, tokens::kIconButton);
  setCursor(Qt::PointingHandCursor);
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(QStringLiteral("Settings"));
  attach();
}

bool SettingsButton::event(QEvent* event) {
  // The scope above may change when the button moves in the tree.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) attach();
  return QToolButton::event(event);
}

void SettingsButton::attach() {
  SyncStatusSource* found = scope::find<SyncStatusSource>(this);
  if (found != source_) {
    // The stored handle lets this work even when the old source is gone and source_ has become
    // null.
    disconnect(sourceConnection_);
    source_ = found;
    if (found) {
      sourceConnection_ =
          connect(found, &SyncStatusSource::changed, this, &SettingsButton::refresh);
    }
  }
  // Runs even when the source is the same, so the tooltip is set from construction on and is up to
  // date at each show.
  refresh();
}

// Without a source or a ready account there is no badge, just as when idle.
std::optional<QColor> SettingsButton::badgeColor() const {
  if (!source_ || !source_->accountReady()) return std::nullopt;
  const ColorScheme& c = ThemeScope::of(this).colors;
  switch (source_->syncStatus()) {
    case FirestoreSyncStatus::Idle:
      return std::nullopt;
    case FirestoreSyncStatus::Syncing:
      return toQColor(c.primary);
    case FirestoreSyncStatus::Degraded:
      return toQColor(c.tertiary);
    case FirestoreSyncStatus::Offline:
      return toQColor(c.error);
  }
  return std::nullopt;
}

void SettingsButton::refresh() {
  QString tip = QStringLiteral("Settings");
  if (source_ && source_->accountReady()) {
    switch (source_->syncStatus()) {
      case FirestoreSyncStatus::Idle:
        break;
      case FirestoreSyncStatus::Syncing:
        tip = QStringLiteral("Settings — Syncing…");
        break;
      case FirestoreSyncStatus::Degraded:
        tip = QStringLiteral("Settings — Some shared content didn't sync");
        break;
      case FirestoreSyncStatus::Offline:
        tip = QStringLiteral("Settings — Offline");
        break;
    }
  }
  setToolTip(tip);
  update();
}

void SettingsButton::paintEvent(QPaintEvent*) {
  const Theme& theme = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = toQColor(theme.colors.onSurfaceVariant);

  if (isDown() || underMouse() || hasFocus()) {
    QColor layer = ink;
    layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawEllipse(rect());
  }

  const QPointF iconOrigin((width() - kIconSize) / 2.0, (height() - kIconSize) / 2.0);
  // The shift applies to the gear alone; restore() brings back widget coordinates for the badge.
  p.save();
  p.translate(iconOrigin);
  p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(gearOutline());
  p.restore();

  // The 8-wide dot starts 6 before the icon box's right edge, so it reaches 2 past it, and 2 above
  // its top.
  if (const auto badge = badgeColor()) {
    // At the icon's upper trailing corner.
    const QRectF dot(iconOrigin.x() + kIconSize - kBadgeDiameter + 2, iconOrigin.y() - 2,
                     kBadgeDiameter, kBadgeDiameter);
    p.setPen(Qt::NoPen);
    p.setBrush(*badge);
    p.drawEllipse(dot);
  }
}

}  // namespace lumenfold
