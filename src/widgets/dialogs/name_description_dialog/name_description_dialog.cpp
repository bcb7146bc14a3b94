/*
 * Asks for a name and notes in a modal form and hands both back through a coroutine. The fields
 * sit in a scroll area above a row with Cancel and Create. Create and Return in the name field run
 * the same submit step, which stores the trimmed values and accepts; every other ending returns
 * nullopt.
 */
#include "widgets/dialogs/name_description_dialog/name_description_dialog.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include "widgets/dialogs/dialog_parts.h"
#include "widgets/dialogs/modal.h"

namespace lumenfold {

namespace {

constexpr int kFormWidth = 380;
constexpr int kNotesMinLines = 2;
constexpr int kNotesMaxLines = 4;

QLabel* fieldLabel(const QString& text) {
  QLabel* label = mutedLine(text);
  label->setWordWrap(false);
  return label;
}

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
  // Tab moves on to the next field instead of being typed into the notes.
  notes->setTabChangesFocus(true);
  // The box's height is counted in text lines plus its border and document margin on both sides.
  // With a line of 16, a frame width of 1 and a margin of 4, frame is 10, so the box may be 42 to
  // 74 pixels high.
  const int line = notes->fontMetrics().lineSpacing();
  const int frame =
      2 * (notes->frameWidth() + static_cast<int>(notes->document()->documentMargin()));
  notes->setMinimumHeight(kNotesMinLines * line + frame);
  notes->setMaximumHeight(kNotesMaxLines * line + frame);
  formColumn->addWidget(fieldLabel(QStringLiteral("Name")));
  formColumn->addWidget(name);
  formColumn->addSpacing(12);
  formColumn->addWidget(fieldLabel(QStringLiteral("Notes")));
  formColumn->addWidget(notes);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(form);
  scroll->setFixedWidth(kFormWidth);
  scroll->setMinimumHeight(form->sizeHint().height());
  column->addWidget(scroll);

  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* create = filledButton(QStringLiteral("Create"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  create->setObjectName(QStringLiteral("createButton"));
  column->addLayout(dialogButtonRow({cancel, create}));

  std::optional<NameAndNotes> answer;
  auto submit = [d = dialog.get(), name, notes, &answer] {
    const QString trimmed = name->text().trimmed();
    // A name of spaces only leaves the dialog open with nothing stored.
    if (trimmed.isEmpty()) return;
    answer = NameAndNotes{trimmed, notes->toPlainText().trimmed()};
    d->accept();
  };
  // done() closes the dialog directly, while ModalDialog::reject() would do nothing in one that
  // isn't dismissible.
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(QDialog::Rejected); });
  QObject::connect(create, &QPushButton::clicked, dialog.get(), submit);
  // Return in the notes starts a new line there, so only the name field submits on it.
  QObject::connect(name, &QLineEdit::returnPressed, dialog.get(), submit);
  name->setFocus(Qt::OtherFocusReason);

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return answer;
}

}  // namespace lumenfold
