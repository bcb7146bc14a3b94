#include "pages/projects/projects_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

#include "pages/projects/canvas_gestures.h"
#include "pages/projects/canvas_scene.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "widgets/app_scope.h"
#include "widgets/glyph_icons.h"
#include "widgets/layout_scope.h"
#include "widgets/theme.h"

namespace lumenfold {

namespace {

constexpr int kFloatInset = 8;
constexpr int kShowListIcon = 20;

}  // namespace

ProjectsPage::ProjectsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("projectsPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
}

ProjectsPage::~ProjectsPage() = default;

bool ProjectsPage::event(QEvent* event) {
  // A new parent may not be in the tree yet; by the first polish it must be.
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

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
  theme_ = ThemeScope::maybeOf(this);
  layout_ = LayoutScope::maybeOf(this);

  state_ = new ProjectsPageState(router->current().canvasId, this);
  connect(state_, &ProjectsPageState::rebuildRequested, this, &ProjectsPage::build);
  scene_ = new CanvasScene(*app, *state_, this);
  installCanvasGestures(*app, *state_, *scene_);
  layout()->addWidget(scene_);

  showList_ = new QToolButton(this);
  showList_->setObjectName(QStringLiteral("showProjectsList"));
  showList_->setToolTip(QStringLiteral("Show projects list"));
  showList_->setCursor(Qt::PointingHandCursor);
  showList_->setIconSize(QSize(kShowListIcon, kShowListIcon));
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
  build();
}

void ProjectsPage::build() {
  if (!app_ || !router_ || building_) return;
  // A report below notifies the router, which asks for this build again.
  building_ = true;
  AppState& app = *app_;
  AppRouter& router = *router_;
  state_->chooseCanvas(app, router);
  if (state_->canvasId != router.current().canvasId) {
    QPointer<ProjectsPage> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->router_) self->router_->reportProjectCanvas(self->state_->canvasId);
    });
  }
  // No verified account here, so no invitation stays open.
  state_->openInviteId.reset();
  listData_ = state_->listData(app);
  state_->isMobile = LayoutScope::of(this);
  scene_->rebuild();
  const Theme& t = ThemeScope::of(this);
  showList_->setIcon(
      glyphIcon(Glyph::keyboardDoubleArrowRight, t.color(t.colors.onSecondaryContainer), kShowListIcon));
  showList_->setVisible(!state_->isMobile && state_->sidebarCollapsed);
  placeOverlays();
  building_ = false;
}

void ProjectsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlays();
}

void ProjectsPage::placeOverlays() {
  if (!showList_) return;
  showList_->adjustSize();
  showList_->move(kFloatInset, kFloatInset);
  showList_->raise();
}

}  // namespace lumenfold
