/*
 * Asks in a modal dialog how far a change to a repeating record reaches, and carries the choice
 * through the dialog's integer result. Each scope button closes the dialog with its scope shifted
 * past Qt's own codes, and the coroutine shifts it back once the dialog is done. Cancelling comes
 * out as no answer.
 */
#include "widgets/kit/series_scope_dialog.h"

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/modal.h"

namespace lumenfold {

namespace {

// Result codes past Accepted; Rejected stays "no answer".
constexpr int kCodeOffset = 10;

// A scope with the underlying value 1 becomes 11, clear of QDialog's Rejected (0) and Accepted
// (1).
int codeOf(SeriesScope scope) { return kCodeOffset + static_cast<int>(scope); }

}  // namespace

QCoro::Task<std::optional<SeriesScope>> showSeriesScopeDialog(QWidget* context, bool deleting,
                                                              bool forTask) {
  const QString kind = forTask ? QStringLiteral("task") : QStringLiteral("event");
  const QString title =
      (deleting ? QStringLiteral("Delete recurring ") : QStringLiteral("Edit recurring ")) + kind;
  const QString text = QStringLiteral("Apply ") +
                       (deleting ? QStringLiteral("the deletion") : QStringLiteral("changes")) +
                       QStringLiteral(" to:");

  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("seriesScopeDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(280);
  auto* column = dialogColumn(dialog.get(), title);
  column->addWidget(dialogBody(text));

  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* one = textButton(QStringLiteral("This ") + kind);
  QPushButton* future = textButton(QStringLiteral("This & following"));
  QPushButton* all = textButton(QStringLiteral("All ") + kind + QStringLiteral("s"));
  column->addLayout(dialogButtonRow({cancel, one, future, all}));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(QDialog::Rejected); });
  for (auto [button, scope] :
       {std::pair{one, SeriesScope::one}, std::pair{future, SeriesScope::future},
        std::pair{all, SeriesScope::all}}) {
    // The code is captured by value, because the loop variables are gone by the time a button is
    // clicked.
    QObject::connect(button, &QPushButton::clicked, dialog.get(),
                     [d = dialog.get(), code = codeOf(scope)] { d->done(code); });
  }

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // An empty result and both of Qt's own codes lie outside the shifted range, so subtracting the
  // offset is reached only for a scope button's code.
  if (!result || *result < kCodeOffset) co_return std::nullopt;
  co_return static_cast<SeriesScope>(*result - kCodeOffset);
}

}  // namespace lumenfold
