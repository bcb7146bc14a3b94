/*
 * Stacks a description editor, optional views and a location field in one column, with captions
 * over the two fields. The layouts reparent the widgets passed in, so the returned widget, which
 * has no parent yet, owns them.
 */
#include "widgets/description_location_fields.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lumenfold {

namespace {

constexpr int kGap = 12;
constexpr int kMinLines = 2;
constexpr int kMaxLines = 4;

// The caption is smaller and takes the placeholder colour from its own palette.
QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* caption = new QLabel(label);
  QFont small = caption->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  caption->setFont(small);
  QPalette palette = caption->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  caption->setPalette(palette);
  column->addWidget(caption);
  column->addWidget(field);
  return box;
}

}  // namespace

QWidget* descriptionLocationFields(QPlainTextEdit* description, QLineEdit* location,
                                   std::vector<QWidget*> between) {
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  description->setTabChangesFocus(true);
  const int line = description->fontMetrics().lineSpacing();
  // Frame and document margin count on both edges. With a line of 16, a frame of 1 and a margin of
  // 4 this is 10, so the height runs from 42 to 74.
  const int frame =
      2 * (description->frameWidth() + static_cast<int>(description->document()->documentMargin()));
  description->setMinimumHeight(kMinLines * line + frame);
  description->setMaximumHeight(kMaxLines * line + frame);
  column->addWidget(labelled(QStringLiteral("Description"), description));
  column->addSpacing(kGap);
  // Without views in between, a single gap separates the two fields.
  if (!between.empty()) {
    for (QWidget* view : between) column->addWidget(view);
    column->addSpacing(kGap);
  }
  column->addWidget(labelled(QStringLiteral("Location"), location));
  return fields;
}

}  // namespace lumenfold
