#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace lumenfold {

// The Now panel's views restyle their labels in place on a theme change.
inline void styleLabel(QLabel* label, QFont font, const QColor& color) {
  if (!label) return;
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// Takes a child off the view at once but deletes it later: the click that
// led here may still be running inside it. A polish still queued for it is
// dropped, since off the view it would find no scopes.
inline void retire(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  QCoreApplication::removePostedEvents(widget, QEvent::PolishRequest);
  for (QWidget* child : widget->findChildren<QWidget*>())
    QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
  widget->setParent(nullptr);
  widget->deleteLater();
}

}  // namespace lumenfold
