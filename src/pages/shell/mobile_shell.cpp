/*
 * Builds the phone layout: a top bar, a row of calendar modes, a stack of six pages and a bottom
 * bar of tabs. The router decides the tab: a press on the bottom bar asks it for a surface, and
 * followRoute() then selects the tab, switches the stack and shows the controls that belong to it.
 * The calendar mode passes both ways between the mode buttons and the schedule page through
 * setMode(). Settings and theme are looked up at polish, and from then on their changes restyle
 * the bars and the chain drag button.
 */
#include "pages/shell/mobile_shell.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <array>

#include "pages/active/current_event_panel.h"
#include "pages/mobile/mobile_planner.h"
#include "pages/mobile/mobile_tasks_page.h"
#include "pages/projects/projects_page.h"
#include "pages/reflection/mobile_reflect_page.h"
#include "pages/settings/settings_page.h"
#include "pages/shell/inbox_button.h"
#include "pages/shell/nav_destination.h"
#include "pages/shell/permission_priming.h"
#include "pages/shell/settings_button.h"
#include "pages/shell/shell_router_link.h"
#include "pages/shell/undo_redo_buttons.h"
#include "pages/shell/user_switcher.h"
#include "pages/templates/templates_page.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The order is shared with the pages added to tabs_ in the constructor and with the two index
// constants below. An entry moved here without its page would open the wrong page.
constexpr std::array kTabs = {
    NavEntry{"Now", Glyph::playCircleOutlined, Glyph::playCircleFilled, AppSurface::Active},
    NavEntry{"Schedule", Glyph::viewDay, Glyph::viewDayFilled, AppSurface::Calendar},
    NavEntry{"Plan", Glyph::editCalendarOutlined, Glyph::editCalendarFilled, AppSurface::Plan},
    NavEntry{"Tasks", Glyph::inboxOutlined, Glyph::inboxFilled, AppSurface::Tasks},
    NavEntry{"Projects", Glyph::accountTreeOutlined, Glyph::accountTreeFilled,
             AppSurface::Projects},
    NavEntry{"Reflect", Glyph::menuBook, Glyph::menuBookFilled, AppSurface::Reflect},
};
// Positions in kTabs, counted from 0: Schedule is the second entry and Tasks the fourth.
constexpr int kTasksTab = 3;
constexpr int kScheduleTab = 1;

struct ModeEntry {
  TodayMode mode;
  Glyph icon;
  const char* tip;
};

// The order is that of the buttons on screen, and restyle() lists the glyphs in the same order.
constexpr std::array kModes = {
    ModeEntry{TodayMode::day, Glyph::calendarViewDay, "Day view"},
    ModeEntry{TodayMode::threeDay, Glyph::viewWeek, "3-day view"},
    ModeEntry{TodayMode::week, Glyph::calendarViewWeek, "7-day view"},
    ModeEntry{TodayMode::month, Glyph::calendarMonthOutlined, "Month view"},
};

constexpr int kSegmentPad = 7;

// A strip with a 40 % outline-variant line along its bottom edge.
class RuledStrip : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The line fills the lowest pixel row. The layouts of both strips add 1 to their bottom margin
  // so that their children leave it free. The alpha is multiplied, so an opaque colour ends at 0.4
  // and a half transparent one at 0.2.
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    QColor line = t.color(t.colors.outlineVariant);
    line.setAlphaF(line.alphaF() * 0.4);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
  }
};

// The bar of tab destinations along the bottom, on the surface colour
// raised a step.
class MobileBottomBar : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    // A theme whose surfaceContainer tests as false gets the plain surface colour.
    const QColor fill = t.colors.surfaceContainer ? t.color(t.colors.surfaceContainer)
                                                  : t.color(t.colors.surface);
    QPainter(this).fillRect(rect(), fill);
  }
};

}  // namespace

// The position of the surface in kTabs, so Tasks gives 3. A surface with no tab of its own falls
// back to 0, the Now tab.
int mobileTabIndex(AppSurface surface) {
  for (std::size_t i = 0; i < kTabs.size(); ++i) {
    if (kTabs[i].surface == surface) return int(i);
  }
  return 0;
}

MobileShell::MobileShell(QWidget* parent)
    : QWidget(parent), modes_(new QButtonGroup(this)) {
  link_ = new ShellRouterLink(this, [this] { followRoute(); });
  setObjectName(QStringLiteral("mobileShell"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  topBar_ = new RuledStrip(this);
  topBar_->setObjectName(QStringLiteral("mobileTopBar"));
  topBar_->setFixedHeight(kTopBarHeight);
  auto* top = new QHBoxLayout(topBar_);
  top->setContentsMargins(16, 0, 4, 1);
  top->setSpacing(0);
  name_ = new QLabel(QStringLiteral("Lumenfold"), topBar_);
  name_->setObjectName(QStringLiteral("productName"));
  top->addWidget(name_);
  top->addSpacing(4);
  top->addWidget(new UndoRedoButtons(topBar_));
  top->addStretch(1);
  templates_ = headerIconButton(QStringLiteral("Templates"), topBar_);
  // Hidden until followRoute() finds the Tasks tab selected.
  templates_->setVisible(false);
  connect(templates_, &QToolButton::clicked, this, [this] { openTemplatesPage(this); });
  top->addWidget(templates_);
  top->addWidget(new UserSwitcher(true, topBar_));
  top->addSpacing(4);
  chainToggle_ = new QToolButton(topBar_);
  chainToggle_->setObjectName(QStringLiteral("chainDragToggle"));
  chainToggle_->setCheckable(true);
  chainToggle_->setAutoRaise(true);
  chainToggle_->setCursor(Qt::PointingHandCursor);
  chainToggle_->setIconSize(QSize(20, 20));
  chainToggle_->setFixedSize(36, 36);
  connect(chainToggle_, &QToolButton::clicked, this, [this] {
    if (settings_) {
      // The new value is the opposite of the stored setting and not the button's checked state,
      // which the click has already flipped.
      [[maybe_unused]] auto run = settings_->setChainDragMode(!settings_->chainDragMode());
    }
    // The setting, not the click, decides what the button shows.
    showChainDrag();
  });
  top->addWidget(chainToggle_);
  top->addWidget(new InboxButton(topBar_));
  auto* settingsButton = new SettingsButton(topBar_);
  connect(settingsButton, &QAbstractButton::clicked, this,
          [this] { PageNavigator::of(this).push(settingsPageRoute()); });
  top->addWidget(settingsButton);
  column->addWidget(topBar_);

  switcherRow_ = new RuledStrip(this);
  switcherRow_->setObjectName(QStringLiteral("modeSwitcher"));
  auto* switcher = new QHBoxLayout(switcherRow_);
  switcher->setContentsMargins(0, tokens::kSpaceXs, 0, tokens::kSpaceXs + 1);
  switcher->setSpacing(0);
  switcher->addStretch(1);
  for (const ModeEntry& entry : kModes) {
    auto* segment = new QToolButton(switcherRow_);
    segment->setCheckable(true);
    segment->setToolTip(QString::fromUtf8(entry.tip));
    segment->setAccessibleName(segment->toolTip());
    segment->setToolButtonStyle(Qt::ToolButtonIconOnly);
    segment->setIconSize(QSize(18, 18));
    segment->setFixedHeight(tokens::kSegmentHeight);
    segment->setCursor(Qt::PointingHandCursor);
    // The mode's enum value serves as the button id, so idClicked can be turned straight back into
    // a TodayMode and setMode() can find the button by mode.
    modes_->addButton(segment, int(entry.mode));
    switcher->addWidget(segment);
  }
  switcher->addStretch(1);
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { setMode(TodayMode(id)); });
  column->addWidget(switcherRow_);

  tabs_ = new QStackedWidget(this);
  tabs_->setObjectName(QStringLiteral("mobileTabs"));
  // The pages are made in the tree: some look their scopes up as they are
  // built.
  tabs_->addWidget(new CurrentEventPanel(tabs_));
  // Second in the stack, matching kScheduleTab. It is also kept as a member because setMode()
  // drives it directly.
  today_ = new TodayTab(tabs_);
  tabs_->addWidget(today_);
  planner_ = new MobilePlanner(tabs_);
  tabs_->addWidget(planner_);
  tabs_->addWidget(new MobileTasksPage(tabs_));
  tabs_->addWidget(new ProjectsPage(tabs_));
  tabs_->addWidget(new MobileReflectPage(tabs_));
  // The page can change its mode by itself; this brings the mode buttons along.
  connect(today_, &TodayTab::modeChanged, this, &MobileShell::setMode);
  column->addWidget(tabs_, 1);

  bottomBar_ = new MobileBottomBar(this);
  bottomBar_->setObjectName(QStringLiteral("mobileBottomBar"));
  bottomBar_->setFixedHeight(kBottomBarHeight);
  auto* bottom = new QHBoxLayout(bottomBar_);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  for (const NavEntry& entry : kTabs) {
    auto* destination = new NavDestination(QString::fromUtf8(entry.label), entry.outlined,
                                           entry.filled, true, bottomBar_);
    destination->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    destination->setMinimumWidth(0);
    // The press does not select the tab itself; that is left to followRoute(), so the bar and the
    // stack cannot disagree with the route.
    connect(destination, &QAbstractButton::clicked, this, [this, surface = entry.surface] {
      if (AppRouter* router = link_->router()) router->goTab(surface);
    });
    bottom->addWidget(destination, 1);
    destinations_.push_back(destination);
  }
  column->addWidget(bottomBar_);
  // These two come last because they reach into the mode buttons, the schedule page, the stack and
  // the destinations, which must all exist. Without a router yet, the shell opens on the Now tab.
  setMode(mode_);
  followRoute();
}

MobileShell::~MobileShell() = default;

int MobileShell::currentTab() const { return tabs_->currentIndex(); }

// The Plan tab lives as long as the shell, so its flag is the shell's.
bool MobileShell::boardMode() const { return planner_->backlogMode(); }

// Null for an index outside the stack.
QWidget* MobileShell::tabPage(int index) const { return tabs_->widget(index); }

bool MobileShell::event(QEvent* event) {
  if (link_) link_->shellEvent(event);
  // Polish comes before the first showing, when the shell is in its place in the tree and the
  // scopes can be required.
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

// Once settings_ is found, later polishes return at the first line. This keeps the signals from
// being connected twice and the permission priming from being queued again.
void MobileShell::attachScopes(bool required) {
  if (settings_) return;
  settings_ = SettingsScope::lookUp(this, required);
  themes_ = Scope<ThemeScope>::lookUp(this, required);
  if (!settings_ || !themes_) return;
  connect(settings_, &SettingsController::changed, this, &MobileShell::showChainDrag);
  connect(themes_, &ThemeScope::changed, this, &MobileShell::restyle);
  restyle();
  // Touch platforms ask for their permissions once the shell is drawn;
  // elsewhere the priming does nothing.
  QPointer<MobileShell> self(this);
  // Queued, so that it runs from the event loop after the present event has been handled. By then
  // the shell may have been hidden or destroyed, hence the guarded pointer and the visibility
  // test.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (self && self->isVisible()) {
          [[maybe_unused]] auto run = runPermissionPriming(self);
        }
      },
      Qt::QueuedConnection);
}

// Runs at the first attach and at each theme change, because the font, the label colour and the
// icons are fixed when they are set and do not follow the theme themselves.
void MobileShell::restyle() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  QFont font = t.font(t.text.titleMedium);
  font.setWeight(QFont::DemiBold);
  name_->setFont(font);
  // A copy of the label's palette with one role replaced, so its other colours stay.
  QPalette ink = name_->palette();
  ink.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
  name_->setPalette(ink);
  templates_->setIcon(glyphIcon(Glyph::copyAllOutlined, t.color(t.colors.onSurfaceVariant), 24));
  QList<Glyph> glyphs;
  for (const ModeEntry& entry : kModes) glyphs.append(entry.icon);
  // The buttons come back in the order they were added, which is the order of kModes, so each
  // glyph meets its own button.
  styleSegments(modes_->buttons(), glyphs, t, tokens::kSegmentHeight, kSegmentPad);
  // The chain drag icon is tinted from the theme too, and its colour depends on the setting.
  showChainDrag();
}

// Without settings the toggle shows as off. setChecked() does not emit clicked, so showing the
// state never writes the setting back. The icon has to wait until the theme is known; the checked
// state and the tooltip do not.
void MobileShell::showChainDrag() {
  const bool on = settings_ && settings_->chainDragMode();
  chainToggle_->setChecked(on);
  chainToggle_->setToolTip(on ? QStringLiteral("Chain drags ON — dragging an event pushes/pulls the "
                                               "events after it")
                              : QStringLiteral("Chain drags OFF — drags move one event"));
  if (!themes_) return;
  const Theme& t = themes_->theme();
  chainToggle_->setIcon(
      glyphIcon(Glyph::linearScale, t.color(on ? t.colors.primary : t.colors.onSurfaceVariant), 20));
}

// Called by a mode button, by the page's modeChanged and by the constructor. The comparison with
// the page's mode ends the round trip: when the page itself has switched to the week, its button
// is checked and the page is not set again. Checking one button unchecks the others, since a
// button group is exclusive by default.
void MobileShell::setMode(TodayMode mode) {
  mode_ = mode;
  if (QAbstractButton* segment = modes_->button(int(mode))) segment->setChecked(true);
  if (today_->mode() != mode) today_->setMode(mode);
}

// Only the stack's index changes, so the pages and what they show survive a tab switch. For the
// calendar surface the index is 1: the mode row appears and the templates button hides. For tasks
// it is 3, and the two swap. A missing router counts as index 0, where both are hidden.
void MobileShell::followRoute() {
  AppRouter* router = link_->router();
  const int index = router ? mobileTabIndex(router->current().surface) : 0;
  for (std::size_t i = 0; i < destinations_.size(); ++i)
    destinations_[i]->setSelected(int(i) == index);
  tabs_->setCurrentIndex(index);
  switcherRow_->setVisible(index == kScheduleTab);
  templates_->setVisible(index == kTasksTab);
}

}  // namespace lumenfold
