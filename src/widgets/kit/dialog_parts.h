#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

namespace lumenfold {

// The pieces every small dialog is made of, so they share one look.

// A label as a button shows it: a lone & would turn into a shortcut mark.
QString buttonText(const QString& label);
// The font grown or shrunk by `factor`, whether it is sized in points or in
// pixels (the theme uses pixels).
QFont scaledFont(QFont font, double factor);
// The dialog's column: padding all round, the title first.
QVBoxLayout* dialogColumn(QWidget* dialog, const QString& title);
QLabel* dialogTitle(const QString& text);
// Wrapped body text.
QLabel* dialogBody(const QString& text);
// At most `maxLines` lines of `text` wrapped to `width`, the last one
// ending in an ellipsis when the text goes on.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines);
// A smaller line in the muted text colour.
QLabel* mutedLine(const QString& text);
// A flat button that reads as text.
QPushButton* textButton(const QString& label);
// A text button in the error colour, for Delete and Leave.
QPushButton* destructiveTextButton(const QString& label);
// The emphasised button; destructive ones take the error colour.
QPushButton* filledButton(const QString& label, bool destructive = false);
// Colours a checkable button as selected (accent fill) or not.
void paintSelected(QAbstractButton* button, bool selected);
// The locale's short time format without seconds (some locales keep them).
QString shortTimeFormat(const QLocale& locale);
// Ends the dialog's column with a text cancel button, which closes it with
// no answer, and `confirm` (named "confirmButton" unless it has a name),
// which accepts it, or runs `onConfirm` instead when given.
void addCancelConfirmRow(QDialog* dialog, QBoxLayout* column, const QString& cancelLabel,
                         QPushButton* confirm, std::function<void()> onConfirm = {});
// A text box between `minLines` and `maxLines` lines tall.
void setLineRange(QPlainTextEdit* edit, int minLines, int maxLines);
// A field with a small muted caption above it.
QWidget* captioned(const QString& caption, QWidget* field);
// A dialog's content in a scroll area added to `outer`, as tall as the
// content up to `maxHeight`, so a long list or a short screen never cuts
// it. Answers the column to fill.
inline constexpr int kMaxScrollHeight = 560;
QVBoxLayout* scrollingColumn(QDialog* dialog, QVBoxLayout* outer,
                             int maxHeight = kMaxScrollHeight);
// A column or row on `host` without margins, `spacing` apart.
QVBoxLayout* bareColumn(QWidget* host, int spacing = 0);
QHBoxLayout* bareRow(QWidget* host, int spacing = 0);
// Fixes the dialog's width at `contentWidth` plus the margins of its column,
// or at the width of the window it opens over when that is narrower.
void fitContentWidth(QDialog* dialog, const QLayout* column, int contentWidth);
// Empties a layout an editor refills. Its widgets go later: one of them
// may be the button whose click led here.
void clearLayout(QLayout* layout);
// What a rebuild just added to a shown layout shows now rather than on the
// layout's queued show a turn later, so that sizes measure it.
void showAdded(QLayout* layout);
// Buttons aligned to the right, 8 pixels apart.
QHBoxLayout* dialogButtonRow(std::initializer_list<QWidget*> buttons);

}  // namespace lumenfold
