/*
 * Shows a schedule beside a list that slides between the day's tasks (Agenda) and the backlog
 * (Board), with a sheet of day bins over the schedule's lower part on the Board. anchor_ is the
 * first day shown, and rebuild() hands it to the title, schedule, tasks and bins together.
 * Switching views sets boardTarget_ and runs the morph, whose position from 0 to 1 drives the
 * offsets, opacities and visibility in onMorphTick() and buildList(). The sheet's height has an
 * animation of its own, fed by the bins controller. The views are made in attachScopes() once all
 * the scopes are found, so until then the methods only record state.
 */
#include "pages/mobile/mobile_planner.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>

#include "models/event.h"
#include "pages/active/tasks_panel.h"
#include "pages/mobile/date_bar.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/controllers/bins_panel_controller.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/chapters/chapter_bins.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/backlog_panel.h"
#include "widgets/tasks/bins_panel.h"

namespace lumenfold {

namespace {

CalendarDay today() { return CalendarDay::of(Clock::now().toLocal()); }

struct Segment {
  // Also picks the button's id in the group: 0 for Agenda and 1 for Board.
  bool board;
  const char* label;
  const char* tip;
  Glyph icon;
};

constexpr Segment kSegments[] = {
    {false, "Agenda", "The day's schedule and task list", Glyph::viewDay},
    {true, "Board", "Backlog and day bins for arranging", Glyph::viewWeek},
};

// Fades a view by q; the effect stays off while the view is opaque so that
// an Agenda or a Board at rest paints as it would without it.
void setOpacity(QWidget* view, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
  if (!effect) {
    // The effect belongs to the view after this, so later calls find it again and only change its
    // opacity.
    effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
  effect->setEnabled(opacity < 1);
}

// The raised surface the day bins sit on.
class BinsSheet : public QWidget {
 public:
  explicit BinsSheet(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("binsSheet"));
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    const QColor fill =
        t.colors.surfaceContainer ? t.color(t.colors.surfaceContainer) : t.color(t.colors.surface);
    p.fillRect(event->rect(), fill);
    // The sheet's elevation, as a shadow line along its top.
    p.fillRect(QRect(0, 0, width(), 1), t.color(t.colors.outlineVariant));
  }
};

}  // namespace

// Lays out the schedule, the list, the divider between them and the bins
// sheet whenever its size changes.
class MobilePlanner::WorkArea : public QWidget {
 public:
  WorkArea(std::function<void()> place, QWidget* parent)
      : QWidget(parent), place_(std::move(place)) {
    setObjectName(QStringLiteral("planWorkArea"));
  }

 protected:
  // The children overlap and slide, which a layout can't do, so each resize places them by hand.
  void resizeEvent(QResizeEvent*) override { place_(); }

 private:
  std::function<void()> place_;
};

MobilePlanner::MobilePlanner(QWidget* parent)
    : QWidget(parent), anchor_(today()), toggle_(new QButtonGroup(this)) {
  setObjectName(QStringLiteral("mobilePlanner"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toggleRow = new QHBoxLayout;
  toggleRow->setContentsMargins(12, 6, 12, 6);
  toggleRow->setSpacing(0);
  toggleRow->addStretch();
  for (const Segment& s : kSegments) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(s.label));
    button->setToolTip(QString::fromUtf8(s.tip));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(18, 18));
    button->setFixedHeight(tokens::kSegmentHeight);
    button->setCursor(Qt::PointingHandCursor);
    toggle_->addButton(button, s.board ? 1 : 0);
    toggleRow->addWidget(button);
  }
  toggleRow->addStretch();
  toggle_->button(0)->setChecked(true);
  // idClicked comes from user clicks only, so the setChecked() in setBacklogMode() doesn't lead
  // back here.
  connect(toggle_, &QButtonGroup::idClicked, this, [this](int id) { setBacklogMode(id == 1); });
  column->addLayout(toggleRow);

  dayBar_ = new DateBar(/*scrubs=*/false, /*trailingGap=*/true, this);
  dayBar_->setTips(QStringLiteral("Previous day"), QStringLiteral("Next day"));
  connect(dayBar_, &DateBar::previousClicked, this, [this] { setAnchor(anchor_.addDays(-1)); });
  connect(dayBar_, &DateBar::nextClicked, this, [this] { setAnchor(anchor_.addDays(1)); });
  // The coroutine runs on after its handle is dropped, which is why pickDay() itself checks that
  // the planner still exists.
  connect(dayBar_, &DateBar::titleClicked, this, [this] { [[maybe_unused]] auto run = pickDay(); });
  column->addWidget(dayBar_);
  column->addWidget(new HairlineDivider(Qt::Horizontal, this));

  work_ = new WorkArea([this] { placeWork(); }, this);
  column->addWidget(work_, 1);
  list_ = new QWidget(work_);
  list_->setObjectName(QStringLiteral("planList"));
  divider_ = new HairlineDivider(Qt::Vertical, work_);
}

MobilePlanner::~MobilePlanner() = default;

double MobilePlanner::schedFracFor(double width, int days) {
  if (width <= 0) return 0.56;
  // The limit is the share that leaves the list 160 pixels. At width 400 it is 0.6: one day asks
  // for 148 / 400 = 0.37 and is raised to 0.56, three days ask for 0.87 and are cut to 0.6. Where
  // the limit is 0.56 or less it decides alone, whatever the days, but not below 0.3: at width 200
  // it would be 0.2, so the schedule takes 60 pixels and the list 140.
  const double limit = 1 - 160 / width;
  if (limit > 0.56) return std::clamp((100.0 * days + 48) / width, 0.56, limit);
  return std::clamp(limit, 0.3, 0.56);
}

// Gives 0 for Agenda at rest and 1 for Board at rest. The easing is applied here to the
// animation's linear value, over the way from morphStart_ to the target. Turning back to Agenda at
// 0.5 and getting halfway gives 0.5 + (0 - 0.5) * 0.5 = 0.25. Without an animation yet, the target
// itself is the position.
double MobilePlanner::morphPosition() const {
  const double target = boardTarget_ ? 1 : 0;
  const double value = morph_ ? morph_->currentValue().toDouble() : 1.0;
  const double e = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(value);
  return morphStart_ + (target - morphStart_) * e;
}

int MobilePlanner::daysShown() const {
  // This goes by the target and not by the morph's position, so the number of columns changes
  // once, as the switch starts.
  if (!boardTarget_) return 1;
  return std::clamp(settings_ ? settings_->plannerDays() : SettingsController::kMaxPlannerDays, 1,
                    3);
}

void MobilePlanner::setBacklogMode(bool board) {
  if (backlogMode_ == board) return;
  // backlogMode_ is the mode asked for and is set even before the views exist; attachScopes() then
  // starts from it.
  backlogMode_ = board;
  if (QAbstractButton* b = toggle_->button(board ? 1 : 0)) b->setChecked(true);
  emit backlogModeChanged(board);
  setBacklog(board);
}

bool MobilePlanner::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  // A day requested while the planner was hidden stays with the router until the planner shows.
  if (event->type() == QEvent::Show) takePendingDay();
  return QWidget::event(event);
}

void MobilePlanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeWork();
}

void MobilePlanner::attachScopes(bool required) {
  if (app_) return;
  AppState* app = AppScope::lookUp(this, required);
  SettingsController* settings = SettingsScope::lookUp(this, required);
  AppRouter* router = Scope<AppRouter>::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // With any of the four missing nothing is stored, and the next reparenting or polishing tries
  // again from the start.
  if (!app || !settings || !router || !themes) return;
  app_ = app;
  settings_ = settings;
  router_ = router;
  themes_ = themes;
  connect(router, &AppRouter::changed, this, &MobilePlanner::onRoute);
  connect(settings, &SettingsController::changed, this, [this] {
    // Of the settings, the number of days is what alters the column fractions, so other changes
    // don't disturb the schedule.
    if (schedule_ && schedule_->config().columnFractions != scheduleConfig().columnFractions)
      rebuild();
  });
  connect(themes, &ThemeScope::changed, this, &MobilePlanner::restyle);

  // A page made while the shell's flag is already on starts at rest there.
  boardTarget_ = backlogMode_;
  // With start and target equal, morphPosition() returns that end at once. These flags must be set
  // before the schedule is made, as scheduleConfig() reads them.
  morphStart_ = backlogMode_ ? 1 : 0;
  pastHalf_ = binsVisible_ = backlogMode_;

  schedule_ = new ScheduleView(*app, scheduleConfig(), work_);
  connectEventEditors(schedule_);
  tasks_ = new TasksPanel(anchor_.toLocalMidnight(), list_);
  backlog_ = new BacklogPanel(/*hideScheduled=*/true, list_);
  buildBinsBar();
  divider_->raise();
  restyle();
  // A pending day that differs from the anchor already rebuilds through setAnchor(). The call
  // after it covers the other cases, in which nothing would have filled or placed the new views.
  takePendingDay();
  rebuild();
}

void MobilePlanner::restyle() {
  if (!themes_) return;
  QList<Glyph> glyphs;
  for (const Segment& s : kSegments) glyphs.append(s.icon);
  styleSegments(toggle_->buttons(), glyphs, themes_->theme(), tokens::kSegmentHeight);
}

void MobilePlanner::onRoute() {
  // While hidden, the day is left with the router for the Show event to take.
  if (isVisible()) takePendingDay();
}

void MobilePlanner::takePendingDay() {
  if (!router_) return;
  if (const std::optional<DateTime> day = router_->takePendingScheduleDay())
    setAnchor(CalendarDay::of(day->toLocal()));
}

ScheduleViewConfig MobilePlanner::scheduleConfig() {
  const int shown = daysShown();
  ScheduleViewConfig c;
  QList<double> fractions;
  for (int i = 0; i < 7; ++i) {
    c.days.append(anchor_.addDays(i).toLocalMidnight());
    // Seven days are passed in any case and the hidden ones get no width. With three shown, the
    // fractions are a third each for the first three and 0 for the other four, so a change of
    // count changes widths and not the list of days.
    fractions.append(i < shown ? 1.0 / shown : 0.0);
  }
  c.columnFractions = fractions;
  c.showDayHeaders = pastHalf_;
  c.hourHeight = kHourHeight;
  c.touch = true;
  c.dayStartMinutes = 0;
  c.initialZoom = 1.0;
  c.compactTiles = true;
  c.onShowEvent = [this](const std::shared_ptr<Event>& event) { onNewEventElsewhere(event); };
  c.focusTime = focusTime_;
  c.overscanDays = 0;
  return c;
}

void MobilePlanner::rebuild() {
  const int shown = daysShown();
  const DateTime first = anchor_.toLocalMidnight();
  // The title needs no scope and is set even before the views exist. For several days it runs to
  // the last one shown: three days from the 5th end on the 7th, two days on.
  dayBar_->setTitle(shown == 1 ? fmtFullDate(first)
                               : fmtDate(first) + QStringLiteral(" – ") +
                                     fmtDate(anchor_.addDays(shown - 1).toLocalMidnight()),
                    false);
  if (!schedule_) return;
  schedule_->setConfig(scheduleConfig());
  tasks_->setDay(first);
  QList<DateTime> days;
  for (int i = 0; i < shown; ++i) days.append(anchor_.addDays(i).toLocalMidnight());
  bins_->setDays(days);
  // The schedule's share of the width depends on the number of days, so the work area is placed
  // again.
  placeWork();
}

void MobilePlanner::setAnchor(CalendarDay day) {
  if (day == anchor_) return;
  anchor_ = day;
  rebuild();
}

void MobilePlanner::setBacklog(bool board) {
  // Before the views exist there is nothing to animate, and the target alone is recorded.
  if (board == boardTarget_ || !schedule_) {
    boardTarget_ = board;
    return;
  }
  // The position must be read before the target changes, since it is worked out from the target.
  // Starting from it lets a switch made during a running morph turn round where it stands instead
  // of jumping to an end.
  morphStart_ = morphPosition();
  boardTarget_ = board;
  if (!morph_) {
    morph_ = new QVariantAnimation(this);
    morph_->setObjectName(QStringLiteral("morph"));
    morph_->setStartValue(0.0);
    morph_->setEndValue(1.0);
    connect(morph_, &QVariantAnimation::valueChanged, this, &MobilePlanner::onMorphTick);
  }
  morph_->stop();
  // A length of at least 1 ms keeps the animation valid when motion is scaled down to nothing.
  morph_->setDuration(std::max(animation::scaledMs(kMorph), 1));
  rebuild();
  if (animation::scaledMs(kMorph) <= 0) {
    morph_->setCurrentTime(morph_->duration());
    // valueChanged is emitted only when the value differs, and after an earlier morph it may
    // already be at the end, so the tick is called directly.
    onMorphTick();
    return;
  }
  morph_->start();
}

void MobilePlanner::onMorphTick() {
  const double q = morphPosition();
  const bool pastHalf = q > 0.5;
  const bool binsVisible = q > 0.01;
  // The schedule gets a new config only when the position crosses 0.5 and its day headings turn on
  // or off. The sheet is shown or hidden at 0.01. Other ticks just move and fade.
  if (pastHalf != pastHalf_ || binsVisible != binsVisible_) {
    const bool headings = pastHalf != pastHalf_;
    pastHalf_ = pastHalf;
    binsVisible_ = binsVisible;
    if (headings) schedule_->setConfig(scheduleConfig());
    placeSheet();
  }
  buildList();
  if (sheet_) setOpacity(sheet_, q);
}

void MobilePlanner::buildList() {
  if (!tasks_) return;
  const double q = morphPosition();
  const int w = list_->width();
  const int h = list_->height();
  // The two views move as one strip, the bottom of one meeting the top of the other. With h = 400
  // and q = 0.25 the tasks sit at -100 and the backlog at 300.
  tasks_->setGeometry(0, qRound(-q * h), w, h);
  backlog_->setGeometry(0, qRound((1 - q) * h), w, h);
  setOpacity(tasks_, 1 - q);
  setOpacity(backlog_, q);
  // Only the view with the larger share takes the mouse, so a click can't land on the one that is
  // fading out. At exactly 0.5 that is the backlog.
  tasks_->setAttribute(Qt::WA_TransparentForMouseEvents, q >= 0.5);
  backlog_->setAttribute(Qt::WA_TransparentForMouseEvents, q < 0.5);
  tasks_->setVisible(q < 1);
  backlog_->setVisible(q > 0);
}

void MobilePlanner::buildBinsBar() {
  sheet_ = new BinsSheet(work_);
  BinsPanelController* controller = &settings_->binsPanel();
  binsBar_ =
      new BinsPanelBar({.state = BinsPanelState::mid,
                        .onAction = [controller](BinsPanelAction a) { controller->apply(a); },
                        .onDragDelta =
                            [this, controller](double dy) {
                              const double c = binsContentHeight();
                              // dy grows downwards while the sheet grows upwards, hence the minus.
                              // With 500 pixels of content, a drag 50 pixels up adds 0.1 to the
                              // fraction. Without content height the step is 0, which avoids a
                              // division by zero.
                              controller->dragBy(c > 0 ? -dy / c : 0);
                            },
                        .onDragEnd = [controller] { controller->release(); },
                        .showActions = false,
                        .label = QStringLiteral("Day bins")},
                       sheet_);
  binsBox_ = new QWidget(sheet_);
  binsBox_->setObjectName(QStringLiteral("binsBox"));
  bins_ = new DayAndChapterBins({}, binsBox_);
  sheetAnimation_ = new QVariantAnimation(this);
  sheetAnimation_->setObjectName(QStringLiteral("binsSheetAnimation"));
  sheetAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  sheetAnimation_->setStartValue(0.0);
  sheetAnimation_->setEndValue(1.0);
  connect(sheetAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    // Each tick sets only the height and places the sheet; the schedule and the list stay as they
    // are.
    sheetHeight_ = sheetFrom_ + (sheetTo_ - sheetFrom_) * v.toDouble();
    placeSheet();
  });
  connect(controller, &BinsPanelController::changed, this, &MobilePlanner::onBinsValue);
}

double MobilePlanner::binsContentHeight() const {
  // With its bar the open sheet takes up to 92% of the work area. In a very low window the content
  // comes to 0, not below.
  return std::max(0.92 * work_->height() - kBinsBarHeight, 0.0);
}

double MobilePlanner::sheetTargetHeight() {
  const double c = binsContentHeight();
  // The fraction covers the content only; the bar's height is added whatever the fraction is.
  return binsEffectiveFraction(settings_->binsPanel().value().fraction, c) * c + kBinsBarHeight;
}

void MobilePlanner::onBinsValue() {
  const double next = sheetTargetHeight();
  sheetAnimation_->stop();
  const int ms = animation::scaledMs(kBinsResize);
  // A drag must follow the pointer without delay, and a negative height means there is no earlier
  // height to start from. Both set the height at once, as does motion that is switched off.
  if (settings_->binsPanel().value().dragging || ms <= 0 || sheetHeight_ < 0) {
    sheetHeight_ = next;
    placeSheet();
    return;
  }
  // Starting from the current height lets a change made during an animation carry on smoothly from
  // there.
  sheetFrom_ = sheetHeight_;
  sheetTo_ = next;
  sheetAnimation_->setDuration(ms);
  sheetAnimation_->start();
}

void MobilePlanner::placeWork() {
  if (!schedule_) return;
  const int w = work_->width();
  const int h = work_->height();
  const int s = qRound(schedFracFor(w, daysShown()) * w);
  // In Agenda at width 400 the schedule takes 224 and the list 176, with the divider over the
  // list's first pixel. The schedule must be placed before the sheet, which copies its width.
  schedule_->setGeometry(0, 0, s, h);
  list_->setGeometry(s, 0, w - s, h);
  divider_->setGeometry(s, 0, 1, h);
  // A running animation keeps control of the height; otherwise a resize moves the sheet to its new
  // target at once.
  if (sheetAnimation_->state() != QAbstractAnimation::Running) sheetHeight_ = sheetTargetHeight();
  placeSheet();
  buildList();
  setOpacity(sheet_, morphPosition());
}

void MobilePlanner::placeSheet() {
  if (!sheet_) return;
  sheet_->setVisible(binsVisible_);
  if (!binsVisible_) return;
  const int s = schedule_->width();
  const int h = work_->height();
  const double c = binsContentHeight();
  // The cap keeps the sheet within the work area when the area shrinks during an animation.
  const int sheetH = std::min(qRound(sheetHeight_), h);
  sheet_->setGeometry(0, h - sheetH, s, sheetH);
  binsBar_->setGeometry(0, 0, s, kBinsBarHeight);
  const int boxH = std::max(sheetH - kBinsBarHeight, 0);
  binsBox_->setGeometry(0, kBinsBarHeight, s, boxH);
  binsBox_->setVisible(boxH > 0);
  // The bins' height doesn't follow the box, which clips whatever reaches past it.
  bins_->setGeometry(0, 0, s, qRound(binsFrozenContentHeight(settings_->binsPanel().value(), c)));
  // The order matters: the divider is raised last so that it stays visible above the sheet.
  sheet_->raise();
  divider_->raise();
}

QCoro::Task<> MobilePlanner::pickDay() {
  QPointer<MobilePlanner> self(this);
  const std::optional<CalendarDay> day = co_await pickJournalDay(this, anchor_.toLocalMidnight());
  // The planner may be destroyed while the picker is open, so self is tested before any member is
  // used. No chosen day leaves the anchor alone.
  if (self && day) setAnchor(*day);
}

void MobilePlanner::onNewEventElsewhere(const std::shared_ptr<Event>& event) {
  focusTime_ = event->start;
  // The anchor is set directly because setAnchor() returns early for the day already shown, and
  // the new focus time would then not reach the schedule.
  anchor_ = CalendarDay::of(event->start.toLocal());
  rebuild();
}

}  // namespace lumenfold
