/*
 * Makes the labels, buttons, rows and columns that dialogs are put together from, and a scroll
 * area that grows with its content. The builders return widgets without a parent, and the layout
 * they are added to hands them to its host. A dialog typically starts with dialogColumn, may fill
 * a scrollingColumn inside it and ends with addCancelConfirmRow. A width fixed by fitContentWidth
 * has to be set before scrollingColumn, which reads the dialog's width to estimate the height of
 * wrapped content.
 */
#include "widgets/kit/dialog_parts.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QTextLayout>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "widgets/kit/tokens.h"

namespace lumenfold {

// Doubles the mark, so "R&D" becomes "R&&D", which Qt draws as a single &. replace edits in place,
// hence the copy.
QString buttonText(const QString& label) {
  QString text = label;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// pixelSize is -1 for a font sized in points, so its sign tells which unit is in use. Pixel sizes
// are whole numbers: 13 times 1.35 is 17.55 and becomes 18. The floor of 1 is there because Qt
// refuses a pixel size of 0.
QFont scaledFont(QFont font, double factor) {
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
  } else {
    font.setPointSizeF(font.pointSizeF() * factor);
  }
  return font;
}

QLabel* dialogTitle(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("dialogTitle"));
  QFont font = scaledFont(label->font(), 1.35);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  label->setWordWrap(true);
  return label;
}

// The dialog must not have a layout yet, as Qt does not install a second one. An empty title adds
// no label, leaving the top free for something else.
QVBoxLayout* dialogColumn(QWidget* dialog, const QString& title) {
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(tokens::kSpace2xl, tokens::kSpace2xl, tokens::kSpace2xl,
                             tokens::kSpace2xl);
  column->setSpacing(tokens::kSpaceXl);
  if (!title.isEmpty()) column->addWidget(dialogTitle(title));
  return column;
}

QLabel* dialogBody(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("dialogBody"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  // Roles rather than a copied palette, so an open page follows a new theme.
  label->setForegroundRole(QPalette::Text);
  return label;
}

// QTextLayout breaks the text line by line. Once maxLines - 1 lines are taken, the whole rest goes
// through elidedText, which cuts it only if it is too wide. With maxLines 2, line one is as
// wrapped and line two is the rest, elided if need be. maxLines has to be at least 1, since with 0
// the cap is never met.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Setting the width is what decides the break; the line's length and the start of the next one
    // follow from it.
    line.setLineWidth(width);
    if (lines.size() == maxLines - 1) {
      lines.append(QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
      break;
    }
    // Trimming drops the space that a break leaves at the end of a line.
    lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return lines;
}

QLabel* mutedLine(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setFont(scaledFont(label->font(), 0.9));
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* textButton(const QString& label) {
  auto* button = new QPushButton(buttonText(label));
  button->setFlat(true);
  // Push buttons in a QDialog are auto-default otherwise, and Enter could then press this one.
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  // The theme's button text is already the accent.
  return button;
}

QPushButton* destructiveTextButton(const QString& label) {
  QPushButton* button = textButton(label);
  // Set while the button is new: a style sheet matches properties when it polishes a widget, and a
  // later change would need another polish.
  button->setProperty("destructive", true);
  return button;
}

QPushButton* filledButton(const QString& label, bool destructive) {
  auto* button = new QPushButton(buttonText(label));
  button->setAutoDefault(false);
  button->setCursor(Qt::PointingHandCursor);
  // The theme's style sheet picks the error colours up from this property.
  button->setProperty("destructive", destructive);
  button->setProperty("filled", true);
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, palette.color(QPalette::Highlight));
  palette.setColor(QPalette::ButtonText, palette.color(QPalette::HighlightedText));
  button->setPalette(palette);
  return button;
}

// The colours come from the parent because the button's own palette holds whatever the last call
// wrote: after a selection its Button role is the accent, and reading it back would keep the
// button looking selected. Without a parent the button's own palette is used, so it should be
// placed first.
void paintSelected(QAbstractButton* button, bool selected) {
  const QWidget* host = button->parentWidget() ? button->parentWidget() : button;
  const QPalette& base = host->palette();
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, base.color(selected ? QPalette::Highlight : QPalette::Button));
  palette.setColor(QPalette::ButtonText,
                   base.color(selected ? QPalette::HighlightedText : QPalette::ButtonText));
  button->setPalette(palette);
}

// The pattern takes the separator in front of the seconds along with them: "HH:mm:ss" becomes
// "HH:mm" and "H.mm.ss" becomes "H.mm".
QString shortTimeFormat(const QLocale& locale) {
  static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
  return locale.timeFormat(QLocale::ShortFormat).remove(seconds);
}

void addCancelConfirmRow(QDialog* dialog, QBoxLayout* column, const QString& cancelLabel,
                         QPushButton* confirm, std::function<void()> onConfirm) {
  QPushButton* cancel = textButton(cancelLabel);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  if (confirm->objectName().isEmpty()) confirm->setObjectName(QStringLiteral("confirmButton"));
  column->addLayout(dialogButtonRow({cancel, confirm}));
  // Not reject(): a dialog that ignores dismissal still obeys its button.
  QObject::connect(cancel, &QPushButton::clicked, dialog,
                   [dialog] { dialog->done(QDialog::Rejected); });
  // With a callback the click does not close the dialog; the callback has to do that, and may
  // first check the input.
  if (onConfirm) {
    QObject::connect(confirm, &QPushButton::clicked, dialog, std::move(onConfirm));
  } else {
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  }
}

// With a line spacing of 16, a frame of 1 and a document margin of 4, the frame adds 2 * (1 + 4) =
// 10, so two to four lines make 42 to 74 pixels. The current font is measured, so a font set later
// needs another call.
void setLineRange(QPlainTextEdit* edit, int minLines, int maxLines) {
  // Tab moves on to the next field instead of typing a tab into the text.
  edit->setTabChangesFocus(true);
  const int line = edit->fontMetrics().lineSpacing();
  const int frame = 2 * (edit->frameWidth() + static_cast<int>(edit->document()->documentMargin()));
  edit->setMinimumHeight(minLines * line + frame);
  edit->setMaximumHeight(maxLines * line + frame);
}

QVBoxLayout* bareColumn(QWidget* host, int spacing) {
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

QHBoxLayout* bareRow(QWidget* host, int spacing) {
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// With margins of 24 on both sides, a content width of 400 gives 448. Over a window 420 wide it
// gives 420, and over one 30 wide it gives 48, as the width does not fall below the margins.
void fitContentWidth(QDialog* dialog, const QLayout* column, int contentWidth) {
  const QMargins margins = column->contentsMargins();
  int width = contentWidth + margins.left() + margins.right();
  // Never wider than the window it opens over, so a narrow window shows
  // all of it.
  if (const QWidget* owner = dialog->parentWidget())
    width = std::min(width, std::max(owner->window()->width(), margins.left() + margins.right()));
  dialog->setFixedWidth(width);
}

void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop, so the widget is hidden and detached now and does not
      // linger on the host until then.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      // A layout does not own its widgets, so deleting the inner one alone would leave them
      // standing on the host.
      clearLayout(inner);
    }
    delete item;
  }
}

void showAdded(QLayout* layout) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    // The attribute marks a widget that was shown or hidden by an explicit call, so one hidden on
    // purpose stays hidden.
    if (QWidget* w = item->widget(); w && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
    if (QLayout* inner = item->layout()) showAdded(inner);
  }
}

QWidget* captioned(const QString& caption, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  QLabel* label = mutedLine(caption);
  // Undoes the wrapping that mutedLine turns on, keeping the caption on one line.
  label->setWordWrap(false);
  column->addWidget(label);
  column->addWidget(field);
  return box;
}

QHBoxLayout* dialogButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->setSpacing(tokens::kSpaceMd);
  row->addStretch(1);
  for (QWidget* button : buttons) row->addWidget(button);
  return row;
}

namespace {

// As tall as its content, up to a cap, past which it scrolls.
class FittingScrollArea : public QScrollArea {
 public:
  // `expectedWidth` stands in for the viewport's width before the first
  // layout.
  FittingScrollArea(int expectedWidth, int maxHeight, QWidget* parent)
      : QScrollArea(parent), expectedWidth_(expectedWidth), maxHeight_(maxHeight) {}

  // Wrapped content has a height only for a given width: the viewport's once shown, the expected
  // one before. Without a frame and with a cap of 560, content 300 tall hints 300, and content 900
  // tall hints 560 and scrolls.
  QSize sizeHint() const override {
    QWidget* content = widget();
    if (!content) return QScrollArea::sizeHint();
    const int w = viewport()->width() > 0 && isVisible() ? viewport()->width() : expectedWidth_;
    const int h = content->hasHeightForWidth() ? content->heightForWidth(w)
                                               : content->sizeHint().height();
    return {QScrollArea::sizeHint().width(), std::min(h + 2 * frameWidth(), maxHeight_)};
  }
  // The hint's height is the minimum too, so the dialog's layout does not squeeze the area into
  // scrolling early. A width of 0 leaves the width to the dialog.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  // The scroll area watches its content; a new layout there is a new hint
  // here, which the dialog's layout would otherwise keep cached.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }

 private:
  int expectedWidth_;
  int maxHeight_;
};

}  // namespace

// The cap is two thirds of the usable screen height if that is less: with 768 pixels, the default
// 560 becomes 512.
QVBoxLayout* scrollingColumn(QDialog* dialog, QVBoxLayout* outer, int maxHeight) {
  // A short screen keeps the title and the buttons in sight.
  if (const QScreen* screen = dialog->screen())
    maxHeight = std::min(maxHeight, screen->availableGeometry().height() * 2 / 3);
  const QMargins m = outer->contentsMargins();
  auto* scroll = new FittingScrollArea(dialog->width() - m.left() - m.right(), maxHeight, dialog);
  scroll->setObjectName(QStringLiteral("dialogScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, so its labels wrap there and no horizontal bar is
  // needed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(content);
  // The scroll area fills what it is given; the dialog's own colour shows.
  content->setAutoFillBackground(false);
  outer->addWidget(scroll, 1);
  return column;
}

}  // namespace lumenfold
