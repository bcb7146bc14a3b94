#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

namespace lumenfold {

// The pieces every small dialog is made of, so they share one look.

// A label as a button shows it: a lone & would turn into a shortcut mark.
QString buttonText(const QString& label);
// The dialog's column: padding all round, the title first.
QVBoxLayout* dialogColumn(QWidget* dialog, const QString& title);
QLabel* dialogTitle(const QString& text);
// Wrapped body text.
QLabel* dialogBody(const QString& text);
// A smaller line in the muted text colour.
QLabel* mutedLine(const QString& text);
// A flat button that reads as text.
QPushButton* textButton(const QString& label);
// The emphasised button; destructive ones take the error colour.
QPushButton* filledButton(const QString& label, bool destructive = false);
// Colours a checkable button as selected (accent fill) or not.
void paintSelected(QAbstractButton* button, bool selected);
// Buttons aligned to the right, 8 pixels apart.
QHBoxLayout* dialogButtonRow(std::initializer_list<QWidget*> buttons);

}  // namespace lumenfold
