/*
 * Stacks the description and location of an editor in one margin-free column, wrapping both fields
 * in captions and slotting the extra widgets in between.
 */
#include "widgets/kit/description_location_fields.h"

#include <QVBoxLayout>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kMinLines = 2;
constexpr int kMaxLines = 4;

}  // namespace

QWidget* descriptionLocationFields(QPlainTextEdit* description, QLineEdit* location,
                                   std::vector<QWidget*> between) {
  auto* fields = new QWidget;
  auto* column = new QVBoxLayout(fields);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  setLineRange(description, kMinLines, kMaxLines);
  column->addWidget(captioned(QStringLiteral("Description"), description));
  column->addSpacing(tokens::kSpaceLg);
  // The gap after the extras comes only with them, so without any the two fields stand one gap
  // apart, not two.
  if (!between.empty()) {
    for (QWidget* view : between) column->addWidget(view);
    column->addSpacing(tokens::kSpaceLg);
  }
  column->addWidget(captioned(QStringLiteral("Location"), location));
  return fields;
}

}  // namespace lumenfold
