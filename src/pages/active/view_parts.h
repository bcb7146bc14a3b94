#pragma once

#include <QFont>
#include <QLabel>
#include <QPalette>

namespace lumenfold {

// The Now panel's views restyle their labels in place on a theme change.
inline void styleLabel(QLabel* label, QFont font, const QColor& color) {
  if (!label) return;
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace lumenfold
