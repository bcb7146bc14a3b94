#include "pages/shell/home_shell.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

#include "pages/active/active_scheduling_view.h"
#include "pages/projects/projects_page.h"
#include "pages/reflection/reflection_page.h"
#include "pages/settings/settings_page.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/glyph_icons.h"
#include "widgets/lumenfold_logo.h"
#include "widgets/page_navigator.h"
#include "widgets/schedule_view.h"
#include "widgets/scope.h"
#include "widgets/settings_button.h"
#include "widgets/theme.h"
#include "widgets/user_switcher.h"

namespace lumenfold {
namespace {

constexpr int kLogoAbove = 8;
constexpr int kLogoBelow = 4;
constexpr int kSwitcherGap = 8;
constexpr int kSettingsGap = 4;
constexpr int kFootBelow = 12;

struct RailEntry {
  const char* label;
  Glyph outlined;
  Glyph filled;
  AppSurface surface;
};

constexpr std::array kRail = {
    RailEntry{"Active", Glyph::playCircleOutlined, Glyph::playCircleFilled, AppSurface::Active},
    RailEntry{"Plan", Glyph::editCalendarOutlined, Glyph::editCalendarFilled, AppSurface::Plan},
    RailEntry{"Projects", Glyph::accountTreeOutlined, Glyph::accountTreeFilled,
              AppSurface::Projects},
    RailEntry{"Reflect", Glyph::menuBook, Glyph::menuBookFilled, AppSurface::Reflect},
};

// A rail destination: the icon on its indicator pill, the label below.
class RailDestination : public QAbstractButton {
 public:
  static constexpr int kHeight = 64;
  static constexpr QSizeF kIndicator{56, 32};
  static constexpr int kIconSize = 24;

  RailDestination(const RailEntry& entry, QWidget* parent)
      : QAbstractButton(parent), entry_(entry) {
    setText(QString::fromUtf8(entry.label));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(HomeShell::kRailWidth, kHeight);
  }

  bool selected() const { return selected_; }
  void setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    const ColorScheme& c = theme.colors;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(QPointF((width() - kIndicator.width()) / 2.0, 4), kIndicator);
    const double radius = kIndicator.height() / 2.0;
    p.setPen(Qt::NoPen);
    if (selected_) {
      p.setBrush(toQColor(c.secondaryContainer));
      p.drawRoundedRect(pill, radius, radius);
    }
    if (isDown() || underMouse() || hasFocus()) {
      QColor layer = toQColor(c.onSurface);
      layer.setAlphaF(isDown() ? kPressedLayer : kHoverLayer);
      p.setBrush(layer);
      p.drawRoundedRect(pill, radius, radius);
    }
    const QColor iconInk = toQColor(selected_ ? c.onSecondaryContainer : c.onSurfaceVariant);
    const QRect iconBox(int(pill.center().x()) - kIconSize / 2,
                        int(pill.center().y()) - kIconSize / 2, kIconSize, kIconSize);
    glyphIcon(selected_ ? entry_.filled : entry_.outlined, iconInk, kIconSize).paint(&p, iconBox);

    p.setFont(theme.font(theme.text.labelMedium));
    p.setPen(toQColor(selected_ ? c.onSurface : c.onSurfaceVariant));
    const QRectF labelBox(0, pill.bottom() + 4, width(), theme.text.labelMedium.lineHeight);
    p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter, text());
  }

 private:
  RailEntry entry_;
  bool selected_ = false;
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
  return 0;
}

HomeShell::HomeShell(QWidget* parent) : QWidget(parent) {
  auto* rail = new QWidget(this);
  rail->setFixedWidth(kRailWidth);
  // A short window clips the rail's foot rather than growing past the screen.
  rail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
  auto* column = new QVBoxLayout(rail);
  column->setContentsMargins(0, kLogoAbove, 0, kFootBelow);
  column->setSpacing(0);
  column->addWidget(new LumenfoldLogo(kLogoSize, rail), 0, Qt::AlignHCenter);
  column->addSpacing(kLogoBelow);
  for (const RailEntry& entry : kRail) {
    auto* destination = new RailDestination(entry, rail);
    connect(destination, &QAbstractButton::clicked, this, [this, surface = entry.surface] {
      if (router_) router_->goTab(surface);
    });
    column->addWidget(destination, 0, Qt::AlignHCenter);
    destinations_.push_back(destination);
  }
  column->addStretch(1);
  column->addWidget(new UserSwitcher(false, rail), 0, Qt::AlignHCenter);
  column->addSpacing(kSwitcherGap);
  column->addSpacing(kSettingsGap);
  auto* settings = new SettingsButton(rail);
  connect(settings, &QAbstractButton::clicked, this,
          [this] { PageNavigator::of(this).push(settingsPageRoute()); });
  column->addWidget(settings, 0, Qt::AlignHCenter);

  page_ = new ActiveSchedulingView(false, this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(rail);
  row->addWidget(new RailDivider(this));
  row->addWidget(page_, 1);
  pages_ = row;
}

HomeShell::~HomeShell() {
  if (router_) router_->releaseShell(this);
}

int HomeShell::selectedIndex() const {
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    if (static_cast<const RailDestination*>(destinations_[i])->selected()) return int(i);
  }
  return -1;
}

bool HomeShell::event(QEvent* event) {
  // A new parent may not be in the tree yet; by the first polish it must be.
  if (event->type() == QEvent::ParentChange) attachRouter(false);
  if (event->type() == QEvent::Polish) attachRouter(true);
  return QWidget::event(event);
}

void HomeShell::attachRouter(bool required) {
  AppRouter* found = Scope<AppRouter>::lookUp(this, required);
  if (found == router_) return;
  if (router_) {
    router_->releaseShell(this);
    disconnect(router_, nullptr, this, nullptr);
  }
  router_ = found;
  if (!found) return;
  found->registerShell(this, {
                                 [this](const AppRouter::EventPtr& e) { showEventEditor(e); },
                                 [this](const AppRouter::EventPtr& e) {
                                   [[maybe_unused]] auto run = showAccountabilityDialog(this, e);
                                 },
                                 [this](const AppRouter::GoalPtr& g) {
                                   [[maybe_unused]] auto run = showGoalCompletionDialog(this, g);
                                 },
                                 [this](const AppRouter::TaskPtr& t) {
                                   [[maybe_unused]] auto run = showTaskDoneEarlyDialog(this, t);
                                 },
                             });
  connect(found, &AppRouter::changed, this, &HomeShell::followRoute);
  followRoute();
}

void HomeShell::followRoute() {
  const int index = railIndex(router_->current().surface);
  for (std::size_t i = 0; i < destinations_.size(); ++i) {
    static_cast<RailDestination*>(destinations_[i])->setSelected(int(i) == index);
  }
  // One page stays for the active and the planning surfaces, so that the
  // day, zoom and mode it shows survive; only its flag flips. Projects and
  // reflect are made anew each time their surface is shown.
  QWidget* wanted = page_;
  if (index == railIndex(AppSurface::Projects)) {
    wanted = qobject_cast<ProjectsPage*>(surfacePage_) ? surfacePage_.data() : new ProjectsPage;
  } else if (index == railIndex(AppSurface::Reflect)) {
    wanted = qobject_cast<ReflectionPage*>(surfacePage_) ? surfacePage_.data() : new ReflectionPage;
  } else {
    const bool planning = index == railIndex(AppSurface::Plan);
    if (page_->planning() != planning) page_->setPlanning(planning);
  }
  if (wanted != surfacePage_ && wanted != page_) pages_->addWidget(wanted, 1);
  // Hiding never polishes; showing the scheduling page again does, once
  // its scopes are above it.
  page_->setVisible(wanted == page_);
  wanted->setVisible(true);
  if (surfacePage_ && surfacePage_ != wanted) delete surfacePage_.data();
  surfacePage_ = wanted == page_ ? nullptr : wanted;
}

void HomeShell::showEventEditor(const AppRouter::EventPtr& event) {
  router_->go(AppRoute::of(AppSurface::Plan));
  // Over the plan once it has been drawn, if the shell is still there.
  QPointer<HomeShell> self(this);
  QTimer::singleShot(0, this, [self, event] {
    if (self && self->isVisible() && event && ScheduleView::eventEditor())
      ScheduleView::eventEditor()(self, event);
  });
}

}  // namespace lumenfold
