/*
 * Shows what a published template link holds and lets the user take a copy of it. The dialog opens
 * on a spinner, and fetch() then stores its outcome in result_ and rebuilds the column as either
 * an offer or an "unavailable" notice. Task templates go straight from a button to runImport().
 * Projects pass through importProject() first, which parses the tree and may ask about tags. Both
 * paths end in runImport(), which closes the dialog and reports on the snack bar. The coroutines
 * can outlive the dialog, so they hold it by QPointer and check it after waiting.
 */
#include "widgets/published/published_receive_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/exchange/project_tree_codec.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/published_templates_service.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/import_tags_dialog.h"

namespace lumenfold {

namespace {

// Only exactly 1 takes the singular, so an empty list reads "0 goals". The suffixes carry their
// own leading space.
QString counted(qsizetype n, const char* one, const char* many) {
  return QString::number(n) + QLatin1String(n == 1 ? one : many);
}

// The number of elements of a list field; missing or null is 0, anything
// else but a list is a fault of the document.
qsizetype listSize(const Json& doc, const char* key) {
  const auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return 0;
  if (!it->is_array()) throw FormatError(QString());
  return qsizetype(it->size());
}

// Every kind other than "project" is named as a task template, the same split that buildContent()
// makes.
QString kindName(const QString& kind) {
  return kind == QLatin1String("project") ? QStringLiteral("Project template")
                                          : QStringLiteral("Task template");
}

}  // namespace

// For a project with 4 goals, 1 task and 1 canvas this gives "4 goals · 1 task". For a batch of 2
// whose host has 3 subtasks it gives "Task template · batch of 2 · 3 subtasks". It is display text
// only, so a payload that fails here still gets its import buttons, and the import reports its own
// error.
QString publishedSummary(const QString& kind, const QString& payload) {
  try {
    const Json doc = Json::parse(payload.toStdString());
    if (!doc.is_object()) return kindName(kind);
    QStringList parts;
    if (kind == QLatin1String("project")) {
      parts << counted(listSize(doc, "goals"), " goal", " goals")
            << counted(listSize(doc, "tasks"), " task", " tasks");
      const qsizetype canvases = listSize(doc, "canvases");
      // A single canvas goes unmentioned; the count appears from two upwards.
      if (canvases > 1) parts << QString::number(canvases) + QStringLiteral(" canvases");
      return parts.join(QStringLiteral(" · "));
    }
    // Called for its check alone: it throws when the field is present but is neither a list nor
    // null, which the lookup below would pass over.
    listSize(doc, "templates");
    std::vector<const Json*> templates;
    // These pointers lead into doc, which must stay alive and unchanged while they are used.
    // Entries that are not objects are dropped, so the batch count covers usable templates only.
    if (const auto it = doc.find("templates"); it != doc.end() && it->is_array()) {
      for (const Json& t : *it)
        if (t.is_object()) templates.push_back(&t);
    }
    if (templates.empty()) return kindName(kind);
    // The first template stands in as host when hostId is missing or matches none of them.
    const Json* host = templates.front();
    if (const auto hostId = doc.find("hostId"); hostId != doc.end()) {
      for (const Json* t : templates) {
        const auto id = t->find("id");
        if (id != t->end() && *id == *hostId) {
          host = t;
          break;
        }
      }
    }
    const qsizetype subtasks = listSize(*host, "subtasks");
    parts << kindName(kind);
    if (templates.size() > 1) parts << QStringLiteral("batch of ") + QString::number(templates.size());
    if (subtasks > 0) parts << counted(subtasks, " subtask", " subtasks");
    return parts.join(QStringLiteral(" · "));
  } catch (const std::exception&) {
    return kindName(kind);
  }
}

// The dialog's width must be fixed before this is called, because wrapped text gets its height
// from that width.
void fitDialogHeight(QDialog* dialog, QLayout* column) {
  if (dialog->isVisible()) showAdded(column);
  // Forces the pending layout work now; otherwise the sizes read below could still be those of the
  // old content.
  column->activate();
  const int height = column->hasHeightForWidth() ? column->totalHeightForWidth(dialog->width())
                                                 : column->totalSizeHint().height();
  // The minimum has to change before the resize: a larger minimum left from earlier content would
  // stop the dialog from shrinking.
  dialog->setMinimumHeight(height);
  dialog->resize(dialog->width(), height);
}

PublishedReceiveDialog::PublishedReceiveDialog(QString id, QWidget* context)
    : ModalDialog(context), id_(std::move(id)) {
  setObjectName(QStringLiteral("publishedReceiveDialog"));
  setFixedWidth(kWidth);
  // column_ has to exist before rebuild(), which clears and refills it. As loading_ starts out
  // true, this first build shows the spinner.
  column_ = dialogColumn(this, QString());
  rebuild();
  // After the first frame, as the dialog is on screen.
  QTimer::singleShot(0, this, [this] { [[maybe_unused]] auto run = fetch(); });
}

// With an empty id or no session there is nothing to wait for: found stays empty and the rebuild
// shows the unavailable notice.
QCoro::Task<> PublishedReceiveDialog::fetch() {
  QPointer<PublishedReceiveDialog> self(this);
  std::optional<PublishedTemplate> found;
  CloudSession* session = id_.isEmpty() ? nullptr : CloudSessionScope::sessionOf(this);
  if (session) {
    QCoro::Task<std::optional<PublishedTemplate>> fetching = session->published().fetchPublic(id_);
    found = co_await fetching;
  }
  // The dialog may have been closed and destroyed during the wait. Until this check only locals of
  // the coroutine may be touched, no members.
  if (!self) co_return;
  loading_ = false;
  result_ = std::move(found);
  rebuild();
}

void PublishedReceiveDialog::rebuild() {
  buildContent();
  fitDialogHeight(this, column_);
}

// Builds one of three states from loading_ and result_: spinner, unavailable, or offer. The old
// content is cleared first, so no pointer to a widget of an earlier build may be kept.
void PublishedReceiveDialog::buildContent() {
  clearLayout(column_);
  const auto addButtons = [this](std::initializer_list<QWidget*> buttons) {
    column_->addSpacing(tokens::kSpaceLg);
    column_->addLayout(dialogButtonRow(buttons));
  };
  if (loading_) {
    auto* box = new QWidget;
    box->setFixedHeight(kLoadingHeight);
    auto* spinner = new QProgressBar(box);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // An equal minimum and maximum makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    auto* centred = new QVBoxLayout(box);
    centred->addWidget(spinner, 0, Qt::AlignCenter);
    column_->addWidget(box);
    return;
  }
  // A failed fetch, a missing payload and an empty one all end here, so the code below may
  // dereference both optionals.
  if (!result_ || !result_->payload || result_->payload->isEmpty()) {
    setWindowTitle(QStringLiteral("Link unavailable"));
    column_->addWidget(dialogTitle(QStringLiteral("Link unavailable")));
    column_->addWidget(dialogBody(QStringLiteral(
        "This template link is no longer available — it may have been unpublished, or the link "
        "is wrong.")));
    QPushButton* close = textButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    addButtons({close});
    return;
  }
  const PublishedTemplate& t = *result_;
  const bool project = t.kind == QLatin1String("project");
  const QString title = t.name.isEmpty() ? QStringLiteral("Shared template") : t.name;
  setWindowTitle(title);
  column_->addWidget(dialogTitle(title));
  if (!t.authorName.isEmpty()) {
    QLabel* author = mutedLine(QStringLiteral("by ") + t.authorName);
    author->setObjectName(QStringLiteral("authorLine"));
    author->setFont(font());
    column_->addWidget(author);
    column_->addSpacing(tokens::kSpaceMd);
  }
  QLabel* summary = dialogBody(publishedSummary(t.kind, *t.payload));
  summary->setObjectName(QStringLiteral("summaryLine"));
  column_->addWidget(summary);
  column_->addSpacing(tokens::kSpaceLg);
  column_->addWidget(mutedLine(
      project ? QStringLiteral("Create a live project from it now, or keep it in your template "
                               "library for later.")
              : QStringLiteral("Add it to today as a task now, or keep it in your template "
                               "library for later.")));

  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* keep = new QPushButton(
      buttonText(project ? QStringLiteral("Add to my templates") : QStringLiteral("Save as template")));
  keep->setObjectName(QStringLiteral("keepButton"));
  // Inside a dialog a push button is auto-default, so Enter could trigger it; this opts out.
  keep->setAutoDefault(false);
  QPushButton* now = filledButton(project ? QStringLiteral("Create project")
                                          : QStringLiteral("Add task now"));
  now->setObjectName(QStringLiteral("nowButton"));
  const QString quoted = u'"' + t.name + u'"';
  // The task handlers carry their own copy of the payload, whereas the project handlers read
  // result_ again when importProject() runs.
  const QString payload = *t.payload;
  if (project) {
    connect(keep, &QPushButton::clicked, this, [this, quoted] {
      [[maybe_unused]] auto run = importProject(true, quoted + QStringLiteral(" added to your templates"), false);
    });
    connect(now, &QPushButton::clicked, this, [this, quoted] {
      [[maybe_unused]] auto run = importProject(false, quoted + QStringLiteral(" created as a project"), true);
    });
  } else {
    connect(keep, &QPushButton::clicked, this, [this, quoted, payload] {
      runImport([payload](AppState& app) { app.importTemplate(payload); },
                quoted + QStringLiteral(" saved to your templates"));
    });
    connect(now, &QPushButton::clicked, this, [this, quoted, payload] {
      runImport([payload](AppState& app) { app.importTemplateDocument(payload); },
                quoted + QStringLiteral(" added to today"));
    });
  }
  addButtons({cancel, keep, now});
}

void PublishedReceiveDialog::runImport(const std::function<void(AppState&)>& action,
                                       const QString& message) {
  // importing_ is never reset, since each run ends by closing the dialog. A second click therefore
  // cannot import twice.
  if (importing_) return;
  AppState& app = AppScope::of(this);
  // Scope and messenger are looked up before the action and accept(), while the dialog is still in
  // place. The messenger is held weakly because it may be gone by the time the message is shown.
  QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(this);
  importing_ = true;
  QString said = message;
  try {
    action(app);
  } catch (const Error& e) {
    said = e.message();
  } catch (const std::exception&) {
    // Whatever else a foreign document trips over is still its own fault.
    said = QStringLiteral("The file holds a record that cannot be read.");
  }
  // The dialog closes after a failure too; only the message differs. From here on the code uses
  // locals alone.
  accept();
  if (messenger) messenger->showSnackBar(said);
}

// The message is taken by value because the coroutine may suspend, and a reference to the caller's
// temporary would dangle by the time it resumes.
QCoro::Task<> PublishedReceiveDialog::importProject(bool asTemplate, QString message, bool openAfter) {
  if (importing_ || !result_ || !result_->payload) co_return;
  QPointer<PublishedReceiveDialog> self(this);
  AppState& app = AppScope::of(this);
  QPointer<SnackBarMessenger> messenger = SnackBarMessenger::maybeOf(this);
  Json tree;
  try {
    tree = app.parseProjectTree(*result_->payload);
  } catch (const Error& e) {
    accept();
    if (messenger) messenger->showSnackBar(e.message());
    co_return;
  }
  // Stays empty when the tree defines no tags and the user was not asked, which is distinct from
  // an answer that keeps an empty set.
  std::optional<QSet<QString>> kept;
  std::vector<exchange::TagDef> definitions = ProjectTreeCodec::docModeLabelDefs(tree);
  if (!definitions.empty()) {
    QCoro::Task<std::optional<ImportTagsAnswer>> choosing =
        showImportTagsDialog(this, std::move(definitions));
    const std::optional<ImportTagsAnswer> answer = co_await choosing;
    // No answer means the user backed out, and the receive dialog stays open. If it was closed or
    // destroyed meanwhile, nothing is imported.
    if (!answer || !self || !self->isVisible()) co_return;
    kept = answer->keptIds;
  }
  QPointer<AppRouter> router = Scope<AppRouter>::maybeOf(this);
  // Capturing tree and kept by reference works because runImport() calls the action before it
  // returns and does not store it.
  runImport(
      [&tree, asTemplate, &kept, openAfter, router](AppState& state) {
        const auto root = state.instantiateProjectTree(tree, asTemplate, kept);
        if (openAfter && root && router) router->openCanvas(root->id);
      },
      message);
}

QCoro::Task<> showPublishedReceiveDialog(QWidget* context, QString id) {
  // The handle lives in the coroutine frame, so it stays in scope until the modal run has ended.
  // The dialog's result code is not passed on.
  DialogHandle<PublishedReceiveDialog> dialog(new PublishedReceiveDialog(id, context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

}  // namespace lumenfold
