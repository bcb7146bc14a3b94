/*
 * Shows a week of days on the schedule grid, with a resizable bins panel over its lower part and a
 * backlog at the right. The page constructor only lays out widgets; the grid and the panel's bar
 * are made in attachScopes, once the app state and theme are in reach. From then on weekStart_
 * decides the shown days, and rebuildWeek carries a change of it to the header, grid and bins. The
 * panel's height takes another path: the bar feeds the BinsPanelController, and its changed signal
 * makes BoardArea follow or animate, then place its children.
 */
#include "pages/planning/planning_page.h"

#include <QApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/controllers/bins_panel_controller.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/bins_panel.h"

namespace lumenfold {

namespace {

// The bins panel's raised sheet: opaque, so the grid under it is neither
// painted nor hit.
class BinsSurface : public QWidget {
 public:
  explicit BinsSurface(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background of such a widget first, so paintEvent has to cover every
    // pixel of the rect it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("binsSurface"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const Theme& t = ThemeScope::of(this);
    QPainter(this).fillRect(event->rect(), t.color(t.colors.surface));
  }
};

// The bins as they looked when a drag of the bar began: the panel moves a
// picture, not the cards, until the bar is let go.
class BinsPicture : public QWidget {
 public:
  explicit BinsPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setObjectName(QStringLiteral("binsPicture"));
    hide();
  }
  // Picture and bins are both children of the same box, so the bins' geometry can be copied as it
  // is. The raise puts the picture above the live cards.
  void take(QWidget* bins) {
    picture_ = bins->grab();
    setGeometry(bins->geometry());
    raise();
    show();
  }
  // Runs for each value that arrives outside a drag, so it must do no harm when no picture was
  // taken. Clearing the pixmap frees its memory.
  void drop() {
    hide();
    picture_ = QPixmap();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    const Theme& t = ThemeScope::of(this);
    p.fillRect(event->rect(), t.color(t.colors.surface));
    p.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
};

}  // namespace

class PlanningPage::WeekHeader : public QWidget {
 public:
  WeekHeader(std::function<void(int)> shift, std::function<void()> thisWeek, QWidget* parent)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    previousWeek_ = headerIconButton(QStringLiteral("Previous week"), this);
    previousDay_ = headerIconButton(QStringLiteral("Previous day"), this);
    thisWeek_ = new QPushButton(QStringLiteral("This week"), this);
    thisWeek_->setFlat(true);
    thisWeek_->setCursor(Qt::PointingHandCursor);
    title_ = new ElidedLabel(this);
    title_->setObjectName(QStringLiteral("weekTitle"));
    title_->setAlignment(Qt::AlignCenter);
    nextDay_ = headerIconButton(QStringLiteral("Next day"), this);
    nextWeek_ = headerIconButton(QStringLiteral("Next week"), this);
    row->addWidget(previousWeek_);
    row->addWidget(previousDay_);
    row->addWidget(thisWeek_);
    row->addWidget(title_, 1);
    row->addWidget(nextDay_);
    row->addWidget(nextWeek_);
    // The arrows differ only in the signed number of days they pass on: a click on the first calls
    // shift(-7). Each lambda holds its own copy of the callback.
    for (auto [button, days] : {std::pair{previousWeek_, -7}, std::pair{previousDay_, -1},
                                std::pair{nextDay_, 1}, std::pair{nextWeek_, 7}})
      connect(button, &QToolButton::clicked, this, [shift, days] { shift(days); });
    connect(thisWeek_, &QPushButton::clicked, this, std::move(thisWeek));
  }

  // The icons are drawn in a fixed ink, so they have to be made again whenever the theme changes.
  // The two title colours are kept because setWeek gets no theme, and onCurrentWeek_ lets this
  // method choose between them without knowing the week.
  void restyle(const Theme& t) {
    const QColor ink = t.color(t.colors.onSurfaceVariant);
    for (auto [button, glyph] :
         {std::pair{previousWeek_, Glyph::keyboardDoubleArrowLeft},
          std::pair{previousDay_, Glyph::chevronLeft}, std::pair{nextDay_, Glyph::chevronRight},
          std::pair{nextWeek_, Glyph::keyboardDoubleArrowRight}})
      button->setIcon(glyphIcon(glyph, ink, 24));
    QFont font = t.font(t.text.titleMedium);
    font.setWeight(QFont::Weight(600));
    title_->setFont(font);
    primary_ = t.color(t.colors.primary);
    onSurface_ = t.color(t.colors.onSurface);
    title_->setInk(onCurrentWeek_ ? primary_ : onSurface_);
  }

  // The list must not be empty, since its first and last entries make the title. The button is
  // disabled on the current week, where it would lead nowhere.
  void setWeek(const QList<DateTime>& days, bool onCurrentWeek) {
    title_->setFullText(fmtDate(days.first()) + QStringLiteral(" – ") + fmtDate(days.last()));
    onCurrentWeek_ = onCurrentWeek;
    thisWeek_->setEnabled(!onCurrentWeek);
    title_->setInk(onCurrentWeek ? primary_ : onSurface_);
  }

 private:
  QToolButton* previousWeek_;
  QToolButton* previousDay_;
  QPushButton* thisWeek_;
  ElidedLabel* title_;
  QToolButton* nextDay_;
  QToolButton* nextWeek_;
  QColor primary_;
  QColor onSurface_;
  bool onCurrentWeek_ = false;
};

// The grid over the bins panel. While the bar is dragged the panel follows
// the pointer over a grid that keeps its hour height and lies on under the
// panel, so the grid is not laid out or painted again; both settle when the
// bar is let go.
class PlanningPage::BoardArea : public QWidget {
 public:
  // The initialisers run in the order the members are declared, and the later widgets take the
  // earlier ones as parents, so surface_ must stay declared before binsBox_, and binsBox_ before
  // bins_ and picture_. The bar and the grid come later, through setController and setSchedule.
  explicit BoardArea(QWidget* parent)
      : QWidget(parent),
        scheduleLayer_(new QWidget(this)),
        surface_(new BinsSurface(this)),
        binsBox_(new QWidget(surface_)),
        bins_(new DayAndChapterBins({}, binsBox_)),
        picture_(new BinsPicture(binsBox_)),
        animation_(new QVariantAnimation(this)) {
    scheduleLayer_->setObjectName(QStringLiteral("scheduleLayer"));
    binsBox_->setObjectName(QStringLiteral("binsBox"));
    auto* layerLayout = new QVBoxLayout(scheduleLayer_);
    layerLayout->setContentsMargins(0, 0, 0, 0);
    animation_->setObjectName(QStringLiteral("binsAnimation"));
    animation_->setEasingCurve(QEasingCurve::InOutCubic);
    // One run from 0 to 1 drives both heights, so the panel and the hours arrive together. With
    // the bins going from 100 to 300, k = 0.5 shows 200.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      const double k = v.toDouble();
      shown_ = {from_.bins + (to_.bins - from_.bins) * k, from_.hour + (to_.hour - from_.hour) * k};
      place();
    });
  }

  // Must run before setSchedule and before hourHeight() is used for the grid, because shown_ gets
  // its first real values here. The controller stays owned by the caller.
  void setController(BinsPanelController* controller) {
    controller_ = controller;
    bar_ = new BinsPanelBar({.state = BinsPanelState::mid,
                             .onAction = [controller](BinsPanelAction a) { controller->apply(a); },
                             .onDragDelta =
                                 [this, controller](double dy) {
                                   // The sign turns because the panel grows upwards: with a
                                   // content height of 400, a dy of -20 adds 0.05 to the fraction.
                                   // With no height at all the delta is 0 instead of a division by
                                   // zero.
                                   const double c = contentHeight();
                                   controller->dragBy(c > 0 ? -dy / c : 0);
                                 },
                             .onDragEnd = [controller] { controller->release(); },
                             .showActions = true,
                             .label = std::nullopt},
                            surface_);
    // A child added to a parent that is already visible stays hidden until it is shown.
    bar_->show();
    connect(controller, &BinsPanelController::changed, this, &BoardArea::onValue);
    shown_ = target();
    wasDragging_ = controller->value().dragging;
    place();
  }

  // Adding the grid to the layout also makes scheduleLayer_ its parent.
  void setSchedule(ScheduleView* schedule) {
    schedule_ = schedule;
    scheduleLayer_->layout()->addWidget(schedule);
    // The grid's columns share its viewport, less the scroll bar; the bins
    // follow that width to stand under their days.
    schedule->scrollArea()->viewport()->installEventFilter(this);
  }

  ScheduleView* schedule() const { return schedule_; }
  QWidget* scheduleLayer() const { return scheduleLayer_; }
  BinsPanelBar* bar() const { return bar_; }
  DayAndChapterBins* bins() const { return bins_; }
  // The hour height the grid should have now.
  double hourHeight() const { return shown_.hour; }

 protected:
  // Passes the event on to the base class, so the viewport still handles its own resize.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && schedule_ &&
        watched == schedule_->scrollArea()->viewport())
      place();
    return QWidget::eventFilter(watched, event);
  }

  // A resize jumps to the new height without animating. While an animation runs, shown_ belongs to
  // its ticks, and during a drag the hour height stays frozen, so neither is overwritten here.
  void resizeEvent(QResizeEvent*) override {
    if (!controller_) return;
    if (animation_->state() != QAbstractAnimation::Running) {
      const Shown next = target();
      shown_.bins = next.bins;
      if (!controller_->value().dragging) shown_.hour = next.hour;
    }
    place();
  }

 private:
  // Both values are pixels: the height of the bins and the height of one hour. They are compared
  // as a pair, so that an unchanged target starts no animation.
  struct Shown {
    double bins = 0;
    double hour = 80;
    bool operator==(const Shown&) const = default;
  };

  // The height that grid and bins share below and above the bar: 800 in an area of 844, and 0 when
  // the area is shorter than the bar.
  double contentHeight() const { return std::max(height() - kBarHeight, 0); }

  // The bins' height uses the effective fraction, 0.5 of 800 being 400, while the hour height
  // comes from the stored fraction.
  Shown target() const {
    const double c = contentHeight();
    const double f = controller_->value().fraction;
    return {binsEffectiveFraction(f, c) * c, binsScheduleHourHeight(f)};
  }

  // Drag values are followed at once, with no animation; the first value after the drag, or any
  // other change, is animated from what is shown now.
  void onValue() {
    const BinsPanelValue& value = controller_->value();
    const Shown next = target();
    if (value.dragging) {
      // A running animation would overwrite shown_ at its next tick and pull the panel away from
      // the pointer.
      animation_->stop();
      const bool starting = !wasDragging_;
      // Has to come before place(), which lets the layer height set here only grow while the drag
      // lasts.
      if (starting) reachUnderPanel();
      // The grid keeps the hour height it had when the drag began.
      shown_.bins = next.bins;
      wasDragging_ = true;
      // A shut panel's bins come to life as it opens.
      if (starting && binsBox_->isVisible()) picture_->take(bins_);
      place();
      return;
    }
    wasDragging_ = false;
    picture_->drop();
    animation_->stop();
    const int ms = animation::scaledMs(kAnimation);
    // Even with nothing to animate place() must run, since the layer may still have the greater
    // height it was given for the drag.
    if (ms <= 0 || shown_ == next) {
      shown_ = next;
      place();
      return;
    }
    // Starting from what is shown, not from the old target, lets a change in mid-animation go on
    // without a jump.
    from_ = shown_;
    to_ = next;
    animation_->setDuration(ms);
    animation_->start();
  }

  // Turns shown_ and the controller's value into the geometry of all the children. It is called
  // again for each tick, drag step and resize, and does nothing until a controller is set.
  void place() {
    if (!controller_) return;
    const BinsPanelValue& value = controller_->value();
    const int w = width();
    const int h = height();
    const double c = contentHeight();
    // The stored fraction and the height both decide it, so it is read anew
    // at every placing.
    const double effective = binsEffectiveFraction(value.fraction, c);
    bar_->setState(effective <= 0   ? BinsPanelState::collapsed
                   : effective >= 1 ? BinsPanelState::full
                                    : BinsPanelState::mid);
    // The clamp matters when the area has shrunk below the height last shown.
    const int binsH = qRound(std::clamp(shown_.bins, 0.0, c));
    // The surface hangs from the bottom edge: in an area 844 high with 300 of bins it starts at
    // 500 and is 344 tall, bar included.
    surface_->setGeometry(0, h - kBarHeight - binsH, w, kBarHeight + binsH);
    bar_->setGeometry(0, 0, w, kBarHeight);
    binsBox_->setGeometry(0, kBarHeight, w, binsH);
    binsBox_->setVisible(binsH > 0);
    const int gridWidth = schedule_ ? schedule_->scrollArea()->viewport()->width() : 0;
    // The bins get their height from binsFrozenContentHeight, not from binsH, so the box can clip
    // them without resizing them. Until the grid's viewport has a width they take the full one.
    bins_->setGeometry(0, 0, gridWidth > 0 ? std::min(gridWidth, w) : w,
                       qRound(binsFrozenContentHeight(value, c)));
    const int rest = h - kBarHeight - binsH;
    // During a drag the layer never shrinks: at 600 it stays 600 when the rest is 500, and grows
    // to 650 when the rest does.
    layerHeight_ = value.dragging ? std::max(layerHeight_, rest) : rest;
    scheduleLayer_->setGeometry(0, 0, w, layerHeight_);
    // The grid is hidden only once the panel really covers it, so it stays in view while the panel
    // is still animating open. The half pixel allows for rounding.
    const bool laidAside = !value.dragging && value.fraction >= 1 && binsH >= c - 0.5;
    scheduleLayer_->setVisible(!laidAside);
    surface_->raise();
    // Setting a config only on a real change keeps drag steps cheap. The config is copied from the
    // grid so that its days and callbacks survive.
    if (schedule_ && schedule_->config().hourHeight != shown_.hour) {
      ScheduleViewConfig config = schedule_->config();
      config.hourHeight = shown_.hour;
      schedule_->setConfig(std::move(config));
    }
  }

  // As a drag begins the grid reaches down under the panel as far as it can
  // without scrolling its content, so that the panel mostly covers and
  // uncovers it; it grows further only where the panel uncovers more.
  void reachUnderPanel() {
    if (!schedule_) return;
    const QScrollBar* bar = schedule_->scrollArea()->verticalScrollBar();
    const int room = std::max(bar->maximum() - bar->value(), 0);
    // A layer 400 high with 150 left to scroll reaches 550, but never past the area less the bar.
    layerHeight_ = std::min(height() - kBarHeight, scheduleLayer_->height() + room);
  }

  QWidget* scheduleLayer_;
  QWidget* surface_;
  QWidget* binsBox_;
  DayAndChapterBins* bins_;
  BinsPicture* picture_;
  BinsPanelBar* bar_ = nullptr;
  QPointer<ScheduleView> schedule_;
  BinsPanelController* controller_ = nullptr;
  QVariantAnimation* animation_;
  Shown shown_;
  Shown from_;
  Shown to_;
  bool wasDragging_ = false;
  int layerHeight_ = 0;
};

PlanningPage::PlanningPage(std::function<void(DateTime)> onOpenDay, QWidget* parent)
    : QWidget(parent), onOpenDay_(std::move(onOpenDay)), weekStart_(currentSunday()) {
  setObjectName(QStringLiteral("planningPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  header_ = new WeekHeader([this](int days) { shift(days); },
                           [this] { setWeekStart(currentSunday()); }, this);
  column->addWidget(header_);
  column->addWidget(new HairlineDivider(Qt::Horizontal, this));
  board_ = new BoardArea(this);
  column->addWidget(board_, 1);
  row->addLayout(column, 1);
  row->addWidget(new HairlineDivider(Qt::Vertical, this));
  backlog_ = new BacklogPanel(/*hideScheduled=*/false, this);
  backlog_->setFixedWidth(kBacklogWidth);
  row->addWidget(backlog_);
}

PlanningPage::~PlanningPage() = default;

// A weekday of 7 leaves the date alone, and weekday 3 on the 17th gives the 14th. Early in a month
// the day can fall below 1, so this relies on DateTime::local to carry it into the month before.
DateTime PlanningPage::currentSunday() {
  const DateTimeFields f = Clock::now().toLocal().fields();
  return DateTime::local(f.year, f.month, f.day - f.weekday % 7);
}

QList<DateTime> PlanningPage::days() const {
  const DateTimeFields f = weekStart_.fields();
  QList<DateTime> days;
  // Counting calendar days instead of adding 24 hours keeps each entry on its own date across a
  // clock change.
  for (int i = 0; i < 7; ++i) days.append(DateTime::local(f.year, f.month, f.day + i));
  return days;
}

ScheduleView* PlanningPage::schedule() const { return board_->schedule(); }
QWidget* PlanningPage::scheduleLayer() const { return board_->scheduleLayer(); }
BinsPanelBar* PlanningPage::binsBar() const { return board_->bar(); }
DayAndChapterBins* PlanningPage::bins() const { return board_->bins(); }

// A new parent may not be under the scopes yet, so that lookup may fail quietly; by the time Qt
// polishes the widget for showing, they are required.
bool PlanningPage::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

// Does its work once, guarded by app_. The order matters: the controller gives the hour height,
// the grid is built with it, and rebuildWeek needs the grid in place.
void PlanningPage::attachScopes(bool required) {
  if (app_) return;
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  app_ = app;
  if (SettingsController* settings = SettingsScope::maybeOf(this)) {
    bins_ = &settings->binsPanel();
  } else {
    // The callback ignores its value, so without settings the panel's size is stored nowhere else.
    ownBins_ = std::make_unique<BinsPanelController>([](double) {});
    bins_ = ownBins_.get();
  }
  connect(themes, &ThemeScope::changed, this,
          [this, themes] { header_->restyle(themes->theme()); });
  header_->restyle(themes->theme());
  board_->setController(bins_);
  auto* schedule = new ScheduleView(*app, scheduleConfig(board_->hourHeight()));
  connectEventEditors(schedule);
  board_->setSchedule(schedule);
  rebuildWeek();
}

// Each rebuild replaces the grid's whole config with this one, so a setting made elsewhere has to
// be added here as well, or it is lost. The hour height is passed in for that reason.
ScheduleViewConfig PlanningPage::scheduleConfig(double hourHeight) {
  ScheduleViewConfig c;
  c.days = days();
  c.dayStartMinutes = 0;
  c.touch = kTouchPlatform;
  c.hourHeight = hourHeight;
  c.initialZoom = 1.0;
  c.showDayHeaders = true;
  c.compactTiles = false;
  c.onDayTap = [this](DateTime day) {
    if (onOpenDay_) onOpenDay_(day);
  };
  c.onShowEvent = [this](const std::shared_ptr<Event>& event) { onNewEventElsewhere(event); };
  c.focusTime = focusTime_;
  c.overscanDays = 0;
  return c;
}

void PlanningPage::shift(int days) {
  const DateTimeFields f = weekStart_.fields();
  setWeekStart(DateTime::local(f.year, f.month, f.day + days));
}

// The start need not be a Sunday: a step of one day shows seven days from any weekday.
void PlanningPage::setWeekStart(DateTime start) {
  weekStart_ = start;
  rebuildWeek();
}

void PlanningPage::rebuildWeek() {
  const QList<DateTime> shown = days();
  header_->setWeek(shown, weekStart_ == currentSunday());
  // Before attachScopes has succeeded there is no grid to configure.
  if (!app_) return;
  board_->schedule()->setConfig(scheduleConfig(board_->hourHeight()));
  board_->bins()->setDays(shown);
}

void PlanningPage::onNewEventElsewhere(const std::shared_ptr<Event>& event) {
  const DateTime day = dateOnly(event->start.toLocal());
  const DateTimeFields f = day.fields();
  // Set before setWeekStart, whose rebuild reads it into the grid's config.
  focusTime_ = event->start;
  setWeekStart(DateTime::local(f.year, f.month, f.day - f.weekday % 7));
}

void PlanningPage::mousePressEvent(QMouseEvent* event) {
  // Only presses that nothing inside took reach the page.
  tap_.press(event);
  // Accepting the press makes Qt send the matching release here too.
  event->accept();
}

void PlanningPage::mouseReleaseEvent(QMouseEvent* event) {
  if (tap_.release(event) && app_) app_->selection().clear();
}

}  // namespace lumenfold
