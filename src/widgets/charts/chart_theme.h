#pragma once

#include <QPointer>
#include <QWidget>

#include "widgets/kit/theme.h"

namespace lumenfold {

// The theme a chart paints with: its scope's once it hangs under one, the
// plain type scale before (a layout may measure it earlier).
inline const Theme& chartTheme(const QWidget* chart) {
  if (ThemeScope* scope = ThemeScope::maybeOf(chart)) return scope->theme();
  static const Theme unthemed;
  return unthemed;
}

// On polish, repaints `chart` whenever its theme moves.
inline void followTheme(QWidget* chart, QPointer<ThemeScope>& held) {
  if (held) return;
  held = ThemeScope::maybeOf(chart);
  if (held) QObject::connect(held, &ThemeScope::changed, chart, qOverload<>(&QWidget::update));
}

// The clicking hand while the pointer is on something that takes a tap,
// else whatever lies below.
inline void showHand(QWidget* chart, bool on) {
  if (on) {
    chart->setCursor(Qt::PointingHandCursor);
  } else {
    chart->unsetCursor();
  }
}

}  // namespace lumenfold
