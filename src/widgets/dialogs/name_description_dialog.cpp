/*
 * Builds a small form with a name line and a notes box, runs it as a modal and returns what was
 * entered. Create and Return in the name field share one submit step, which fills the answer and
 * accepts the dialog. Any other way of closing gives nullopt.
 */
#include "widgets/dialogs/name_description_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/modal.h"

namespace lumenfold {

namespace {

constexpr int kFormWidth = 380;
constexpr int kNotesMinLines = 2;
constexpr int kNotesMaxLines = 4;

}  // namespace

QCoro::Task<std::optional<NameAndNotes>> showNameDescriptionDialog(QWidget* context, QString title,
                                                                   QString initialName) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("nameDescriptionDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);

  auto* form = new QWidget;
  form->setFixedWidth(kFormWidth);
  auto* formColumn = new QVBoxLayout(form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(4);
  auto* name = new QLineEdit(initialName);
  name->setObjectName(QStringLiteral("nameField"));
  auto* notes = new QPlainTextEdit;
  notes->setObjectName(QStringLiteral("notesField"));
  setLineRange(notes, kNotesMinLines, kNotesMaxLines);
  formColumn->addWidget(captioned(QStringLiteral("Name"), name));
  formColumn->addSpacing(12);
  formColumn->addWidget(captioned(QStringLiteral("Notes"), notes));

  auto* scroll = new QScrollArea;
  // The scroll area resizes the form to its viewport, and the form's fixed width matches the
  // area's own, so only the height can need scrolling.
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(form);
  // The fields sit on the dialog's own surface, not the window colour.
  scroll->viewport()->setAutoFillBackground(false);
  form->setAutoFillBackground(false);
  scroll->setFixedWidth(kFormWidth);
  // Read after both fields are in, so the hint covers the whole form.
  scroll->setMinimumHeight(form->sizeHint().height());
  column->addWidget(scroll);

  std::optional<NameAndNotes> answer;
  // The answer is held by reference; it lives in the coroutine's frame, which is kept while the
  // dialog runs.
  auto submit = [d = dialog.get(), name, notes, &answer] {
    const QString trimmed = name->text().trimmed();
    if (trimmed.isEmpty()) return;
    answer = NameAndNotes{trimmed, notes->toPlainText().trimmed()};
    d->accept();
  };
  QPushButton* create = filledButton(QStringLiteral("Create"));
  create->setObjectName(QStringLiteral("createButton"));
  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"), create, submit);
  QObject::connect(name, &QLineEdit::returnPressed, dialog.get(), submit);
  name->setFocus(Qt::OtherFocusReason);

  // A QCoro task starts at once, so the dialog is already open here and the co_await below only
  // waits for its end.
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return answer;
}

}  // namespace lumenfold
