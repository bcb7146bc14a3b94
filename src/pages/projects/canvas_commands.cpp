/*
 * Carries out what the user asks of projects and templates, from creating and deleting to sharing,
 * importing and publishing. commands() packs the actions as callbacks for a project list, and
 * templateBar puts some of them on buttons under a template. An action that asks first is a
 * coroutine: it awaits a dialog, checks that what it still needs is alive, and only then changes
 * the model, since the page may close meanwhile. What is on view changes through the shared page
 * state, by setting or clearing an id there and requesting a rebuild.
 */
#include "pages/projects/canvas_commands.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "pages/projects/projects_page_state.h"
#include "state/app_state/app_state.h"
#include "state/exchange/project_tree_codec.h"
#include "state/shares/shares_service.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/published_templates_service.h"
#include "util/error.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/file_save_io.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/published/publish_template_dialog.h"
#include "widgets/published/published_icons.h"
#include "widgets/sharing/share_views.h"
#include "widgets/tags/import_tags_dialog.h"

namespace lumenfold {

namespace {

constexpr int kSwatchSize = 30;
constexpr int kSwatchGap = 10;
// Seven swatches fit in a row: 7 * 30 + 6 * 10 = 270, while an eighth would need 310.
constexpr int kSwatchWrapWidth = 280;
constexpr int kBadgePaddingX = 10;
constexpr double kBadgeSpacing = 1.5;
constexpr double kBadgeTint = 0.14;
constexpr double kRingWidth = 2.5;

QString quoted(const QString& before, const QString& name, const QString& after) {
  return before + QLatin1Char('"') + name + QLatin1Char('"') + after;
}

// One round swatch of the colour dialog; none is the "no colour" swatch.
class Swatch : public QAbstractButton {
 public:
  Swatch(std::optional<Argb> color, bool current, QWidget* parent)
      : QAbstractButton(parent), color_(color), current_(current) {
    setFixedSize(kSwatchSize, kSwatchSize);
    setCursor(Qt::PointingHandCursor);
    // The mask drops the alpha byte and the padding keeps leading zeros, so 0xFF00AB12 reads
    // #00ab12.
    setToolTip(color ? QStringLiteral("#%1").arg(*color & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                     : QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the outline, so without this inset half of the ring would be cut off at
    // the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    if (!color_) {
      p.setPen(QPen(t.color(t.colors.outline), current_ ? 3 : 1));
      p.drawEllipse(box);
      const QIcon reset = glyphIcon(Glyph::block, t.color(t.colors.onSurfaceVariant), 16);
      // Seven pixels off each side of a 30 pixel swatch leave 16, the size the icon was asked for.
      reset.paint(&p, rect().adjusted(7, 7, -7, -7));
      return;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(toQColor(*color_));
    // The current colour's disc shrinks by 3 on each side, which leaves a gap between it and the
    // ring drawn on the full box.
    p.drawEllipse(box.adjusted(current_ ? 3 : 0, current_ ? 3 : 0, current_ ? -3 : 0,
                               current_ ? -3 : 0));
    if (current_) {
      p.setBrush(Qt::NoBrush);
      p.setPen(QPen(t.color(t.colors.onSurface), kRingWidth));
      p.drawEllipse(box);
    }
  }

 private:
  std::optional<Argb> color_;
  bool current_;
};

// "TEMPLATE" on a tinted pill.
class TemplateBadge : public QWidget {
 public:
  explicit TemplateBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("templateBadge"));
    // Presses on the badge go to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QString text() const { return QStringLiteral("TEMPLATE"); }
  // Measured with the same font that paintEvent uses, letter spacing included, so the text fits
  // its pill. templateBadge sizes the widget from this.
  QSize sizeHint() const override {
    const QFontMetrics metrics(badgeFont());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kBadgePaddingX,
                 metrics.height() + 2 * tokens::kSpaceXs);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(t.color(t.colors.primary), kBadgeTint));
    // A radius of half the height makes the ends full half circles.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setFont(badgeFont());
    p.setPen(t.color(t.colors.primary));
    p.drawText(rect(), Qt::AlignCenter, text());
  }

 private:
  // Built from the current theme at each call instead of being kept, so a new theme needs no
  // update here.
  QFont badgeFont() const {
    const Theme& t = ThemeScope::of(this);
    QFont font = t.font(t.text.labelSmall);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kBadgeSpacing);
    return font;
  }
};

// The floating panel under a template canvas.
class TemplateBar : public QWidget {
 public:
  // Makes only the panel and an empty row; CanvasCommands::templateBar fills the row and relies on
  // it being a QHBoxLayout.
  explicit TemplateBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("templateBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(tokens::kSpaceMd, tokens::kSpaceMd, tokens::kSpaceMd, tokens::kSpaceMd);
    row->setSpacing(tokens::kSpaceMd);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
    p.setBrush(t.color(t.colors.surfaceContainerHigh));
    // The half pixel puts the one pixel outline on pixel centres, so it is drawn sharp and inside
    // the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radii.large, t.radii.large);
  }
};

enum class ImportChoice { project, asTemplate };

// Gives none when the user cancels or closes the dialog. The buttons write to a local by
// reference, which holds because the coroutine keeps its frame until the dialog is done.
QCoro::Task<std::optional<ImportChoice>> askImportKind(QWidget* context) {
  const QString title = QStringLiteral("Import project template");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("importProjectQuestion"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  column->addWidget(dialogBody(QStringLiteral(
      "Add it to your Templates, or skip the library and create a project from it right away?")));
  std::optional<ImportChoice> choice;
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* project = textButton(QStringLiteral("Create project"));
  QPushButton* asTemplate = filledButton(QStringLiteral("Import as template"));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  QObject::connect(project, &QPushButton::clicked, dialog.get(), [&choice, d = dialog.get()] {
    // The choice has to be stored before accept(), which ends the dialog and lets the coroutine
    // read it.
    choice = ImportChoice::project;
    d->accept();
  });
  QObject::connect(asTemplate, &QPushButton::clicked, dialog.get(), [&choice, d = dialog.get()] {
    choice = ImportChoice::asTemplate;
    d->accept();
  });
  column->addLayout(dialogButtonRow({cancel, project, asTemplate}));
  QCoro::Task<std::optional<int>> shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  // An empty result is also unequal to Accepted, so a dialog that ended without a code counts as
  // cancelled.
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return choice;
}

}  // namespace

// " Trip " becomes Trip.lumenproject, and a name of nothing but spaces becomes
// template.lumenproject.
QString projectExportFileName(const QString& canvasName) {
  const QString trimmed = canvasName.trimmed();
  return (trimmed.isEmpty() ? QStringLiteral("template") : trimmed) +
         QStringLiteral(".lumenproject");
}

// The page is the QObject parent, so this object is deleted along with it. That is why the
// callbacks and coroutines here hold it through a QPointer and test it before use.
CanvasCommands::CanvasCommands(QWidget* page, AppState& app, ProjectsPageState& state)
    : QObject(page), page_(page), app_(&app), state_(state) {}

ProjectCommands CanvasCommands::commands() {
  QPointer<CanvasCommands> self(this);
  // Each command looks its canvas up again: the list it came from may be
  // older than the model.
  const auto on = [self](auto member) {
    // Only the id of the canvas passed in is used. If this object, the app state or the canvas is
    // gone, the click does nothing. A task returned by the member is dropped, and the coroutine
    // runs on by itself; it takes its canvas as a shared_ptr by value, which keeps the canvas
    // alive across the dialogs.
    return [self, member](const Canvas& canvas) {
      if (!self || !self->app_) return;
      if (std::shared_ptr<Canvas> live = self->app_->canvasById(canvas.id))
        (self->*member)(std::move(live));
    };
  };
  ProjectCommands c;
  c.onNewProject = [self] {
    if (self) self->newCanvas(false);
  };
  c.onNewTemplate = [self] {
    if (self) self->newCanvas(true);
  };
  c.onImportTemplate = [self] {
    if (self) self->importTemplate();
  };
  c.onExportTemplate = on(&CanvasCommands::exportTemplate);
  c.onUseTemplate = on(&CanvasCommands::useTemplate);
  c.onDeleteTemplate = on(&CanvasCommands::deleteTemplate);
  c.onRename = on(&CanvasCommands::renameCanvas);
  c.onDelete = on(&CanvasCommands::deleteCanvas);
  c.onDelegation = on(&CanvasCommands::showDelegation);
  c.onColor = on(&CanvasCommands::projectColor);
  // A canvas that no longer exists arrives as null, and saveAsTemplate then does nothing.
  c.onSaveAsTemplate = [self](const Canvas& canvas) {
    if (self && self->app_) self->saveAsTemplate(self->app_->canvasById(canvas.id));
  };
  // Publishing, sharing and invitations need a verified account.
  if (CloudSessionScope::signedInOf(page_)) c.onPublishTemplate = on(&CanvasCommands::publishTemplate);
  // Without a ready account the function returns here, with no invites added and the share and
  // invite callbacks not set.
  CloudSessionScope* session = page_ ? CloudSessionScope::maybeOf(page_) : nullptr;
  if (!session || !session->accountReady()) return c;
  // The callbacks may be clicked long after this call, so the service is watched instead of being
  // held by a plain pointer.
  const QPointer<SharesService> shares(&session->shares());
  c.onShare = [self](const Canvas& canvas) {
    if (!self || !self->app_) return;
    if (std::shared_ptr<Canvas> live = self->app_->canvasById(canvas.id))
      [[maybe_unused]] auto run = showShareDialog(self->page_, live);
  };
  // A copy of the invites as they are now; later ones show up only when commands() is called
  // again.
  for (const SharesService::SharePtr& invite : shares->pendingProjectInvites())
    c.invites.push_back(ProjectInvite{invite->id, invite->name});
  c.onOpenInvite = [self](const ProjectInvite& invite) {
    if (!self) return;
    // The open canvas id is left as it is; only the invite id changes.
    self->state_.openInviteId = invite.shareId;
    self->state_.requestRebuild();
  };
  // Accepting and declining differ only in the flag. The follow-up is handed over as a callback,
  // since the answer comes later.
  const auto answer = [self, shares](const ProjectInvite& invite, bool accept) {
    if (!self || !shares) return;
    [[maybe_unused]] auto run = answerShareInvite(self->page_, *shares, invite.shareId, accept,
                                                  self->inviteAnswered(invite.shareId));
  };
  c.onAcceptInvite = [answer](const ProjectInvite& invite) { answer(invite, true); };
  c.onDeclineInvite = [answer](const ProjectInvite& invite) { answer(invite, false); };
  return c;
}

// Makes the callback that runs once an invite has been answered. After an acceptance it opens the
// canvas that carries the share's id; if there is none in the model yet, or the invite was
// declined, it just asks for a rebuild.
std::function<void(bool)> CanvasCommands::inviteAnswered(const QString& shareId) {
  const QPointer<CanvasCommands> self(this);
  return [self, shareId](bool accepted) {
    if (!self || !self->app_) return;
    // Cleared only if this invite is still the open one, so that another invite opened in the
    // meantime stays open.
    if (self->state_.openInviteId == shareId) self->state_.openInviteId.reset();
    if (accepted) {
      for (const std::shared_ptr<Canvas>& canvas : self->app_->canvases()) {
        if (canvas->shareId == shareId) {
          self->open(canvas->id);
          // open() has already requested the rebuild.
          return;
        }
      }
    }
    self->state_.requestRebuild();
  };
}

// Drops any open invite along with setting the canvas, and requests the rebuild itself, so callers
// need not.
void CanvasCommands::open(const QString& canvasId) {
  state_.canvasId = canvasId;
  state_.openInviteId.reset();
  state_.requestRebuild();
}

void CanvasCommands::snack(const QString& text) {
  // With no messenger in reach of the page the text is dropped.
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(page_)) messenger->showSnackBar(text);
}

// Asks for a name, creates the canvas and opens it. Cancelling and confirming an empty field are
// different answers: the first gives none and ends the command, the second gets a numbered name.
QCoro::Task<> CanvasCommands::newCanvas(bool isTemplate) {
  QPointer<CanvasCommands> self(this);
  QPointer<QWidget> page = page_;
  if (!page) co_return;
  PromptTextOptions options;
  options.hintText = isTemplate ? QStringLiteral("Template name") : QStringLiteral("Project name");
  options.confirmLabel = QStringLiteral("Create");
  QCoro::Task<std::optional<QString>> asking = promptTextDialog(
      page, isTemplate ? QStringLiteral("New template") : QStringLiteral("New project"), options);
  const std::optional<QString> answer = co_await asking;
  // The dialog may have stayed open for any length of time, so everything is checked again. The
  // order counts: self has to be tested before its app_ is read.
  if (!answer || !self || !self->app_ || !stillOnScreen(page)) co_return;
  AppState& app = *self->app_;
  QString name = *answer;
  if (name.isEmpty()) {
    // The number is the count plus one, so with two templates the suggestion is "Template 3".
    name = isTemplate ? QStringLiteral("Template %1").arg(app.templateRoots().size() + 1)
                      : QStringLiteral("Project %1").arg(app.canvases().size() + 1);
  }
  if (std::shared_ptr<Canvas> canvas = app.createCanvas(name, isTemplate)) self->open(canvas->id);
}

// Unlike newCanvas there is no fallback name: the answer goes to the app state as it came. The
// view's ids stay as they are, so no rebuild is requested here.
QCoro::Task<> CanvasCommands::renameCanvas(std::shared_ptr<Canvas> canvas) {
  QPointer<CanvasCommands> self(this);
  if (!page_ || !canvas) co_return;
  PromptTextOptions options;
  options.initial = canvas->name;
  QCoro::Task<std::optional<QString>> asking =
      promptTextDialog(page_, QStringLiteral("Rename project"), options);
  const std::optional<QString> answer = co_await asking;
  if (!answer || !self || !self->app_) co_return;
  self->app_->renameCanvas(canvas, *answer);
}

// Takes one of two ways. A canvas that is not shared, or that has no share session to act through,
// is deleted in the local model; a shared one is deleted or left through the session, and the
// model is not touched here.
QCoro::Task<> CanvasCommands::deleteCanvas(std::shared_ptr<Canvas> canvas) {
  QPointer<CanvasCommands> self(this);
  if (!page_ || !app_ || !canvas) co_return;
  const CloudServicesScope* cloud = CloudServicesScope::maybeOf(page_);
  ShareSession* shares = cloud ? cloud->shares() : nullptr;
  if (!canvas->shareId || !shares) {
    // Counted before the question, because the message names the number: one gives "the 1 task",
    // two give "the 2 tasks", and none leaves tasks out of it.
    const qsizetype n = app_->tasksOnCanvas(*canvas).size();
    ConfirmOptions options;
    options.message = n == 0 ? QStringLiteral("This deletes the project and all of its goals.")
                             : QStringLiteral("This deletes the project, all of its goals, and the ") +
                                   QString::number(n) +
                                   (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")) +
                                   QStringLiteral(" under them.");
    options.confirmLabel = QStringLiteral("Delete");
    options.cancelLabel = QStringLiteral("Cancel");
    QCoro::Task<bool> asking =
        confirmDialog(page_, quoted(QStringLiteral("Delete "), canvas->name, QStringLiteral("?")),
                      options);
    const bool confirmed = co_await asking;
    if (!confirmed || !self || !self->app_) co_return;
    self->app_->deleteCanvas(canvas);
    // The deleted canvas may have been the one on view, so the id is cleared before the rebuild.
    self->state_.canvasId.reset();
    self->state_.requestRebuild();
    co_return;
  }

  // Copied now, since the canvas's own share id could change while the dialog is open.
  const QString shareId = *canvas->shareId;
  const std::optional<ShareHead> head = shares->shareById(shareId);
  // Ownership needs a known share, a user id and a match between the two. When one of them is
  // missing the user counts as a member, so the command offers to leave, not to delete for
  // everyone.
  const bool owner = head && shares->uid() && head->ownerUid == *shares->uid();
  ConfirmOptions options;
  options.message =
      owner ? QStringLiteral("This deletes the shared project and all of its goals for every member.")
            : QStringLiteral("You'll lose access to this shared project — it stays with its owner. "
                             "You can be invited again later.");
  options.confirmLabel = owner ? QStringLiteral("Delete") : QStringLiteral("Leave");
  const QString title = owner ? quoted(QStringLiteral("Delete "), canvas->name,
                                       QStringLiteral(" for everyone?"))
                              : quoted(QStringLiteral("Leave "), canvas->name, QStringLiteral("?"));
  QCoro::Task<bool> asking = confirmDialog(page_, title, options);
  const bool confirmed = co_await asking;
  if (!confirmed || !self) co_return;
  QCoro::Task<bool> acting = owner ? shares->deleteShare(shareId) : shares->leaveShare(shareId);
  const bool done = co_await acting;
  if (!self) co_return;
  // The view closes only after the session reports success. On failure the project stays open and
  // the session's own error text is shown, or a general one if it has none.
  if (done) {
    self->state_.canvasId.reset();
    self->state_.requestRebuild();
  } else {
    self->snack(shares->shareErrorText().value_or(QStringLiteral("Couldn't update the share.")));
  }
}

QCoro::Task<> CanvasCommands::projectColor(std::shared_ptr<Canvas> canvas) {
  QPointer<CanvasCommands> self(this);
  if (!page_ || !canvas) co_return;
  const QString title = QStringLiteral("Project color");
  DialogHandle<ModalDialog> dialog(new ModalDialog(page_));
  dialog->setObjectName(QStringLiteral("projectColorDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  auto* wrap = new QWidget;
  wrap->setObjectName(QStringLiteral("projectColorSwatches"));
  wrap->setFixedWidth(kSwatchWrapWidth);
  auto* flow = new FlowLayout(wrap, kSwatchGap);
  flow->setContentsMargins(0, 0, 0, 0);
  // Two layers of optional: the outer one tells whether a swatch was clicked, the inner one is the
  // colour, where none means "no colour". Merging them would make cancelling look like clearing
  // the colour.
  std::optional<std::optional<qint64>> chosen;
  const auto add = [&](std::optional<Argb> color) {
    // With no stored colour the "no colour" swatch is the current one.
    const bool current = color ? canvas->colorValue == qint64(*color) : !canvas->colorValue;
    auto* swatch = new Swatch(color, current, wrap);
    flow->addWidget(swatch);
    // The colour is captured by value because add's parameter is gone by the time of the click,
    // while chosen lives on in the coroutine frame. One click both picks and closes, so there is
    // no confirm button.
    QObject::connect(swatch, &QAbstractButton::clicked, dialog.get(),
                     [&chosen, color, d = dialog.get()] {
                       chosen = color ? std::optional<qint64>(qint64(*color)) : std::nullopt;
                       d->accept();
                     });
  };
  add(std::nullopt);
  for (const Argb color : kProjectColors) add(color);
  column->addWidget(wrap);
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  column->addLayout(dialogButtonRow({cancel}));
  QCoro::Task<std::optional<int>> shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  if (result != QDialog::Accepted || !chosen || !self || !self->app_) co_return;
  self->app_->setCanvasColor(canvas, *chosen);
}

QCoro::Task<> CanvasCommands::showDelegation(std::shared_ptr<Canvas> canvas) {
  QPointer<CanvasCommands> self(this);
  if (!page_ || !app_ || !canvas) co_return;
  // The setting belongs to the root project, so a canvas nested inside one is traded for its root;
  // if no root is found, the canvas itself is used.
  std::shared_ptr<Canvas> project = app_->rootProjectOf(canvas->id);
  if (!project) project = canvas;
  const QString title =
      QStringLiteral("Delegation — currently ") +
      (app_->isProjectDelegated(project->id) ? QStringLiteral("delegated")
                                             : QStringLiteral("not delegated"));
  DialogHandle<ModalDialog> dialog(new ModalDialog(page_));
  dialog->setObjectName(QStringLiteral("delegationDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  column->addWidget(dialogBody(QStringLiteral(
      "In a delegated project, each member's task lists show only the goals assigned to them.")));
  // The override has three states: none lets assignments decide, while true and false fix the
  // answer.
  const std::pair<QString, std::optional<bool>> options[] = {
      {QStringLiteral("Auto — delegated once any goal is assigned"), std::nullopt},
      {QStringLiteral("Delegated"), true},
      {QStringLiteral("Not delegated — everyone sees every goal"), false},
  };
  // As in projectColor, the outer optional is the click and the inner one the value, since "Auto"
  // is itself none.
  std::optional<std::optional<bool>> chosen;
  for (const auto& [label, value] : options) {
    auto* radio = new QRadioButton(label);
    radio->setAutoExclusive(false);
    // The mark only shows the present setting. A click on any of the three, the marked one
    // included, closes the dialog with that value.
    radio->setChecked(project->delegatedOverride == value);
    radio->setCursor(Qt::PointingHandCursor);
    column->addWidget(radio);
    QObject::connect(radio, &QRadioButton::clicked, dialog.get(),
                     [&chosen, value, d = dialog.get()] {
                       chosen = value;
                       d->accept();
                     });
  }
  QCoro::Task<std::optional<int>> shown = runModal(dialog.get());
  const std::optional<int> result = co_await shown;
  if (result != QDialog::Accepted || !chosen || !self || !self->app_) co_return;
  // Choosing the setting that already holds writes nothing. It is read again here, after the
  // dialog, so a change made in the meantime counts.
  if (project->delegatedOverride == *chosen) co_return;
  self->app_->setCanvasDelegated(project, *chosen);
}

QCoro::Task<> CanvasCommands::useTemplate(std::shared_ptr<Canvas> templateCanvas) {
  QPointer<CanvasCommands> self(this);
  QPointer<QWidget> page = page_;
  if (!page || !templateCanvas) co_return;
  PromptTextOptions options;
  options.initial = templateCanvas->name;
  options.selectAll = true;
  options.hintText = QStringLiteral("Project name");
  options.confirmLabel = QStringLiteral("Create");
  QCoro::Task<std::optional<QString>> asking =
      promptTextDialog(page, QStringLiteral("Name the new project"), options);
  const std::optional<QString> answer = co_await asking;
  if (!answer || !self || !self->app_ || !stillOnScreen(page)) co_return;
  // An emptied field falls back to the template's name as it is after the dialog.
  const QString name = answer->isEmpty() ? templateCanvas->name : *answer;
  const std::shared_ptr<Canvas> project = self->app_->createProjectFromTemplate(templateCanvas, name);
  // No project was made, so there is nothing to open or announce.
  if (!project) co_return;
  self->open(project->id);
  self->snack(quoted(QStringLiteral("Created "), project->name, QStringLiteral(" from the template")));
}

// Needs no dialog, so it runs straight through. The new template is opened, while the message
// names the project it was made from.
void CanvasCommands::saveAsTemplate(const std::shared_ptr<Canvas>& canvas) {
  if (!app_ || !canvas) return;
  const std::shared_ptr<Canvas> copy = app_->saveProjectAsTemplate(canvas);
  if (!copy) return;
  open(copy->id);
  snack(quoted(QStringLiteral("Saved "), canvas->name, QStringLiteral(" as a template")));
}

// Goes from picking a file through parsing, the choice of kind and the choice of tags to the
// import itself. The tree is instantiated only after the last question, so cancelling at any step
// creates nothing.
QCoro::Task<> CanvasCommands::importTemplate() {
  QPointer<CanvasCommands> self(this);
  QPointer<QWidget> page = page_;
  if (!page) co_return;
  QCoro::Task<std::optional<PickedFile>> picking = pickFileToOpen(
      page, {QStringLiteral("lumenproject"), QStringLiteral("lumenfold"), QStringLiteral("json")},
      QStringLiteral("importProjectFile"));
  const std::optional<PickedFile> picked = co_await picking;
  // An empty file ends the command without a message, just as cancelling does.
  if (!picked || picked->bytes.isEmpty() || !self || !self->app_ || !stillOnScreen(page)) co_return;

  Json document;
  // Parsed before the user is asked anything, so a file that cannot be read is reported at once.
  // The same document then serves the tag question and the import.
  try {
    document = self->app_->parseProjectTree(QString::fromUtf8(picked->bytes));
  } catch (const Error& e) {
    self->snack(e.message());
    co_return;
  }

  QCoro::Task<std::optional<ImportChoice>> asking = askImportKind(page);
  const std::optional<ImportChoice> choice = co_await asking;
  if (!choice || !self || !self->app_ || !stillOnScreen(page)) co_return;

  // None means that no question was asked because the file defines no tags; an empty set means
  // that the user kept none of them.
  std::optional<QSet<QString>> includeTagIds;
  std::vector<exchange::TagDef> definitions = ProjectTreeCodec::docModeLabelDefs(document);
  if (!definitions.empty()) {
    QCoro::Task<std::optional<ImportTagsAnswer>> choosing =
        showImportTagsDialog(page, std::move(definitions));
    const std::optional<ImportTagsAnswer> tags = co_await choosing;
    if (!tags || !self || !self->app_ || !stillOnScreen(page)) co_return;
    includeTagIds = tags->keptIds;
  }

  // The one flag decides both what is created and which message is shown.
  const bool asTemplate = *choice == ImportChoice::asTemplate;
  std::shared_ptr<Canvas> root;
  try {
    // A file that parsed may still fail here. The error is caught for the same reason as above: it
    // should reach the user as a message instead of escaping the coroutine.
    root = self->app_->instantiateProjectTree(document, asTemplate, includeTagIds);
  } catch (const Error& e) {
    self->snack(e.message());
    co_return;
  }
  if (!root) co_return;
  self->open(root->id);
  self->snack(asTemplate ? quoted(QStringLiteral("Imported template "), root->name, QString())
                         : quoted(QStringLiteral("Created "), root->name,
                                  QStringLiteral(" from the file")));
}

QCoro::Task<> CanvasCommands::exportTemplate(std::shared_ptr<Canvas> canvas) {
  QPointer<CanvasCommands> self(this);
  if (!page_ || !app_ || !canvas) co_return;
  // Every error of ours carries a message for the user; one that escaped
  // this detached task would end the program.
  try {
    QCoro::Task<void> saving =
        saveTextFile(page_, projectExportFileName(canvas->name), app_->exportProjectTree(canvas));
    co_await saving;
  } catch (const Error& e) {
    // The save may outlast this object, so it is tested before the message. A save that succeeds
    // is not announced here.
    if (self) self->snack(e.message());
  }
}

QCoro::Task<> CanvasCommands::deleteTemplate(std::shared_ptr<Canvas> templateCanvas) {
  QPointer<CanvasCommands> self(this);
  QPointer<QWidget> page = page_;
  if (!page || !templateCanvas) co_return;
  ConfirmOptions options;
  options.message = QStringLiteral(
      "The template and everything inside it are removed. Projects created from it are not "
      "affected.");
  QCoro::Task<bool> asking = confirmDialog(
      page, quoted(QStringLiteral("Delete template "), templateCanvas->name, QStringLiteral("?")),
      options);
  const bool confirmed = co_await asking;
  if (!confirmed || !self || !self->app_ || !stillOnScreen(page)) co_return;
  // Read after the dialog but before the deletion, so it tells what is open at that moment.
  // Deleting a template that is not on view leaves the view alone and requests no rebuild.
  const bool wasOpen = self->state_.canvasId == templateCanvas->id;
  self->app_->deleteTemplateTree(templateCanvas);
  if (wasOpen) {
    self->state_.canvasId.reset();
    self->state_.requestRebuild();
  }
}

QCoro::Task<> CanvasCommands::publishTemplate(std::shared_ptr<Canvas> templateCanvas) {
  if (!page_ || !templateCanvas) co_return;
  QPointer<AppState> app = app_;
  const QString id = templateCanvas->id;
  const QString name = templateCanvas->name.trimmed();
  // The dialog gets a function instead of finished text. Each call looks the template up by id and
  // exports it as it is then, or gives an empty string when the template or the app state is gone.
  // The lambda holds neither this object nor the canvas.
  QCoro::Task<> showing = showPublishTemplateDialog(
      page_,
      [app, id] {
        const auto live = app ? app->canvasById(id) : nullptr;
        return live ? app->exportProjectTree(live) : QString();
      },
      QStringLiteral("project"), name.isEmpty() ? QStringLiteral("Template") : name, id);
  co_await showing;
}

// Returns a new bar, owned by the parent and sized to its buttons, but neither placed nor shown
// here. Both the canvas and the parent are used without a null test.
QWidget* CanvasCommands::templateBar(const std::shared_ptr<Canvas>& templateCanvas,
                                     QWidget* parent) {
  auto* bar = new TemplateBar(parent);
  auto* row = static_cast<QHBoxLayout*>(bar->layout());
  const Theme& t = ThemeScope::of(parent);
  const bool unlocked = state_.unlockedTemplates.contains(templateCanvas->id);
  QPointer<CanvasCommands> self(this);
  // The buttons keep only the id and look the canvas up at each click, so they act on the model as
  // it is then.
  const QString id = templateCanvas->id;

  auto* edit = new QPushButton(unlocked ? QStringLiteral("Done editing") : QStringLiteral("Edit"));
  edit->setObjectName(QStringLiteral("templateEdit"));
  edit->setProperty("tonal", true);
  edit->setIcon(glyphIcon(unlocked ? Glyph::check : Glyph::editOutlined,
                          t.color(t.colors.onSecondaryContainer), tokens::kIconMd));
  // With the bar as context, Qt drops the connection when the bar is deleted, even though the
  // commands object may live longer.
  QObject::connect(edit, &QPushButton::clicked, bar, [self, id] {
    if (!self) return;
    QSet<QString>& unlockedIds = self->state_.unlockedTemplates;
    // remove() returns false when the id was not in the set, so this one line toggles it. The
    // label and icon were fixed when the bar was built, hence the rebuild.
    if (!unlockedIds.remove(id)) unlockedIds.insert(id);
    self->state_.requestRebuild();
  });
  row->addWidget(edit);

  auto* exporting = new QPushButton(QStringLiteral("Export"));
  exporting->setObjectName(QStringLiteral("templateExport"));
  exporting->setIcon(
      glyphIcon(Glyph::fileDownloadOutlined, t.color(t.colors.primary), tokens::kIconMd));
  QObject::connect(exporting, &QPushButton::clicked, bar, [self, id] {
    if (!self || !self->app_) return;
    if (auto live = self->app_->canvasById(id)) self->exportTemplate(live);
  });
  row->addWidget(exporting);

  if (CloudSession* session = CloudSessionScope::signedInOf(parent)) {
    auto* publish = new QPushButton;
    publish->setObjectName(QStringLiteral("templatePublish"));
    PublishedTemplatesService* published = &session->published();
    // The lambda outlives this call, so it takes the theme as a copy, not by reference. It runs
    // once for the first look and again whenever the service reports a change, which turns
    // "Publish" into "Manage link" once there is an id for the template.
    const auto label = [publish, published, id, t] {
      const bool linked = published->publishIdFor(id).has_value();
      publish->setText(linked ? QStringLiteral("Manage link") : QStringLiteral("Publish"));
      const QColor ink = t.color(t.colors.primary);
      publish->setIcon(linked ? glyphIcon(Glyph::link, ink, tokens::kIconMd)
                              : publishedIcon(PublishedMark::globe, ink, tokens::kIconMd));
    };
    label();
    // The button is the context here, so the label is no longer updated once the button is gone.
    QObject::connect(published, &PublishedTemplatesService::changed, publish, label);
    QObject::connect(publish, &QPushButton::clicked, bar, [self, id] {
      if (!self || !self->app_) return;
      if (auto live = self->app_->canvasById(id)) self->publishTemplate(live);
    });
    row->addWidget(publish);
  }

  QPushButton* use = filledButton(QStringLiteral("Use template"));
  use->setObjectName(QStringLiteral("templateUse"));
  use->setIcon(glyphIcon(Glyph::rocketLaunch, t.color(t.colors.onPrimary), tokens::kIconMd));
  QObject::connect(use, &QPushButton::clicked, bar, [self, id] {
    if (!self || !self->app_) return;
    if (auto live = self->app_->canvasById(id)) self->useTemplate(live);
  });
  row->addWidget(use);
  for (QPushButton* button : {edit, exporting, use}) {
    // Narrower than a dialog's buttons, so the bar fits a phone's width.
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 14px; border-radius: 18px; }"));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  }
  // Comes last, when all the buttons have their text, icons and padding, since the size is taken
  // from them.
  bar->adjustSize();
  return bar;
}

QWidget* CanvasCommands::templateBadge(QWidget* parent) {
  auto* badge = new TemplateBadge(parent);
  // Nothing lays the badge out here, so it is given its size by hand; its place is left to the
  // caller.
  badge->resize(badge->sizeHint());
  return badge;
}

}  // namespace lumenfold
