/*
 * Lists the account's published template links and offers copying, updating and deleting each from
 * a menu. rebuild() throws the whole list away and makes it again from the session's service, on
 * the service's changed signal, on polish and on a theme change. A row's menu button leads to
 * openMenu(), whose entries call updateFromLocal() or deleteLink(); these go to the service and
 * leave the rows alone. Because a rebuild can happen while a menu or dialog is open, the actions
 * carry ids and names by value and look the link up again.
 */
#include "pages/settings/published_section.h"

#include <QEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/settings/settings_kit.h"
#include "state/app_state/app_state.h"
#include "state/sync/cloud_startup.h"
#include "state/sync/published_templates_service.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/published/publish_template_dialog.h"
#include "widgets/published/published_icons.h"

namespace lumenfold {

namespace {

// Any other kind is handled as a task template, in the row's icon and subtitle and in the lookup
// of the local source.
bool isProject(const PublishedTemplate& link) { return link.kind == QLatin1String("project"); }

}  // namespace

// Makes no rows itself: the first come with the Polish event, or earlier if the service or the
// theme calls rebuild() before that.
PublishedSection::PublishedSection(CloudSession& session, QWidget* parent)
    : QWidget(parent), session_(&session) {
  setObjectName(QStringLiteral("publishedSection"));
  column_ = bareColumn(this);
  connect(&session.published(), &PublishedTemplatesService::changed, this, &PublishedSection::rebuild);
  retintOnThemeChange(this, [this] { rebuild(); });
}

bool PublishedSection::event(QEvent* event) {
  // The local sources are looked up once the page hangs under the model.
  if (event->type() == QEvent::Polish) rebuild();
  return QWidget::event(event);
}

void PublishedSection::rebuild() {
  clearLayout(column_);
  // The old buttons go with the cleared rows, so their pointers must go too; row() fills the list
  // again in display order.
  menuButtons_.clear();
  // Tested after clearing, so that once the session is gone a rebuild leaves the section empty and
  // not showing old links.
  if (!session_) return;
  const PublishedTemplatesService& service = session_->published();
  const auto& mine = service.mine();
  QLabel* summary = mutedLine(
      mine.empty()
          ? QStringLiteral("Publish a template from the Projects sidebar or the Templates page to "
                           "get a shareable link.")
          : QString::number(mine.size()) + u'/' + QString::number(PublishedTemplatesService::kMaxLinks) +
                QStringLiteral(" links used. Anyone with a link can import that template; updates "
                               "only affect future downloads."));
  summary->setObjectName(QStringLiteral("countLine"));
  column_->addWidget(summary);
  if (service.error()) {
    column_->addSpacing(tokens::kSpaceSm);
    QLabel* error = mutedLine(*service.error());
    error->setObjectName(QStringLiteral("errorLine"));
    // Without a theme scope the error keeps the muted look of mutedLine().
    if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
      const Theme& t = themes->theme();
      error->setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.error).name()));
    }
    column_->addWidget(error);
  }
  column_->addSpacing(tokens::kSpaceXs);
  for (const PublishedTemplate& link : mine) column_->addWidget(row(link));
  // Takes up the spare height, so a short list stays at the top.
  column_->addStretch(1);
}

// Finds the app state through the widget tree and looks up a canvas or a template by the link's
// sourceId. Gives nothing when no app state is in scope, the id is unknown or the entry is marked
// deleted. The export is made on each successful call, even where row() and openMenu() only ask
// whether a source exists.
std::optional<std::pair<QString, QString>> PublishedSection::localSource(
    const PublishedTemplate& link) const {
  AppState* app = AppScope::maybeOf(this);
  if (!app) return std::nullopt;
  if (isProject(link)) {
    const auto canvas = app->canvasById(link.sourceId);
    if (!canvas || canvas->deleted) return std::nullopt;
    return std::pair{canvas->name, app->exportProjectTree(canvas)};
  }
  const auto tmpl = app->templateById(link.sourceId);
  if (!tmpl || tmpl->deleted) return std::nullopt;
  return std::pair{tmpl->name, app->exportTemplate(*tmpl)};
}

// Builds one row with no parent; adding it to column_ in rebuild() gives it one. Until then the
// row has no scopes above it, so theme, date format and local source are looked up from the
// section.
QWidget* PublishedSection::row(const PublishedTemplate& link) {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("publishedRow"));
  QHBoxLayout* line = bareRow(host, tokens::kSpaceLg);
  line->setContentsMargins(0, tokens::kSpaceSm, 0, tokens::kSpaceSm);
  const ThemeScope* themes = ThemeScope::maybeOf(this);
  const QColor muted = themes ? themes->theme().color(themes->theme().colors.onSurfaceVariant)
                              : palette().color(QPalette::PlaceholderText);
  auto* icon = new QLabel;
  const QIcon kindIcon = isProject(link) ? glyphIcon(Glyph::copyOutlined, muted, kIconSize)
                                         : publishedIcon(PublishedMark::checklist, muted, kIconSize);
  icon->setPixmap(kindIcon.pixmap(kIconSize, kIconSize));
  line->addWidget(icon, 0, Qt::AlignVCenter);

  auto* texts = new QWidget;
  QVBoxLayout* textColumn = bareColumn(texts, 2);
  auto* title = new ElidedLabel(texts);
  title->setObjectName(QStringLiteral("rowTitle"));
  title->setFullText(link.name);
  title->setToolTip(link.name);
  textColumn->addWidget(title);
  QString subtitle = isProject(link) ? QStringLiteral("Project template") : QStringLiteral("Task template");
  // The parts add up, for example to "Task template", then " · updated " with the date, then " ·
  // local template deleted". A link without an update date skips the middle part.
  if (link.updatedAt) subtitle += QStringLiteral(" · updated ") + publishedDateText(this, *link.updatedAt);
  const bool present = localSource(link).has_value();
  if (!present) subtitle += QStringLiteral(" · local template deleted");
  QLabel* sub = mutedLine(subtitle);
  sub->setObjectName(QStringLiteral("rowSubtitle"));
  textColumn->addWidget(sub);
  line->addWidget(texts, 1);

  auto* menu = new QToolButton;
  menu->setObjectName(QStringLiteral("publishedMenuButton"));
  menu->setAutoRaise(true);
  menu->setFixedSize(tokens::kIconButtonSm, tokens::kIconButtonSm);
  menu->setIconSize(QSize(kMenuIconSize, kMenuIconSize));
  menu->setIcon(glyphIcon(Glyph::moreVert, muted, kMenuIconSize));
  // Read once while the row is built; the button changes state only with the next rebuild.
  menu->setEnabled(!session_->published().busy());
  menu->setCursor(Qt::PointingHandCursor);
  // The click comes later, when the service's list that link refers to may have changed, so the
  // handler keeps its own copy.
  const PublishedTemplate copy = link;
  connect(menu, &QToolButton::clicked, this, [this, menu, copy] { openMenu(menu, copy); });
  line->addWidget(menu, 0, Qt::AlignVCenter);
  menuButtons_.push_back(menu);
  return host;
}

// The entries run after this function has returned. They capture id and name by value and test
// self, as the section may be gone by the time one is chosen.
void PublishedSection::openMenu(QToolButton* button, const PublishedTemplate& link) {
  QPointer<PublishedSection> self(this);
  const QString id = link.id;
  const QString name = link.name;
  ContextMenuSlots rows;
  rows.push_back(ContextMenuEntry{QStringLiteral("Copy link"), [self, id] {
                                    if (self) copyLinkWithSnack(self, PublishedTemplatesService::linkFor(id));
                                  }});
  ContextMenuEntry update{QStringLiteral("Update from local"), [self, id] {
                            if (self) [[maybe_unused]] auto run = self->updateFromLocal(id);
                          }};
  // Only decides how the entry looks when the menu opens; updateFromLocal() checks the source
  // again when it runs.
  update.enabled = localSource(link).has_value();
  rows.push_back(std::move(update));
  rows.push_back(ContextMenuEntry{QStringLiteral("Delete link"), [self, id, name] {
                                    if (self) [[maybe_unused]] auto run = self->deleteLink(id, name);
                                  }});
  [[maybe_unused]] QCoro::Task<> showing =
      showCardContextMenu(button, button->mapToGlobal(button->rect().bottomLeft()), std::move(rows));
}

// The id is taken by value to outlast the wait. Ends silently if the session, the link or its
// local source has gone since the menu was opened.
QCoro::Task<> PublishedSection::updateFromLocal(QString id) {
  QPointer<PublishedSection> self(this);
  if (!session_) co_return;
  const PublishedTemplate* link = session_->published().byId(id);
  if (!link) co_return;
  // Name and export are copied out here, before the wait; the link pointer belongs to the service
  // and must not be used after it.
  const auto source = localSource(*link);
  if (!source) co_return;
  QCoro::Task<bool> updating = session_->published().republish(id, source->first, source->second);
  const bool done = co_await updating;
  // The message appears only if republish() returned true and the section still exists and is
  // visible.
  if (!done || !self || !self->isVisible()) co_return;
  if (SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(self)) {
    messenger->showSnackBar(QStringLiteral("Link updated to the current version"));
  }
}

// Asks first, then withdraws the link. The name serves only the question; the id picks the link,
// so two links with the same name are not confused.
QCoro::Task<> PublishedSection::deleteLink(QString id, QString name) {
  QPointer<PublishedSection> self(this);
  ConfirmOptions options;
  options.message = QStringLiteral(
      "The link stops working immediately. Copies people already imported are theirs to keep.");
  options.confirmLabel = QStringLiteral("Delete link");
  QCoro::Task<bool> asking =
      confirmDialog(this, QStringLiteral("Delete the link for \"") + name + QStringLiteral("\"?"), options);
  const bool confirmed = co_await asking;
  // The session is first needed here, after the dialog, so it is tested now and not at the start.
  if (!confirmed || !self || !self->session_) co_return;
  co_await self->session_->published().unpublish(id);
}

}  // namespace lumenfold
