/*
 * Hosts one project canvas with its surroundings: the project list or mobile bar, the dividers,
 * and the overlays for templates, shares and invitations. The widgets are made once, when the page
 * first finds the app and the router above it. After that, app, router, layout, theme and share
 * signals lead into one build pass, which chooses the canvas, gathers list data and commands,
 * refreshes the visible list and the overlays, rebuilds the scene and places the overlays last. A
 * resize only places the overlays again. Page, scene, gestures and commands share one state
 * object.
 */
#include "pages/projects/projects_page.h"

#include <QEvent>
#include <algorithm>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "pages/projects/canvas_gestures.h"
#include "pages/projects/canvas_scene.h"
#include "pages/projects/mobile_canvas_bar.h"
#include "pages/projects/project_sidebar.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/shares/shares_service.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/tokens.h"
#include "widgets/sharing/share_views.h"

namespace lumenfold {

namespace {

// The one-pixel line between the list and the canvas.
class Divider : public QWidget {
 public:
  Divider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
    // The orientation is that of the line itself: a vertical divider is fixed in width and takes
    // its height from the layout.
    if (orientation == Qt::Vertical) setFixedWidth(1);
    else setFixedHeight(1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // The colour is looked up at paint time, so a repaint is enough after a theme change.
    const Theme& t = ThemeScope::of(this);
    QPainter(this).fillRect(rect(), t.color(t.colors.outlineVariant));
  }
};

}  // namespace

ProjectsPage::ProjectsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("projectsPage"));
  // Only the empty column is made here; attach() casts this layout back to QVBoxLayout and fills
  // it, so its type must stay the same.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
}

ProjectsPage::~ProjectsPage() = default;

bool ProjectsPage::event(QEvent* event) {
  // A new parent may not be in the tree yet; by the first polish it must be.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

// Sets the page up at most once, however many events call it. If the app or the router is not
// found, nothing is stored and a later event tries again.
void ProjectsPage::attach(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  AppRouter* router = Scope<AppRouter>::lookUp(this, required);
  if (!app || !router) return;
  if (app_ == app && router_ == router) return;
  // The canvas is bound to one model: a page moved under another root
  // would be a new page.
  if (app_) return;
  app_ = app;
  router_ = router;
  // Layout, theme and cloud session are optional: a null one leaves its signal unconnected, and
  // without a session there are no share overlays.
  theme_ = ThemeScope::maybeOf(this);
  layout_ = LayoutScope::maybeOf(this);
  session_ = CloudSessionScope::maybeOf(this);

  // The state comes first because the commands, scene and gestures made below take references to
  // it.
  state_ = new ProjectsPageState(router->current().canvasId, this);
  connect(state_, &ProjectsPageState::rebuildRequested, this, &ProjectsPage::build);
  commands_ = new CanvasCommands(this, *app, *state_);
  state_->actions.newCanvas = [this] { commands_->newCanvas(false); };
  state_->actions.openGoalPage = [this](const QString& goalId) { openGoalPage(this, goalId); };

  auto* column = static_cast<QVBoxLayout*>(layout());
  mobileBar_ = new MobileCanvasBar(this);
  column->addWidget(mobileBar_);
  barDivider_ = new Divider(Qt::Horizontal, this);
  column->addWidget(barDivider_);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column->addLayout(row, 1);
  sidebar_ = new Sidebar(
      [this] {
        state_->sidebarCollapsed = true;
        // The call comes from inside the sidebar, so the build that hides it waits for the event
        // loop.
        QTimer::singleShot(0, this, &ProjectsPage::build);
      },
      this);
  row->addWidget(sidebar_);
  sidebarDivider_ = new Divider(Qt::Vertical, this);
  row->addWidget(sidebarDivider_);
  scene_ = new CanvasScene(*app, *state_, this);
  installCanvasGestures(*app, *state_, *scene_);
  row->addWidget(scene_, 1);
  // Hiding or showing the sidebar resizes the scene but not the page, so the page's own
  // resizeEvent is not enough to keep the overlays in place.
  scene_->installEventFilter(this);

  showList_ = new QToolButton(this);
  showList_->setObjectName(QStringLiteral("showProjectsList"));
  showList_->setToolTip(QStringLiteral("Show projects list"));
  showList_->setCursor(Qt::PointingHandCursor);
  showList_->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
  connect(showList_, &QToolButton::clicked, this, [this] {
    state_->sidebarCollapsed = false;
    build();
  });

  const auto rebuild = [this] { build(); };
  connect(&app->projectsBus(), &ChangeBus::changed, this, rebuild);
  connect(&app->tagsBus(), &ChangeBus::changed, this, rebuild);
  connect(&app->itemsBus(), &ChangeBus::changed, this, rebuild);
  connect(&app->selection(), &SelectionController::changed, this, rebuild);
  connect(router, &AppRouter::changed, this, rebuild);
  if (layout_) connect(layout_, &LayoutScope::mobileChanged, this, rebuild);
  if (theme_) connect(theme_, &ThemeScope::changed, this, rebuild);
  if (session_) connect(&session_->shares(), &SharesService::changed, this, rebuild);
  build();
}

void ProjectsPage::build() {
  if (!app_ || !router_ || building_) return;
  // A report below notifies the router, which asks for this build again.
  building_ = true;
  AppState& app = *app_;
  AppRouter& router = *router_;
  // The choice comes before the rest because the list data and the overlays read canvasId.
  state_->chooseCanvas(app, router);
  // The report waits for the event loop, when building_ is false again, so the build that the
  // router asks for is not dropped. canvasId is read when the timer fires, so a newer choice is
  // the one reported.
  if (state_->canvasId != router.current().canvasId) {
    QPointer<ProjectsPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->router_) self->router_->reportProjectCanvas(self->state_->canvasId);
    });
  }
  // An invitation stays open only while it is pending for a verified account.
  if (state_->openInviteId && !openInvite()) state_->openInviteId.reset();
  listData_ = state_->listData(app);
  // With a verified account the sharing service knows whose shares these are.
  if (session_ && session_->accountReady()) {
    // This replaces the default from listData(), which calls every shared canvas unowned. Through
    // the QPointer, a callback kept beyond the life of the service answers false.
    const QPointer<SharesService> shares(&session_->shares());
    listData_.isOwner = [shares](const Canvas& c) { return shares && shares->isOwner(c.shareId); };
  }
  projectCommands_ = commands_->commands();
  state_->isMobile = LayoutScope::of(this);
  const bool mobile = state_->isMobile;
  const bool sidebarShown = !mobile && !state_->sidebarCollapsed;
  mobileBar_->setVisible(mobile);
  barDivider_->setVisible(mobile);
  sidebar_->setVisible(sidebarShown);
  sidebarDivider_->setVisible(sidebarShown);
  // Only the list on screen gets new data; a hidden one is brought up to date by the build that
  // shows it.
  if (mobile) {
    mobileBar_->setData(std::vector<std::shared_ptr<Canvas>>(app.canvases().begin(), app.canvases().end()),
                        listData_, projectCommands_);
  } else if (sidebarShown) {
    sidebar_->setData(listData_, projectCommands_);
  }
  buildTemplateOverlays();
  buildShareOverlays();
  scene_->rebuild();
  const Theme& t = ThemeScope::of(this);
  showList_->setIcon(glyphIcon(Glyph::keyboardDoubleArrowRight,
                               t.color(t.colors.onSecondaryContainer), tokens::kIconLg));
  showList_->setVisible(!state_->isMobile && state_->sidebarCollapsed);
  // Placing comes last because it measures the overlays and the zoom buttons, which the steps
  // above may have changed.
  placeOverlays();
  building_ = false;
}

void ProjectsPage::buildTemplateOverlays() {
  // A button of the old bar may be the one whose click led here.
  for (QPointer<QWidget>* old : {&templateBar_, &templateBadge_}) {
    // deleteLater() keeps the old widget alive until the event loop runs, so it is hidden at once
    // and does not show beside its replacement.
    if (*old) {
      (*old)->hide();
      (*old)->deleteLater();
    }
    *old = nullptr;
  }
  QWidget* slot = scene_->templateSlot();
  // The slot outlives the builds, so its layout is made once and only the badge inside it changes.
  if (!slot->layout()) {
    auto* row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
  }
  const std::shared_ptr<Canvas> canvas =
      state_->canvasId ? app_->canvasById(*state_->canvasId) : nullptr;
  const bool isTemplate = canvas && app_->isTemplateCanvas(canvas->id);
  slot->setVisible(isTemplate);
  if (!isTemplate) return;
  templateBadge_ = CanvasCommands::templateBadge(slot);
  slot->layout()->addWidget(templateBadge_);
  templateBadge_->show();
  templateBar_ = commands_->templateBar(canvas, scene_);
  templateBar_->show();
}

SharesService::SharePtr ProjectsPage::openInvite() const {
  // The pending list is searched on each call, so an invitation that has left it yields null, and
  // build() then clears openInviteId.
  if (!session_ || !session_->accountReady() || !state_->openInviteId) return nullptr;
  for (const SharesService::SharePtr& invite : session_->shares().pendingProjectInvites())
    if (invite->id == *state_->openInviteId) return invite;
  return nullptr;
}

void ProjectsPage::buildShareOverlays() {
  const SharesService::SharePtr invite = openInvite();
  const QString inviteId = invite ? invite->id : QString();
  // Unlike the template bar, the panel and the pill survive a build while their share stays the
  // same. The shareId property records which share each was made for: going from "a" to "b"
  // replaces the widget, going from "a" to none removes it.
  if (invitePanel_ && invitePanel_->property("shareId").toString() != inviteId) {
    invitePanel_->hide();
    invitePanel_->deleteLater();
    invitePanel_ = nullptr;
  }
  if (invite && !invitePanel_) {
    invitePanel_ = new InvitationPanel(*invite, session_->shares(),
                                       commands_->inviteAnswered(invite->id), scene_);
    invitePanel_->setProperty("shareId", inviteId);
    invitePanel_->setAutoFillBackground(true);
    invitePanel_->show();
  }

  // An open invitation leaves the canvas null and so the shareId empty, which takes the pill away
  // while the panel covers the scene.
  const std::shared_ptr<Canvas> canvas =
      state_->canvasId && !invite ? app_->canvasById(*state_->canvasId) : nullptr;
  const QString shareId = canvas && canvas->shareId && session_ ? *canvas->shareId : QString();
  if (pill_ && pill_->property("shareId").toString() != shareId) {
    pill_->hide();
    pill_->deleteLater();
    pill_ = nullptr;
  }
  if (!shareId.isEmpty() && !pill_) {
    pill_ = new SharedCanvasPill(session_->shares(), canvas, scene_);
    pill_->setProperty("shareId", shareId);
    // It resizes itself on share changes; its right edge stays put.
    pill_->installEventFilter(this);
    pill_->show();
  }
}

bool ProjectsPage::eventFilter(QObject* watched, QEvent* event) {
  // placeOverlays() may itself resize the pill and lead back here; the chain ends once the pill
  // has the size it asks for.
  if ((watched == scene_ || (pill_ && watched == pill_)) && event->type() == QEvent::Resize)
    placeOverlays();
  return QWidget::eventFilter(watched, event);
}

void ProjectsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void ProjectsPage::placeOverlays() {
  // A resize can arrive before attach() has made the widgets.
  if (!showList_) return;
  if (invitePanel_ && scene_) {
    invitePanel_->setGeometry(scene_->rect());
    invitePanel_->raise();
  }
  if (pill_ && scene_) {
    pill_->adjustSize();
    // In a scene 1000 wide, a pill 200 wide with a margin of 10 would start at 790.
    pill_->move(scene_->width() - tokens::kSpaceMd - pill_->width(), tokens::kSpaceMd);
    pill_->raise();
  }
  showList_->adjustSize();
  showList_->move(tokens::kSpaceMd, tokens::kSpaceMd);
  showList_->raise();
  if (templateBar_ && scene_) {
    templateBar_->adjustSize();
    // Centred, but never left of the margin: a bar 320 wide in a scene 300 wide would start at -10
    // and is held at kSpaceMd.
    const int x = std::max(tokens::kSpaceMd, (scene_->width() - templateBar_->width()) / 2);
    int y = scene_->height() - tokens::kSpaceXl - templateBar_->height();
    // In a narrow canvas the bar rises above the zoom buttons rather than
    // covering them.
    const QWidget* zoom = scene_->findChild<QWidget*>(QStringLiteral("zoomBar"));
    // A bar 400 wide in a scene 600 wide spans 100 to 500, so zoom buttons starting at 450 lift it
    // and buttons starting at 520 do not.
    if (zoom && zoom->isVisible() && x + templateBar_->width() > zoom->x())
      y = std::min(y, zoom->y() - tokens::kSpaceMd - templateBar_->height());
    templateBar_->move(x, y);
    templateBar_->raise();
  }
}

}  // namespace lumenfold
