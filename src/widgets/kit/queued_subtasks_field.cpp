/*
 * Shows subtask texts as editable rows above an entry line, and turns the user's actions into
 * signals that carry a row index or a name. Adding and removing leave the rows alone here: they
 * change only when setSubtasks is called with a new list, which rebuilds all of them with fresh
 * indices. Typing in a row is reported too, while the row stays in place.
 */
#include "widgets/kit/queued_subtasks_field.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

QueuedSubtasksField::QueuedSubtasksField(const QStringList& subtasks, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* header = new QLabel(QStringLiteral("Subtasks"), this);
  QFont bold = header->font();
  bold.setWeight(QFont::DemiBold);
  header->setFont(bold);
  column->addWidget(header);
  rowsBox_ = new QVBoxLayout;
  rowsBox_->setSpacing(0);
  column->addLayout(rowsBox_);

  const QPalette& p = palette();
  newLine_ = new QLineEdit(this);
  newLine_->setObjectName(QStringLiteral("newSubtaskLine"));
  newLine_->setPlaceholderText(QStringLiteral("Add subtask…"));
  newLine_->addAction(glyphIcon(Glyph::plus, p.color(QPalette::PlaceholderText), tokens::kIconSm),
                      QLineEdit::LeadingPosition);
  QAction* tick =
      newLine_->addAction(glyphIcon(Glyph::check, p.color(QPalette::Highlight), tokens::kIconSm),
                          QLineEdit::TrailingPosition);
  tick->setObjectName(QStringLiteral("addSubtaskAction"));
  tick->setToolTip(QStringLiteral("Add subtask"));
  column->addWidget(newLine_);
  connect(newLine_, &QLineEdit::returnPressed, this, &QueuedSubtasksField::submitNewLine);
  connect(tick, &QAction::triggered, this, &QueuedSubtasksField::submitNewLine);

  setSubtasks(subtasks);
}

void QueuedSubtasksField::setSubtasks(const QStringList& subtasks) {
  // takeAt hands over the layout item but not the widget inside it, so each is disposed of
  // separately. The row is hidden at once because deleteLater keeps it alive until the event loop
  // runs again.
  while (QLayoutItem* item = rowsBox_->takeAt(0)) {
    // Later: the row may be the one whose button is reporting right now.
    if (QWidget* row = item->widget()) {
      row->hide();
      row->deleteLater();
    }
    delete item;
  }
  // These pointers lead into the rows just scheduled for deletion, so they go before new ones are
  // stored.
  rows_.clear();
  const QPalette& p = palette();
  for (int i = 0; i < subtasks.size(); ++i) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* arrow = new QLabel(row);
    arrow->setPixmap(
        glyphIcon(Glyph::turnRight, p.color(QPalette::PlaceholderText), tokens::kIconSm)
            .pixmap(tokens::kIconSm, tokens::kIconSm));
    line->addWidget(arrow);
    auto* edit = new QLineEdit(subtasks.at(i), row);
    edit->setFrame(false);
    line->addWidget(edit, 1);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove subtask"));
    remove->setIcon(glyphIcon(Glyph::close, p.color(QPalette::PlaceholderText), tokens::kIconSm));
    line->addWidget(remove);
    rowsBox_->addWidget(row);
    rows_.push_back(edit);
    // textEdited reports typing but not setText. The captured index holds until the next rebuild:
    // once the list has lost row 1 of three, the old row 2 is built anew as row 1.
    connect(edit, &QLineEdit::textEdited, this,
            [this, i](const QString& text) { emit subtaskEdited(i, text); });
    connect(remove, &QToolButton::clicked, this, [this, i] { emit removeRequested(i); });
  }
}

// Return and the tick both end here. Blank input leaves the line as it is; otherwise the line is
// cleared after the signal.
void QueuedSubtasksField::submitNewLine() {
  const QString name = newLine_->text().trimmed();
  if (name.isEmpty()) return;
  emit addRequested(name);
  newLine_->clear();
}

}  // namespace lumenfold
