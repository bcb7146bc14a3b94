/*
 * Shows the user's schedule in two arrangements: Active, with the current event beside the day,
 * and Plan, with the day beside the tasks or a board or month page in its place. Clicks, route
 * changes, settings and the day timer change the shown day or mode and then call build(), which
 * brings the pages in line with that state. setPlanning() switches the arrangement, and one
 * progress value from 0 to 1 drives the slide together with the mode bar and the day header.
 * build() does nothing until attachScopes() has found the app, settings, router and theme above
 * the widget.
 */
#include "pages/active/active_scheduling_view.h"

#include <QButtonGroup>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

#include "models/chapter.h"
#include "models/event.h"
#include "pages/active/current_event_panel.h"
#include "pages/active/tasks_panel.h"
#include "pages/planning/planning_page.h"
#include "pages/templates/templates_page.h"
#include "state/app_state/app_state.h"
#include "state/controllers/app_router.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/dialogs/chapter_edit_dialog.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/segment_style.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/month/month_view.h"
#include "widgets/schedule/schedule_view.h"
#include "widgets/tasks/backlog_panel.h"

namespace lumenfold {

namespace {

struct ModeSegment {
  ScheduleViewMode mode;
  const char* label;
  Glyph icon;
};

// The order counts: the bar adds its buttons in it, and restyle() pairs the glyphs with the
// buttons by position.
constexpr ModeSegment kModeSegments[] = {
    {ScheduleViewMode::day, "Agenda", Glyph::viewDay},
    {ScheduleViewMode::week, "Board", Glyph::viewWeek},
    {ScheduleViewMode::month, "Month", Glyph::calendarMonthOutlined},
};

// A half of the slide, blank until its content arrives, with a hairline on
// the side that faces the day column.
class SlidePanel : public QWidget {
 public:
  enum class Edge { left, right };

  SlidePanel(Edge edge, QWidget* parent) : QWidget(parent), edge_(edge) {}

 protected:
  // The theme is looked up at each paint, so a theme change needs only a repaint. The line takes
  // the outermost pixel column, which the layout inside the panel has to leave free.
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.fillRect(rect(), t.color(t.colors.surface));
    QColor line = t.color(t.colors.outlineVariant);
    line.setAlphaF(line.alphaF() * 0.5);
    const int x = edge_ == Edge::left ? 0 : width() - 1;
    p.fillRect(QRect(x, 0, 1, height()), line);
  }

 private:
  Edge edge_;
};

}  // namespace

// Shows its one child at the child's full height, top-aligned, cut to its
// own height, which the slide animates.
class ActiveSchedulingView::ClipBox : public QWidget {
 public:
  ClipBox(QWidget* content, int fullHeight, QWidget* parent)
      : QWidget(parent), content_(content), full_(fullHeight) {
    // The content is made without a parent and owned by the box from here on. The box starts
    // closed and stays so until setFraction() is called from outside.
    content->setParent(this);
    setFraction(0);
  }

  void setFraction(double fraction) {
    // With a full height of 40, a fraction of 0.25 gives 10 pixels, while 0.01 rounds to 0 and
    // hides the content.
    const int h = qRound(full_ * fraction);
    setFixedHeight(h);
    // Nothing cut away entirely takes the focus.
    content_->setVisible(h > 0);
  }

 protected:
  // The content keeps its full height whatever the box has, so it is cut at the bottom instead of
  // squeezed.
  void resizeEvent(QResizeEvent*) override { content_->setGeometry(0, 0, width(), full_); }

 private:
  QWidget* content_;
  int full_;
};

class ActiveSchedulingView::ModeToggleBar : public QWidget {
 public:
  static constexpr int kPadding = 6;
  static constexpr int kHeight = tokens::kSegmentHeight + 2 * kPadding;

  ModeToggleBar(std::function<void(ScheduleViewMode)> onChange, QWidget* parent)
      : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, kPadding, 0, kPadding);
    row->setSpacing(0);
    row->addStretch();
    for (const ModeSegment& segment : kModeSegments) {
      auto* button = new QToolButton(this);
      button->setText(QString::fromUtf8(segment.label));
      button->setCheckable(true);
      button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      button->setIconSize(QSize(18, 18));
      button->setFixedHeight(tokens::kSegmentHeight);
      button->setCursor(Qt::PointingHandCursor);
      group_->addButton(button, static_cast<int>(segment.mode));
      row->addWidget(button);
    }
    row->addStretch();
    // idClicked comes from clicks only, so select() can check a button without calling back into
    // onChange and build() again.
    connect(group_, &QButtonGroup::idClicked, this,
            [onChange = std::move(onChange)](int id) { onChange(ScheduleViewMode(id)); });
    // Outside the layout, so the segments stay centred on the bar.
    templates_ = headerIconButton(QStringLiteral("Templates"), this);
    connect(templates_, &QToolButton::clicked, this, [this] { openTemplatesPage(this); });
  }

  void select(ScheduleViewMode mode) {
    if (QAbstractButton* button = group_->button(static_cast<int>(mode))) button->setChecked(true);
  }

  void restyle(const Theme& t) {
    QList<Glyph> glyphs;
    for (const ModeSegment& segment : kModeSegments) glyphs.append(segment.icon);
    styleSegments(group_->buttons(), glyphs, t, tokens::kSegmentHeight);
    templates_->setIcon(glyphIcon(Glyph::copyAllOutlined, t.color(t.colors.onSurfaceVariant), 24));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    templates_->move(width() - tokens::kSpaceMd - templates_->width(),
                     (height() - templates_->height()) / 2);
  }

 private:
  QButtonGroup* group_;
  QToolButton* templates_;
};

class ActiveSchedulingView::DayHeader : public QWidget {
 public:
  static constexpr int kSideBox = 96;

  DayHeader(std::function<void(int)> shiftDay, std::function<void()> goToToday, QWidget* parent)
      : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    previous_ = headerIconButton(QStringLiteral("Previous day"), this);
    next_ = headerIconButton(QStringLiteral("Next day"), this);
    today_ = new QPushButton(QStringLiteral("Today"), this);
    today_->setFlat(true);
    today_->setCursor(Qt::PointingHandCursor);
    date_ = new ElidedLabel(this);
    date_->setObjectName(QStringLiteral("shownDate"));
    date_->setAlignment(Qt::AlignCenter);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(today_);
    row->addWidget(date_, 1);
    // It balances the buttons on the left; a narrow column gives it up to the date.
    row->addSpacerItem(new QSpacerItem(kSideBox, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
    connect(previous_, &QToolButton::clicked, this, [shiftDay] { shiftDay(-1); });
    connect(next_, &QToolButton::clicked, this, [shiftDay] { shiftDay(1); });
    connect(today_, &QPushButton::clicked, this, std::move(goToToday));
  }

  void restyle(const Theme& t) {
    for (auto [button, glyph] :
         {std::pair{previous_, Glyph::chevronLeft}, std::pair{next_, Glyph::chevronRight}})
      button->setIcon(glyphIcon(glyph, t.color(t.colors.onSurfaceVariant), 24));
    QFont font = t.font(t.text.titleMedium);
    font.setWeight(QFont::Weight(600));
    date_->setFont(font);
    primary_ = t.color(t.colors.primary);
    onSurface_ = t.color(t.colors.onSurface);
    paintDate();
  }

  // Call restyle() first, or the two ink colours are still unset; attachScopes() keeps that order.
  // The Today button is disabled when it would lead nowhere.
  void setDay(DateTime day, bool isToday) {
    date_->setFullText(fmtFullDate(day));
    isToday_ = isToday;
    today_->setEnabled(!isToday);
    paintDate();
  }

 private:
  void paintDate() { date_->setInk(isToday_ ? primary_ : onSurface_); }

  QToolButton* previous_;
  QToolButton* next_;
  QPushButton* today_;
  ElidedLabel* date_;
  QColor primary_;
  QColor onSurface_;
  bool isToday_ = false;
};

// The Now panel, the day column and the tasks panel side by side, each half
// the width; the planning progress moves all three one half to the left and
// opens the day header.
class ActiveSchedulingView::DaySlide : public QWidget {
 public:
  explicit DaySlide(DayHeader* header, QWidget* parent)
      : QWidget(parent),
        header_(header),
        now_(new SlidePanel(SlidePanel::Edge::right, this)),
        tasks_(new SlidePanel(SlidePanel::Edge::left, this)),
        column_(new QWidget(this)) {
    now_->setObjectName(QStringLiteral("nowPanel"));
    tasks_->setObjectName(QStringLiteral("tasksPanel"));
    column_->setObjectName(QStringLiteral("dayColumn"));
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(0, 0, 0, 0);
    columnLayout_->setSpacing(0);
    headerBox_ = new ClipBox(header, kDayHeaderHeight, column_);
    headerBox_->setObjectName(QStringLiteral("dayHeaderBox"));
    columnLayout_->addWidget(headerBox_);
  }

  DayHeader* header() const { return header_; }
  ScheduleView* schedule() const { return schedule_; }
  QWidget* tasksPanel() const { return tasks_; }
  QWidget* nowPanel() const { return now_; }

  // The old schedule may be the one calling back into the view, so it goes
  // once control is back in the event loop.
  void setSchedule(ScheduleView* schedule) {
    // There is no old schedule on the first call. Taking it out of the column at once leaves the
    // whole space to the new one, even though the old one lives a little longer.
    if (schedule_) {
      schedule_->hide();
      schedule_->setParent(nullptr);
      schedule_->deleteLater();
    }
    schedule_ = schedule;
    columnLayout_->addWidget(schedule, 1);
    schedule->show();
  }

  void setProgress(double progress) {
    progress_ = progress;
    headerBox_->setFraction(progress);
    // Slid out of sight, the Now panel keeps no field focused. Only a
    // change is applied: showing polishes, which needs the root above.
    if (now_->isHidden() != (progress >= 1)) now_->setVisible(progress < 1);
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  // At a width of 1000 the left edges are 0, 500 and 1000 at progress 0, and -500, 0 and 500 at
  // progress 1; at 0.25 they are -125, 375 and 875. Each edge is rounded from its exact value, so
  // rounding errors do not add up.
  void place() {
    const double half = width() / 2.0;
    const int w = qRound(half);
    const double shift = half * progress_;
    now_->setGeometry(qRound(-shift), 0, w, height());
    column_->setGeometry(qRound(half - shift), 0, w, height());
    tasks_->setGeometry(qRound(2 * half - shift), 0, w, height());
  }

  DayHeader* header_;
  SlidePanel* now_;
  SlidePanel* tasks_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  ClipBox* headerBox_;
  QPointer<ScheduleView> schedule_;
  double progress_ = 0;
};

// shownDay_ starts as the plain local date, since the day start is known only through the app;
// attachScopes() replaces it on its first success. progress_ starts at its end value, so the view
// opens in its arrangement without sliding.
ActiveSchedulingView::ActiveSchedulingView(bool planning, QWidget* parent)
    : QWidget(parent),
      planning_(planning),
      shownDay_(dateOnly(Clock::now().toLocal())),
      lastSeenToday_(shownDay_),
      progress_(planning ? 1 : 0),
      dayCheck_(this) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  modeBar_ = new ModeToggleBar(
      [this](ScheduleViewMode mode) {
        setMode(mode);
        build();
      },
      nullptr);
  barBox_ = new ClipBox(modeBar_, ModeToggleBar::kHeight, this);
  barBox_->setObjectName(QStringLiteral("modeBarBox"));
  layout->addWidget(barBox_);
  auto* header =
      new DayHeader([this](int days) { shiftDay(days); }, [this] { showDay(today()); }, nullptr);
  daySlide_ = new DaySlide(header, this);
  layout->addWidget(daySlide_, 1);
  auto* tasksLayout = new QVBoxLayout(daySlide_->tasksPanel());
  // One pixel on the left keeps the content off the hairline that SlidePanel paints; the Now panel
  // leaves its pixel on the right.
  tasksLayout->setContentsMargins(1, 0, 0, 0);
  tasksLayout->setSpacing(0);
  tasksPanel_ = new TasksPanel(shownDay_, daySlide_->tasksPanel());
  tasksLayout->addWidget(tasksPanel_, 1);
  auto* nowLayout = new QVBoxLayout(daySlide_->nowPanel());
  nowLayout->setContentsMargins(0, 0, 1, 0);
  nowLayout->setSpacing(0);
  nowPanel_ = new CurrentEventPanel(daySlide_->nowPanel());
  nowLayout->addWidget(nowPanel_, 1);

  slide_ = new QVariantAnimation(this);
  slide_->setObjectName(QStringLiteral("planningSlide"));
  slide_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { applyProgress(value.toDouble()); });
  // Needs barBox_ and daySlide_, so it comes after both. A view that starts in Plan gets its bars
  // opened here.
  applyProgress(progress_);

  dayCheck_.setObjectName(QStringLiteral("dayCheck"));
  dayCheck_.setInterval(kDayCheckInterval);
  connect(&dayCheck_, &QTimer::timeout, this, &ActiveSchedulingView::checkDay);
  dayCheck_.start();
}

ActiveSchedulingView::~ActiveSchedulingView() { dayCheck_.stop(); }

bool ActiveSchedulingView::event(QEvent* event) {
  // A new parent may not hang under the root yet; by the first polish it must.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void ActiveSchedulingView::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  SettingsController* settings = SettingsScope::lookUp(this, required);
  AppRouter* router = Scope<AppRouter>::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // All four or none: a partial set is never stored, so once app_ is set the others have been
  // found as well.
  if (!app || !settings || !router || !themes) return;
  // ParentChange and Polish both come here and may find the same scopes; returning early avoids
  // connecting twice and rebuilding for nothing.
  if (app == app_ && settings == settings_ && router == router_ && themes == themes_) return;
  // Even if just one scope changed, all three connections are made again below, so the old ones
  // have to go first. Nothing here is connected to app_.
  for (QObject* old :
       {static_cast<QObject*>(settings_.data()), static_cast<QObject*>(router_.data()),
        static_cast<QObject*>(themes_.data())})
    if (old) disconnect(old, nullptr, this, nullptr);
  app_ = app;
  settings_ = settings;
  router_ = router;
  themes_ = themes;
  connect(router, &AppRouter::changed, this, &ActiveSchedulingView::onRoute);
  connect(settings, &SettingsController::changed, this, &ActiveSchedulingView::onSettingsChanged);
  connect(themes, &ThemeScope::changed, this, &ActiveSchedulingView::restyle);
  restyle();
  // Only the first attach moves to the logical today; a later move to another parent keeps the day
  // the user was on.
  if (!scopeRead_) {
    scopeRead_ = true;
    shownDay_ = lastSeenToday_ = today();
  }
  build();
}

void ActiveSchedulingView::restyle() {
  const Theme& t = themes_->theme();
  modeBar_->restyle(t);
  daySlide_->header()->restyle(t);
  update();
}

int ActiveSchedulingView::dsm() const { return app_->dayStartMinutes(); }

// Depends on the configured day start as well as on the clock, and needs app_ to be set.
DateTime ActiveSchedulingView::today() const { return logicalToday(dsm()); }

// The one place that makes the widgets match planning_, mode_ and shownDay_. It may be called
// again at will: a page that stays in use is kept, not rebuilt.
void ActiveSchedulingView::build() {
  if (!app_) return;
  // A day asked for through the router overrides both the shown day and the mode, so it is read
  // before the mode bar is updated.
  if (const std::optional<DateTime> pending = router_->takePendingScheduleDay()) {
    shownDay_ = dateOnly(*pending);
    setMode(ScheduleViewMode::day);
  }
  modeBar_->select(mode_);
  // Active has no board or month, but mode_ is left alone, so a return to Plan brings back the
  // page chosen there unless a pending day has reset it.
  const ScheduleViewMode shown = planning_ ? mode_ : ScheduleViewMode::day;
  // The page of another mode may be the one calling back into the view.
  if (planningPage_ && shown != ScheduleViewMode::week) {
    // Hidden now and deleted from the event loop; the null pointer makes the next visit build a
    // new page.
    planningPage_->hide();
    planningPage_->deleteLater();
    planningPage_ = nullptr;
  }
  if (monthPage_ && shown != ScheduleViewMode::month) {
    monthPage_->hide();
    monthPage_->deleteLater();
    monthPage_ = nullptr;
  }
  if (shown == ScheduleViewMode::week) {
    if (!planningPage_) {
      // A new board starts on the current week.
      planningPage_ = new PlanningPage([this](DateTime day) { openDay(day); }, this);
      static_cast<QVBoxLayout*>(layout())->addWidget(planningPage_, 1);
    }
    // The slide is only hidden. Its header, schedule and tasks may fall behind until
    // buildDaySlide() runs on the way back to the Agenda.
    daySlide_->hide();
    planningPage_->show();
    return;
  }
  if (shown == ScheduleViewMode::month) {
    if (!monthPage_) {
      // A new month view starts on the current month.
      monthPage_ = buildMonthPage();
      static_cast<QVBoxLayout*>(layout())->addWidget(monthPage_, 1);
    }
    daySlide_->hide();
    monthPage_->show();
    return;
  }
  daySlide_->show();
  buildDaySlide();
}

// The page owns the month view, the divider and the backlog, so build() deletes just the page. The
// month takes the width that the fixed backlog leaves.
QWidget* ActiveSchedulingView::buildMonthPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("monthPage"));
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* month = new MonthView([this](DateTime day) { openDay(day); }, page);
  month->setOnNewChapter([month](DateTime start, DateTime end) {
    [[maybe_unused]] auto run = showNewChapterDialog(month, end, start);
  });
  month->setOnEditChapter([month](const std::shared_ptr<Chapter>& chapter) {
    [[maybe_unused]] auto run = showChapterEditDialog(month, chapter);
  });
  row->addWidget(month, 1);
  row->addWidget(new HairlineDivider(Qt::Vertical, page));
  auto* backlog = new BacklogPanel(/*hideScheduled=*/false, page);
  backlog->setFixedWidth(kMonthBacklogWidth);
  row->addWidget(backlog);
  return page;
}

void ActiveSchedulingView::buildDaySlide() {
  daySlide_->header()->setDay(shownDay_, shownDay_ == today());
  ScheduleView* schedule = daySlide_->schedule();
  // The same day keeps its ScheduleView and only gets a new config; another day gets a new view,
  // so the editors are connected once per schedule. scheduleConfig() puts exactly one entry in
  // days, so first() is valid.
  if (schedule && schedule->config().days.first() == shownDay_)
    schedule->setConfig(scheduleConfig());
  else {
    schedule = new ScheduleView(*app_, scheduleConfig());
    connectEventEditors(schedule);
    daySlide_->setSchedule(schedule);
  }
  // onSettingsChanged() compares against this to ignore changes that do not move the day start.
  builtDayStartHour_ = settings_->dayStartHour();
  rebuildTasks();
}

void ActiveSchedulingView::rebuildTasks() { tasksPanel_->setDay(shownDay_); }

ScheduleViewConfig ActiveSchedulingView::scheduleConfig() {
  ScheduleViewConfig c;
  c.days = {shownDay_};
  c.dayStartMinutes = settings_->dayStartHour() * 60;
  c.touch = kTouchPlatform;
  c.hourHeight = kHourHeight;
  c.initialZoom = zoom_;
  // Kept for the next day's schedule; this one already shows it.
  c.onZoomChanged = [this](double zoom) { zoom_ = zoom; };
  c.showDayHeaders = false;
  c.compactTiles = false;
  c.focusTime = focusTime_;
  // Leads back into build(), which may replace the very schedule that is calling; setSchedule()
  // puts off the deletion for such calls.
  c.onShowEvent = [this](const std::shared_ptr<Event>& event) { onNewEventElsewhere(event); };
  c.overscanDays = 0;
  return c;
}

// Stores the mode and nothing else; build() has to follow before anything changes on screen.
void ActiveSchedulingView::setMode(ScheduleViewMode mode) {
  mode_ = mode;
}

void ActiveSchedulingView::shiftDay(int days) {
  // Counting calendar days instead of adding 24 hours stays right when the clocks change. One day
  // before the 1st is day 0 and one after the 31st is day 32; DateTime::local has to carry both
  // into the neighbouring month.
  const DateTimeFields f = shownDay_.fields();
  showDay(DateTime::local(f.year, f.month, f.day + days));
}

// The board and the month view call this from inside themselves; build() then retires the calling
// page, with its deletion put off.
void ActiveSchedulingView::openDay(DateTime day) {
  shownDay_ = dateOnly(day);
  setMode(ScheduleViewMode::day);
  build();
}

// Expects a bare date, because shownDay_ is compared with today() and with the schedule's first
// day. The mode stays as it is.
void ActiveSchedulingView::showDay(DateTime day) {
  shownDay_ = day;
  build();
}

void ActiveSchedulingView::checkDay() {
  if (!app_) return;
  const DateTime now = today();
  if (now == lastSeenToday_) return;
  // Has to be read before lastSeenToday_ moves on, or a view that was on today would seem to be on
  // another day.
  const bool wasOnToday = shownDay_ == lastSeenToday_;
  lastSeenToday_ = now;
  // A planner looking at another day keeps it.
  if (!planning_ || wasOnToday) showDay(now);
}

// A hidden view does not build, so it leaves a pending day with the router.
void ActiveSchedulingView::onRoute() {
  if (isVisible()) build();
}

void ActiveSchedulingView::onSettingsChanged() {
  if (settings_->dayStartHour() != builtDayStartHour_) build();
}

void ActiveSchedulingView::onNewEventElsewhere(const std::shared_ptr<Event>& event) {
  // The event's logical day can differ from its calendar date. Both fields are set before build(),
  // since scheduleConfig() reads them.
  shownDay_ = logicalDay(event->start.toLocal(), dsm());
  focusTime_ = event->start;
  build();
}

void ActiveSchedulingView::setPlanning(bool planning) {
  // A repeated call must not restart the slide or move the shown day.
  if (planning == planning_) return;
  planning_ = planning;
  // Active always opens on the logical today; Plan takes the day it is shown.
  if (!planning && app_) shownDay_ = today();
  // Only the Agenda is the same slide in both arrangements; another page is
  // replaced at once.
  if (mode_ == ScheduleViewMode::day) {
    animatePlanning();
  } else {
    // A slide still running would go on changing the progress after this.
    slide_->stop();
    applyProgress(planning_ ? 1 : 0);
  }
  build();
}

void ActiveSchedulingView::animatePlanning() {
  // A double, like progress_: QVariantAnimation interpolates only between values of one type.
  const double target = planning_ ? 1 : 0;
  slide_->stop();
  const int ms = animation::scaledMs(kSlideDuration);
  // No duration means no animation, so the end state is applied directly.
  if (ms <= 0) {
    applyProgress(target);
    return;
  }
  slide_->setDuration(ms);
  // Starting from the current progress lets a switch in mid-slide turn round without a jump: at
  // 0.4 on the way to Plan, going back runs from 0.4 to 0.
  slide_->setStartValue(progress_);
  slide_->setEndValue(target);
  slide_->start();
}

// Animated and immediate changes both end here, so the mode bar, the day header and the panels
// stay in step. progress_ remembers the last value for the next slide to start from.
void ActiveSchedulingView::applyProgress(double progress) {
  progress_ = progress;
  barBox_->setFraction(progress);
  daySlide_->setProgress(progress);
}

}  // namespace lumenfold
