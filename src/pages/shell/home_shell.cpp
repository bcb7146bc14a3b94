/*
 * Lays out the desktop window as a rail of destinations beside one page, and lets the router's
 * current surface decide both the selected destination and the page. A press on the rail just asks
 * the router for a surface; the selection and the page change in followRoute(), the callback
 * handed to the router link. The scheduling page lives as long as the shell, while a projects or
 * reflect page is created when needed and deleted when another page takes its place.
 */
#include "pages/shell/home_shell.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <array>

#include "pages/active/active_scheduling_view.h"
#include "pages/projects/projects_page.h"
#include "pages/reflection/reflection_page.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/inbox_button.h"
#include "pages/shell/nav_destination.h"
#include "pages/shell/settings_button.h"
#include "pages/shell/shell_router_link.h"
#include "pages/shell/user_switcher.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/lumenfold_logo.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {
namespace {

// The order is tied to railIndex(): followRoute() compares a destination's position with that
// number, so an entry moved or inserted here needs the same change there.
constexpr std::array kRail = {
    NavEntry{"Active", Glyph::playCircleOutlined, Glyph::playCircleFilled, AppSurface::Active},
    NavEntry{"Plan", Glyph::editCalendarOutlined, Glyph::editCalendarFilled, AppSurface::Plan},
    NavEntry{"Projects", Glyph::accountTreeOutlined, Glyph::accountTreeFilled,
              AppSurface::Projects},
    NavEntry{"Reflect", Glyph::menuBook, Glyph::menuBookFilled, AppSurface::Reflect},
};

// The line between the rail and the page.
class RailDivider : public QWidget {
 public:
  explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), toQColor(ThemeScope::of(this).colors.outlineVariant));
  }
};

}  // namespace

int railIndex(AppSurface surface) {
  switch (surface) {
    case AppSurface::Active:
      return 0;
    case AppSurface::Plan:
    case AppSurface::Tasks:
    case AppSurface::Calendar:
      return 1;
    case AppSurface::Projects:
      return 2;
    case AppSurface::Reflect:
      return 3;
  }
  // Reached only by a value outside the cases above, which then selects the first destination.
  return 0;
}

HomeShell::HomeShell(QWidget* parent)
    : QWidget(parent) {
  link_ = new ShellRouterLink(this, [this] { followRoute(); });
  auto* rail = new QWidget(this);
  rail->setFixedWidth(kRailWidth);
  // A short window clips the rail's foot rather than growing past the screen.
  rail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(0, tokens::kSpaceMd, 0, tokens::kSpaceLg);
  column->setSpacing(0);
  column->addWidget(new LumenfoldLogo(kLogoSize, rail), 0, Qt::AlignHCenter);
  column->addSpacing(tokens::kSpaceXs);
  for (const NavEntry& entry : kRail) {
    auto* destination = new NavDestination(QString::fromUtf8(entry.label), entry.outlined,
                                           entry.filled, false, rail);
    destination->setFixedWidth(kRailWidth);
    // The router is fetched at the press and not when connecting, so the press uses the one the
    // link has at that time, and does nothing without one.
    connect(destination, &QAbstractButton::clicked, this, [this, surface = entry.surface] {
      if (AppRouter* router = link_->router()) router->goTab(surface);
    });
    column->addWidget(destination, 0, Qt::AlignHCenter);
    destinations_.push_back(destination);
  }
  column->addStretch(1);
  column->addWidget(new UserSwitcher(false, rail), 0, Qt::AlignHCenter);
  column->addSpacing(tokens::kSpaceMd);
  column->addWidget(new InboxButton(rail), 0, Qt::AlignHCenter);
  column->addSpacing(tokens::kSpaceXs);
  auto* settings = new SettingsButton(rail);
  connect(settings, &QAbstractButton::clicked, this,
          [this] { PageNavigator::of(this).push(settingsPageRoute()); });
  column->addWidget(settings, 0, Qt::AlignHCenter);

  // Starts with planning off; followRoute() turns it on for the Plan destination.
  page_ = new ActiveSchedulingView(false, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(rail);
  row->addWidget(new RailDivider(this));
  row->addWidget(page_, 1);
  // Kept so that followRoute() can add the projects or reflect page to the same row, after the
  // rail and the divider.
  pages_ = row;
}

HomeShell::~HomeShell() = default;

int HomeShell::selectedIndex() const {
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    // The cast holds because the constructor fills destinations_ with NavDestination objects
    // alone.
    if (static_cast<const NavDestination*>(destinations_[i])->selected()) return int(i);
  }
  return -1;
}

bool HomeShell::event(QEvent* event) {
  if (link_) link_->shellEvent(event);
  return QWidget::event(event);
}

// Needs a router in the link, as the route is read without a null check. Going from Projects to
// Reflect, the index is 3, the cast of the projects page fails, a new reflection page joins the
// row, and the projects page is deleted. Going on to Plan, the scheduling page is shown with
// planning on and surfacePage_ becomes null.
void HomeShell::followRoute() {
  const int index = railIndex(link_->router()->current().surface);
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    static_cast<NavDestination*>(destinations_[i])->setSelected(int(i) == index);
  }
  // One page stays for the active and the planning surfaces, so that the
  // day, zoom and mode it shows survive; only its flag flips. Projects and
  // reflect are made anew each time their surface is shown.
  QWidget* wanted = page_;
  // The cast gives null both for no page and for a page of the other kind, so a new page is made
  // in either case. A route change within the same surface keeps the page and its state.
  if (index == railIndex(AppSurface::Projects)) {
    wanted = qobject_cast<ProjectsPage*>(surfacePage_) ? surfacePage_.data() : new ProjectsPage;
  } else if (index == railIndex(AppSurface::Reflect)) {
    wanted = qobject_cast<ReflectionPage*>(surfacePage_) ? surfacePage_.data() : new ReflectionPage;
  } else {
    const bool planning = index == railIndex(AppSurface::Plan);
    if (page_->planning() != planning) page_->setPlanning(planning);
  }
  // Adding to the layout makes the shell the parent. This has to come before setVisible(true),
  // which would open a parentless widget as a window of its own.
  if (wanted != surfacePage_ && wanted != page_) pages_->addWidget(wanted, 1);
  // Hiding never polishes; showing the scheduling page again does, once
  // its scopes are above it.
  page_->setVisible(wanted == page_);
  wanted->setVisible(true);
  // Deleting the old page also takes it out of the row. The test against wanted keeps a reused
  // page alive.
  if (surfacePage_ && surfacePage_ != wanted) delete surfacePage_.data();
  surfacePage_ = wanted == page_ ? nullptr : wanted;
}

}  // namespace lumenfold
