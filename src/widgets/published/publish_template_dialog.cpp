/*
 * Runs the dialog that publishes a template as a link and later updates, copies or withdraws that
 * link. The services hold the state: rebuild() empties the column and fills it again from them,
 * choosing the publish form or the link view by whether a link exists for the source id. Buttons
 * start coroutines on the services, whose change signals bring the dialog back to rebuild(). Since
 * the dialog can go away during a wait, the coroutines that use it afterwards check a QPointer
 * first.
 */
#include "widgets/published/publish_template_dialog.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/profile_service.h"
#include "state/sync/published_templates_service.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/published/published_icons.h"
#include "widgets/published/published_receive_dialog.h"

namespace lumenfold {

namespace {

// Keeps what mutedLine() sets up but takes its colour role from the normal window text.
QLabel* smallLine(const QString& text) {
  QLabel* label = mutedLine(text);
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

}  // namespace

QString publishedDateText(const QWidget* context, DateTime at) {
  // The day is taken after converting to local time, as it can differ: 23:30 UTC on 4 May is
  // already 5 May at UTC+2. Without a context the default locale is used.
  const DateTime local = at.toLocal();
  const QLocale locale = context ? context->locale() : QLocale();
  return locale.toString(QDate(local.year(), local.month(), local.day()), QLocale::ShortFormat);
}

// The session is kept by reference and must outlive the dialog. The payload is kept as a function,
// not a value, so that a later publish or update builds it afresh.
PublishDialog::PublishDialog(CloudSession& session, std::function<QString()> buildPayload,
                             QString kind, QString name, QString sourceId, QWidget* context)
    : ModalDialog(context),
      session_(session),
      buildPayload_(std::move(buildPayload)),
      kind_(std::move(kind)),
      name_(std::move(name)),
      sourceId_(std::move(sourceId)) {
  setObjectName(QStringLiteral("publishDialog"));
  column_ = dialogColumn(this, QString());
  fitContentWidth(this, column_, kContentWidth);
  connect(&session_.published(), &PublishedTemplatesService::changed, this, &PublishDialog::rebuild);
  connect(&session_.profile(), &ProfileService::changed, this, &PublishDialog::rebuild);
  rebuild();
}

void PublishDialog::rebuild() {
  // Widgets from the previous pass do not outlast this, so none of them is kept in a member. The
  // column itself stays and is refilled.
  clearLayout(column_);
  const PublishedTemplate* link = session_.published().bySourceId(sourceId_);
  if (link) {
    buildPublished(link->id);
  } else {
    buildUnpublished();
  }
  // The two views and the optional error line differ in height, so the dialog is fitted again
  // after each pass.
  fitDialogHeight(this, column_);
}

void PublishDialog::addErrorLine() {
  const std::optional<QString>& error = session_.published().error();
  if (!error) return;
  column_->addSpacing(tokens::kSpaceLg);
  QLabel* line = smallLine(*error);
  line->setObjectName(QStringLiteral("errorLine"));
  // Without a theme scope the line still appears, in its ordinary colour.
  if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
    const Theme& t = themes->theme();
    line->setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.error).name()));
  }
  column_->addWidget(line);
}

void PublishDialog::buildUnpublished() {
  const PublishedTemplatesService& published = session_.published();
  // A missing name and one made of spaces both end up empty here, and both lead to the button that
  // asks for a name.
  const QString displayName = session_.profile().displayName().value_or(QString()).trimmed();
  const QString title = QStringLiteral("Publish \"") + name_ + u'"';
  setWindowTitle(title);
  column_->addWidget(dialogTitle(title));
  column_->addWidget(dialogBody(QStringLiteral(
      "Anyone with the link can see EVERYTHING in this template — names, descriptions, and notes. "
      "They get their own copy; your original stays yours.")));
  column_->addSpacing(tokens::kSpaceLg);
  // This payload serves the summary alone; clicking Publish builds another.
  QLabel* summary = smallLine(publishedSummary(kind_, buildPayload_()));
  summary->setObjectName(QStringLiteral("summaryLine"));
  column_->addWidget(summary);
  column_->addSpacing(tokens::kSpaceXs);
  QLabel* author = mutedLine(
      displayName.isEmpty()
          ? QStringLiteral("Publishing needs a display name (shown as the author on the link page).")
          : QStringLiteral("Published as ") + displayName + QStringLiteral(" · ") +
                QString::number(published.mine().size()) + u'/' +
                QString::number(PublishedTemplatesService::kMaxLinks) + QStringLiteral(" links used"));
  author->setObjectName(QStringLiteral("authorLine"));
  column_->addWidget(author);
  addErrorLine();

  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QPushButton* action = nullptr;
  // Publishing is not offered until a name exists. Once the profile service reports one, rebuild()
  // replaces this button with the publish button.
  if (displayName.isEmpty()) {
    action = filledButton(QStringLiteral("Set a display name…"));
    action->setObjectName(QStringLiteral("displayNameButton"));
    action->setEnabled(!published.busy());
    connect(action, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = askDisplayName(); });
  } else {
    action = filledButton(published.busy() ? QStringLiteral("Publishing…") : QStringLiteral("Publish link"));
    action->setObjectName(QStringLiteral("publishButton"));
    action->setIcon(publishedIcon(PublishedMark::globe, action->palette().color(QPalette::ButtonText)));
    // Disabled during a request so that a second click cannot start another, and also when the
    // link quota is used up.
    action->setEnabled(!published.busy() && !published.quotaReached());
    connect(action, &QPushButton::clicked, this, [this] {
      [[maybe_unused]] auto run =
          session_.published().publish(kind_, name_, buildPayload_(), sourceId_);
    });
  }
  column_->addSpacing(tokens::kSpaceLg);
  column_->addLayout(dialogButtonRow({cancel, action}));
}

void PublishDialog::buildPublished(const QString& id) {
  const PublishedTemplatesService& published = session_.published();
  // The record may be missing, so it is checked before its date is read; the address needs nothing
  // but the id.
  const PublishedTemplate* link = published.byId(id);
  const QString url = PublishedTemplatesService::linkFor(id);
  const QString title = u'"' + name_ + QStringLiteral("\" is published");
  setWindowTitle(title);
  column_->addWidget(dialogTitle(title));
  QLabel* linkText = dialogBody(url);
  linkText->setObjectName(QStringLiteral("linkText"));
  linkText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column_->addWidget(linkText);
  column_->addSpacing(tokens::kSpaceMd);
  column_->addWidget(mutedLine(
      QStringLiteral("Updating replaces what the link serves with the current version — copies "
                     "people already imported are untouched.")));
  if (link && link->updatedAt) {
    column_->addSpacing(tokens::kSpaceXs);
    QLabel* updated =
        mutedLine(QStringLiteral("Last updated ") + publishedDateText(this, *link->updatedAt));
    updated->setObjectName(QStringLiteral("updatedLine"));
    column_->addWidget(updated);
  }
  addErrorLine();

  QPushButton* unpublish = destructiveTextButton(QStringLiteral("Unpublish"));
  unpublish->setObjectName(QStringLiteral("unpublishButton"));
  unpublish->setEnabled(!published.busy());
  // The id is captured by value because the parameter refers to a string inside the service's
  // record, which may have changed or gone by the time of the click.
  connect(unpublish, &QPushButton::clicked, this,
          [this, id] { [[maybe_unused]] auto run = unpublishLink(id); });
  auto* update = new QPushButton(buttonText(QStringLiteral("Update link")));
  update->setObjectName(QStringLiteral("updateButton"));
  update->setAutoDefault(false);
  update->setEnabled(!published.busy());
  connect(update, &QPushButton::clicked, this, [this, id] { [[maybe_unused]] auto run = updateLink(id); });
  QPushButton* copy = filledButton(QStringLiteral("Copy link"));
  copy->setObjectName(QStringLiteral("copyButton"));
  copy->setIcon(glyphIcon(Glyph::link, copy->palette().color(QPalette::ButtonText)));
  // Stays enabled while the service is busy, as copying needs just the address already worked out.
  connect(copy, &QPushButton::clicked, this, [this, url] { copyLinkWithSnack(this, url); });
  column_->addSpacing(tokens::kSpaceLg);
  column_->addLayout(dialogButtonRow({unpublish, update, copy}));
}

QCoro::Task<> PublishDialog::askDisplayName() {
  QPointer<PublishDialog> self(this);
  QCoro::Task<std::optional<QString>> asking = promptTextDialog(this, QStringLiteral("Display name"));
  const std::optional<QString> answer = co_await asking;
  // The dialog may have been destroyed while the prompt was open, so it is checked before session_
  // is read through it. A cancelled or empty answer leaves the name as it was.
  if (!self || !answer || answer->isEmpty()) co_return;
  co_await session_.profile().setDisplayName(*answer);
}

// The id is taken by value so that the coroutine holds its own copy. A rebuild during the wait can
// delete the button whose handler started it, along with the captured string.
QCoro::Task<> PublishDialog::updateLink(QString id) {
  QPointer<PublishDialog> self(this);
  QCoro::Task<bool> updating = session_.published().republish(id, name_, buildPayload_());
  const bool done = co_await updating;
  // A failed update gets no success message, and neither does a dialog closed in the meantime.
  if (!done || !self || !self->isVisible()) co_return;
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(this)) {
    messenger->showSnackBar(QStringLiteral("Link updated to the current version"));
  }
}

QCoro::Task<> PublishDialog::unpublishLink(QString id) {
  QPointer<PublishDialog> self(this);
  ConfirmOptions options;
  options.message = QStringLiteral(
      "The link stops working immediately. Copies people already imported are theirs to keep.");
  options.confirmLabel = QStringLiteral("Unpublish");
  QCoro::Task<bool> asking = confirmDialog(this, QStringLiteral("Unpublish this link?"), options);
  const bool confirmed = co_await asking;
  // Checked before session_ is used again, since the dialog may have gone while the question was
  // open.
  if (!confirmed || !self) co_return;
  QCoro::Task<bool> removing = session_.published().unpublish(id);
  const bool done = co_await removing;
  // The second wait needs a second check. The dialog closes itself on success; after a failure it
  // stays open.
  if (done && self && self->isVisible()) self->accept();
}

QCoro::Task<> showPublishTemplateDialog(QWidget* context, std::function<QString()> buildPayload,
                                        QString kind, QString name, QString sourceId) {
  CloudSession* session = CloudSessionScope::sessionOf(context);
  // Tested in this order so that a context without a session ends here before its account is asked
  // for.
  if (!session || !session->auth().uid() || !session->auth().emailVerified()) co_return;
  DialogHandle<PublishDialog> dialog(
      new PublishDialog(*session, std::move(buildPayload), kind, name, sourceId, context));
  // The handle stays in the coroutine's frame through this wait, and the dialog's result code is
  // not used.
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

}  // namespace lumenfold
