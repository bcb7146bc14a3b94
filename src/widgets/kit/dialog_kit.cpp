/*
 * Runs the small modal conversations of the record editors as coroutines: confirming, asking for a
 * text or name, sharing a record, and deleting or leaving a share. The dialogs are assembled from
 * the shared dialog parts in a ModalDialog and then awaited; the share flows await such a question
 * first and the session's work after it. A wait can outlast the widget that asked, so the flows
 * hold it in a QPointer and test it with stillOnScreen before they go on. Refusals and failures
 * are told on the snack bar found from that widget.
 */
#include "widgets/kit/dialog_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kPromptMinWidth = 340;
constexpr int kConfirmMinWidth = 280;
constexpr int kConfirmMaxWidth = 440;

// Both words and sentences end at ImhNone: no restriction is set, and capitals are left to the
// input method.
Qt::InputMethodHints hintsFor(TextCapitalization capitalization) {
  switch (capitalization) {
    case TextCapitalization::none:
      return Qt::ImhNoAutoUppercase;
    case TextCapitalization::characters:
      return Qt::ImhUppercaseOnly;
    case TextCapitalization::words:
    case TextCapitalization::sentences:
      break;
  }
  return Qt::ImhNone;
}

// A dialog sends its focus widget a Tab focus-in when it opens, which makes
// a line edit select everything; the prompt decides that itself.
class PromptField : public QLineEdit {
 public:
  PromptField(const QString& text, bool selectAll) : QLineEdit(text), selectAll_(selectAll) {}

 protected:
  // The base handler runs first, since its select-all is what gets undone here. Only the first
  // focus-in is corrected; after that opened_ lets tabbing back in select as in any line edit.
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    if (opened_) return;
    opened_ = true;
    if (selectAll_) {
      selectAll();
    } else {
      deselect();
      end(false);
    }
  }

 private:
  bool selectAll_;
  bool opened_ = false;
};

// The sharing service's own words win over the fixed fallback.
void showShareFailure(QWidget* context, const ShareSession* cloud, const QString& fallback) {
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context);
  if (!messenger) return;
  // An empty error text counts as none, so the fallback is shown rather than a blank bar.
  const std::optional<QString> error = cloud ? cloud->shareErrorText() : std::nullopt;
  messenger->showSnackBar(error && !error->isEmpty() ? *error : fallback);
}

}  // namespace

QCoro::Task<bool> confirmDialog(QWidget* context, QString title, ConfirmOptions options) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context, options.barrierDismissible));
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(kConfirmMinWidth);
  dialog->setMaximumWidth(kConfirmMaxWidth);

  // The column is made without a title so that the icon can go in first; the title label follows
  // by hand.
  auto* column = dialogColumn(dialog.get(), QString());
  if (options.icon) column->addWidget(options.icon, 0, Qt::AlignHCenter);
  column->addWidget(dialogTitle(title));
  // The content widget wins over the message. With neither, the body is an empty label.
  column->addWidget(options.content ? options.content
                                    : dialogBody(options.message.value_or(QString())));
  addCancelConfirmRow(dialog.get(), column, options.cancelLabel,
                      filledButton(options.confirmLabel, options.destructive));

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // A dialog that ends without a result leaves the optional empty, which compares unequal to
  // Accepted and so counts as a no.
  co_return result == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> promptTextDialog(QWidget* context, QString title,
                                                     PromptTextOptions options) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("promptTextDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(kPromptMinWidth);

  auto* column = dialogColumn(dialog.get(), title);
  // With nothing to select, the field takes the other path and just puts the caret at the end.
  auto* field = new PromptField(options.initial, options.selectAll && !options.initial.isEmpty());
  field->setObjectName(QStringLiteral("promptField"));
  if (options.hintText) field->setPlaceholderText(*options.hintText);
  field->setInputMethodHints(hintsFor(options.capitalization));
  auto* fieldBox = new QVBoxLayout;
  fieldBox->setSpacing(4);
  fieldBox->addWidget(field);
  if (options.helperText) fieldBox->addWidget(mutedLine(*options.helperText));
  column->addLayout(fieldBox);

  addCancelConfirmRow(dialog.get(), column, options.cancelLabel,
                      filledButton(options.confirmLabel));
  co_return co_await runTextFieldModal(dialog.get(), field);
}

// Runs promptTextDialog and folds a blank answer into none, so the caller has a single case to
// test. selectAll keeps its default of false, so an existing name opens with the caret behind it.
QCoro::Task<std::optional<QString>> promptPersonNameDialog(QWidget* context, QString title,
                                                           QString hint,
                                                           PersonNameOptions options) {
  PromptTextOptions prompt{.initial = options.initial,
                           .hintText = hint,
                           .helperText = options.helperText,
                           .confirmLabel = QStringLiteral("Save"),
                           .cancelLabel = options.cancelLabel,
                           .capitalization = TextCapitalization::words};
  QCoro::Task<std::optional<QString>> asking =
      promptTextDialog(context, std::move(title), std::move(prompt));
  const std::optional<QString> answer = co_await asking;
  if (!answer || answer->isEmpty()) co_return std::nullopt;
  co_return answer;
}

void copyLinkWithSnack(QWidget* context, const QString& link) {
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context);
  QGuiApplication::clipboard()->setText(link);
  if (messenger) messenger->showSnackBar(QStringLiteral("Link copied"));
}

// Answers false, letting the caller go on, for a record without a share id or in a share the user
// may edit. The refusal holds even when no snack bar is in reach to explain it.
bool refuseViewOnly(QWidget* context, const AppState& app, const std::optional<QString>& shareId) {
  if (!shareId || app.canEditShare(shareId)) return false;
  if (SnackBarMessenger* snacks = SnackBarMessenger::maybeOf(context))
    snacks->showSnackBar(QStringLiteral("View only — ask the owner for edit access."));
  return true;
}

// An id that names no task also answers false, but without a message. parentId tells a subtask
// from a task, and AppState has a separate toggle for the two. True means the toggle was called,
// not that its outcome was checked.
bool toggleTaskDone(QWidget* context, AppState& app, const QString& taskId) {
  const std::shared_ptr<Task> task = app.taskById(taskId);
  if (!task || refuseViewOnly(context, app, task->shareId)) return false;
  if (task->parentId) {
    app.toggleSubtask(taskId);
  } else {
    app.toggleTaskComplete(taskId);
  }
  return true;
}

// Compares uids: the owner gets false, anyone else true. Without a session or a share there is
// nothing to leave, so the answer is false.
bool sharedDeleteLeaves(const ShareSession* cloud, const std::optional<ShareHead>& share) {
  if (!cloud || !share) return false;
  return share->ownerUid != cloud->uid();
}

// Builds a row without a parent, which the caller places. The click handlers use the row as their
// context object, so the connections end when it is destroyed.
QWidget* shareSectionRow(QWidget* context, bool shareable, const QString& manageLabel,
                         std::function<void()> onShare, ShareSession* cloud,
                         const std::optional<QString>& shareId, const QString& shareLabel) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("shareSectionRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  if (!shareId) {
    if (!shareable) {
      // The caller still gets a widget to put in its layout, but one that takes no room.
      row->setFixedSize(0, 0);
      return row;
    }
    QPushButton* share = textButton(shareLabel);
    share->setObjectName(QStringLiteral("shareButton"));
    share->setIcon(glyphIcon(Glyph::peopleOutlined, share->palette().color(QPalette::ButtonText),
                             tokens::kIconMd));
    share->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    // The callback is copied into the handler, as the click comes long after this function has
    // returned. An empty one makes the click do nothing, where calling it would throw.
    QObject::connect(share, &QPushButton::clicked, row, [onShare] {
      if (onShare) onShare();
    });
    layout->addWidget(share);
    layout->addStretch(1);
    return row;
  }

  QPushButton* manage = textButton(manageLabel);
  manage->setObjectName(QStringLiteral("manageShareButton"));
  QPalette palette = manage->palette();
  const QColor grey = palette.color(QPalette::PlaceholderText);
  manage->setIcon(glyphIcon(Glyph::peopleFilled, grey, tokens::kIconMd));
  manage->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  // The click may come after the context widget is gone, so it is watched through a QPointer, and
  // the id is copied out of the caller's reference. The session is held as a plain pointer and has
  // to outlive the row.
  QPointer<QWidget> view(context);
  QObject::connect(manage, &QPushButton::clicked, row, [view, cloud, id = *shareId] {
    if (cloud && view) cloud->showManageShareDialog(view, id);
  });
  layout->addWidget(manage);
  layout->addStretch(1);
  if (cloud) layout->addWidget(cloud->createMemberAvatars(*shareId, row));
  return row;
}

// The callables are taken by value because they run after the first wait, when a caller's
// temporaries may be gone. The view is tested again after the question, after the creation and
// after afterShare.
QCoro::Task<> shareRecordFlow(QWidget* context, QString explanation,
                              std::function<void()> afterShare, ShareSession* cloud,
                              std::function<QCoro::Task<std::optional<ShareHead>>()> create,
                              QString title) {
  QPointer<QWidget> view(context);
  QCoro::Task<bool> asking = confirmDialog(
      context, title, {.message = explanation, .confirmLabel = QStringLiteral("Share")});
  const bool confirmed = co_await asking;
  if (!confirmed || !stillOnScreen(view)) co_return;

  QCoro::Task<std::optional<ShareHead>> creating = create();
  const std::optional<ShareHead> share = co_await creating;
  // A share made while the view went away stays made; the flow only stops talking about it.
  if (!stillOnScreen(view)) co_return;
  if (!share) {
    showShareFailure(view, cloud, QStringLiteral("Couldn't create the share."));
    co_return;
  }
  // Runs once the share exists and before member management opens. The callback may close the
  // view, hence the test on the next line.
  if (afterShare) afterShare();
  if (!stillOnScreen(view) || !cloud) co_return;
  QCoro::Task<> managing = cloud->showManageShareDialog(view, share->id);
  co_await managing;
}

// The owner is asked and then deletes, a member leaves without a question, and message is used
// only for the owner. For example, with ownerUid "a" a session of uid "a" takes the first path and
// one of uid "b" the second.
QCoro::Task<bool> deleteOrLeaveShareFlow(QWidget* context, QString message, ShareSession* cloud,
                                         ShareHead share) {
  if (!cloud) co_return false;
  QPointer<QWidget> view(context);
  if (!sharedDeleteLeaves(cloud, share)) {
    QCoro::Task<bool> asking =
        confirmDialog(context, QStringLiteral("Delete for everyone?"), {.message = message});
    const bool confirmed = co_await asking;
    if (!confirmed || !stillOnScreen(view)) co_return false;
    QCoro::Task<bool> deleting = cloud->deleteShare(share.id);
    const bool deleted = co_await deleting;
    // A view gone by now answers false even if the deletion went through, so false alone does not
    // prove that the share still exists.
    if (!stillOnScreen(view)) co_return false;
    if (!deleted) showShareFailure(view, cloud, QStringLiteral("Couldn't delete the share."));
    co_return deleted;
  }
  QCoro::Task<bool> leaving = cloud->leaveShare(share.id);
  const bool left = co_await leaving;
  if (!stillOnScreen(view)) co_return false;
  if (!left) showShareFailure(view, cloud, QStringLiteral("Couldn't leave the share."));
  co_return left;
}

}  // namespace lumenfold
