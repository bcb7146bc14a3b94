#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/kit/share_session.h"

namespace lumenfold {

class AppState;

struct ConfirmOptions {
  std::optional<QString> message{};
  // Shown as the body instead of the message; the dialog takes it over.
  QWidget* content = nullptr;
  QString confirmLabel = QStringLiteral("Delete");
  QString cancelLabel = QStringLiteral("Cancel");
  // Fills the confirm button with the error colour.
  bool destructive = false;
  // Shown above the title; the dialog takes it over.
  QWidget* icon = nullptr;
  bool barrierDismissible = true;
};

// True only when the confirm button was pressed.
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, ConfirmOptions options = {});

enum class TextCapitalization { none, words, sentences, characters };

struct PromptTextOptions {
  QString initial{};
  std::optional<QString> hintText{};
  std::optional<QString> helperText{};
  QString confirmLabel = QStringLiteral("Save");
  QString cancelLabel = QStringLiteral("Cancel");
  TextCapitalization capitalization = TextCapitalization::none;
  bool selectAll = false;
};

// The trimmed text (possibly empty) on confirm; none when cancelled or
// dismissed.
QCoro::Task<std::optional<QString>> promptTextDialog(QWidget* context, QString title,
                                                     PromptTextOptions options = {});

struct PersonNameOptions {
  QString initial{};
  std::optional<QString> helperText{};
  QString cancelLabel = QStringLiteral("Cancel");
};

// A name, or none when cancelled or left blank.
QCoro::Task<std::optional<QString>> promptPersonNameDialog(QWidget* context, QString title,
                                                           QString hint,
                                                           PersonNameOptions options = {});

// Copies the link, then says so on the snack bar when one is in reach.
void copyLinkWithSnack(QWidget* context, const QString& link);

// A record in a share the user may only view: says so on the snack bar and
// answers true, so the editor keeps its values and writes nothing.
bool refuseViewOnly(QWidget* context, const AppState& app, const std::optional<QString>& shareId);
// Ticks or unticks a task or subtask; one in a view-only share stays as it
// is, the snack bar says why and the answer is false.
bool toggleTaskDone(QWidget* context, AppState& app, const QString& taskId);

// Deleting the record means leaving its share: the user is a member.
bool sharedDeleteLeaves(const ShareSession* cloud, const std::optional<ShareHead>& share);

// The share line of a record editor. Without a share id: a share button
// when `shareable`, else an empty widget. With one: the manage button and
// the member avatars.
QWidget* shareSectionRow(QWidget* context, bool shareable, const QString& manageLabel,
                         std::function<void()> onShare, ShareSession* cloud,
                         const std::optional<QString>& shareId, const QString& shareLabel);

// Asks, creates the share, then opens member management of the new share.
QCoro::Task<> shareRecordFlow(QWidget* context, QString explanation,
                              std::function<void()> afterShare, ShareSession* cloud,
                              std::function<QCoro::Task<std::optional<ShareHead>>()> create,
                              QString title);

// True when the share is gone for this user: the owner deletes it for
// everyone after a question, a member leaves it at once.
QCoro::Task<bool> deleteOrLeaveShareFlow(QWidget* context, QString message, ShareSession* cloud,
                                         ShareHead share);

}  // namespace lumenfold
