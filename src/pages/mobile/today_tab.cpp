/*
 * Shows one, three or seven days from an anchor day, or a month, and lets a drag on the date bar
 * slide the days. Scrubbing moves pan_ by pixels, letting go starts a glide to a whole day, and
 * finishSettle() turns the remaining pixels into days and zeroes pan_. When an offset runs past
 * the runway on the way, commitRunway() moves the anchor and takes the same distance off the
 * offset. A positive offset leads to earlier days.
 */
#include "pages/mobile/today_tab.h"

#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "pages/mobile/date_bar.h"
#include "pages/mobile/scrub_glide.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/theme.h"
#include "widgets/month/month_view.h"
#include "widgets/schedule/schedule_view.h"

namespace lumenfold {

namespace {

CalendarDay today() { return CalendarDay::of(Clock::now().toLocal()); }

}  // namespace

TodayTab::TodayTab(QWidget* parent)
    : QWidget(parent),
      anchor_(today()),
      pan_(new PanOffset(this)),
      stack_(new QStackedLayout(this)),
      daysPage_(new QWidget(this)),
      bar_(new DateBar(/*scrubs=*/true, /*trailingGap=*/false, daysPage_)) {
  setObjectName(QStringLiteral("todayTab"));
  auto* column = new QVBoxLayout(daysPage_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar_);
  column->addWidget(new HairlineDivider(Qt::Horizontal, daysPage_));
  stack_->addWidget(daysPage_);

  connect(bar_, &DateBar::previousClicked, this, [this] {
    // Ending the glide first lets its remaining days count, so the step starts from the day the
    // strip was heading for.
    interruptSettle();
    shiftDays(-daysShown());
  });
  connect(bar_, &DateBar::nextClicked, this, [this] {
    interruptSettle();
    shiftDays(daysShown());
  });
  // A QCoro task starts at once and runs on after its handle is dropped, so `run` need not be
  // kept.
  connect(bar_, &DateBar::titleClicked, this, [this] { [[maybe_unused]] auto run = pickDay(); });
  connect(bar_, &DateBar::scrubbed, this,
          [this](double dx) { scrubUpdate(runway(), dx, dayWidth()); });
  connect(bar_, &DateBar::scrubEnded, this,
          [this](double v) { scrubEnd(runway(), daysShown(), v, dayWidth()); });
}

TodayTab::~TodayTab() = default;

int TodayTab::daysShown() const {
  switch (mode_) {
    case TodayMode::day:
      return 1;
    case TodayMode::threeDay:
      return 3;
    case TodayMode::week:
    case TodayMode::month:
      return 7;
  }
  return 1;
}

CalendarDay TodayTab::snapForMode(CalendarDay date) const {
  if (mode_ != TodayMode::week) return date;
  // Goes back weekday() % 7 days: a date numbered 3 moves back three days, while one numbered 7
  // already starts its week and stays.
  return date.addDays(-(date.weekday() % 7));
}

bool TodayTab::settling() const {
  return settle_ && settle_->state() == QAbstractAnimation::Running;
}

bool TodayTab::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void TodayTab::attachScopes(bool required) {
  // The schedule is built once, with the first app found. Until then schedule_ is null, which
  // rebuild() and dayWidth() allow for.
  if (app_) return;
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  app_ = app;
  schedule_ = new ScheduleView(*app, scheduleConfig(), daysPage_);
  connectEventEditors(schedule_);
  daysPage_->layout()->addWidget(schedule_);
  rebuild();
}

ScheduleViewConfig TodayTab::scheduleConfig() {
  const int n = daysShown();
  ScheduleViewConfig c;
  for (int i = 0; i < n; ++i) c.days.append(anchor_.addDays(i).toLocalMidnight());
  c.showDayHeaders = n > 1;
  c.hourHeight = kHourHeight;
  c.touch = true;
  c.dayStartMinutes = 0;
  c.initialZoom = 1.0;
  c.compactTiles = false;
  if (n > 1) c.onDayTap = [this](DateTime day) { openDay(CalendarDay::of(day)); };
  c.onJumpToToday = [this] {
    interruptSettle();
    setAnchor(snapForMode(today()));
  };
  c.onShowEvent = [this](const std::shared_ptr<Event>& event) { onNewEventElsewhere(event); };
  c.focusTime = focusTime_;
  c.panOffset = pan_;
  // Gives the same count as runway(), 3 for one or three days and 7 for a week, so a drag moves
  // the anchor once it has used up that many days. Change the two together.
  c.overscanDays = std::max(n, 3);
  return c;
}

void TodayTab::rebuild() {
  ++builds_;
  const int n = daysShown();
  const bool week = mode_ == TodayMode::week;
  const QString count = QString::number(n);
  bar_->setTips(week ? QStringLiteral("Previous week") : QStringLiteral("Back ") + count + u'd',
                week ? QStringLiteral("Next week") : QStringLiteral("Forward ") + count + u'd');
  const DateTime first = anchor_.toLocalMidnight();
  const QString title = n == 1 ? fmtFullDate(first)
                               : fmtDate(first) + QStringLiteral(" – ") +
                                     fmtDate(anchor_.addDays(n - 1).toLocalMidnight());
  const int fromToday = anchor_.daysUntil(today());
  // The flag is true when today is not among the days shown. With three days, an anchor two days
  // ago gives 2 and false; three days ago gives 3 and true.
  bar_->setTitle(title, fromToday < 0 || fromToday >= n);
  // Without the app the days page stays in front; the rebuild() in attachScopes() then makes the
  // month.
  if (mode_ == TodayMode::month && app_ && !month_) {
    // Made on first use: most visits never open the month.
    month_ = new MonthView([this](DateTime day) { openDay(CalendarDay::of(day)); }, this);
    stack_->addWidget(month_);
  }
  stack_->setCurrentWidget(mode_ == TodayMode::month && month_ ? static_cast<QWidget*>(month_)
                                                               : daysPage_);
  if (schedule_) schedule_->setConfig(scheduleConfig());
}

void TodayTab::setAnchor(CalendarDay day) {
  if (day == anchor_) return;
  anchor_ = day;
  rebuild();
}

// Rebuilds even for an unchanged day, unlike setAnchor(). mode_ is not touched here; the signal
// leaves that to its listeners.
void TodayTab::openDay(CalendarDay day) {
  anchor_ = day;
  rebuild();
  emit modeChanged(TodayMode::day);
}

void TodayTab::shiftDays(int n) {
  if (n != 0) setAnchor(anchor_.addDays(n));
}

void TodayTab::setMode(TodayMode mode) {
  if (mode == mode_) return;
  const TodayMode old = mode_;
  // A glide runs in the day widths of its scrub; a drag in today's.
  const double dayWidthNow = settling() ? storedDayWidth_ : dayWidth();
  if (settling()) settle_->stop();
  // Keeps the day nearest to where the strip stands: a pan of -160 at 100 px a day moves the
  // anchor two days on. Stopping a glide doesn't emit finished(), so finishSettle() won't count
  // these days again.
  const int n = static_cast<int>(std::round(-pan_->value() / dayWidthNow));
  dragOffset_ = 0;
  pan_->setValue(0);
  anchor_ = anchor_.addDays(n);
  mode_ = mode;
  if (mode == TodayMode::week && old != TodayMode::week) anchor_ = snapForMode(anchor_);
  rebuild();
}

double TodayTab::dayWidth() const {
  const double w = schedule_ ? schedule_->scrollArea()->viewport()->width() : width();
  return std::clamp((w - ScheduleGeometry::kGutter) / daysShown(), 48.0, 600.0);
}

int TodayTab::runway() const { return daysShown() >= 4 ? daysShown() : 3; }

// Returns the correction the caller must add to its offset. With a runway of 3 and 100 px days, an
// offset of 320 moves the anchor three days back and returns -300, leaving 20 px.
double TodayTab::commitRunway(int runway, double offset, double dayWidth) {
  const int k = daysPastRunway(runway, offset, dayWidth);
  if (k == 0) return 0;
  shiftDays(-k);
  return -k * dayWidth;
}

void TodayTab::scrubUpdate(int runway, double dx, double dayWidth) {
  if (settling()) {
    // A touch during a glide catches the strip where it is.
    settle_->stop();
    // The pan already has the glide's committed days taken off, so the drag goes on from it
    // without a jump.
    dragOffset_ = pan_->value();
  }
  dragOffset_ += dx;
  dragOffset_ += commitRunway(runway, dragOffset_, dayWidth);
  pan_->setValue(dragOffset_);
}

void TodayTab::scrubEnd(int runway, int days, double velocity, double dayWidth) {
  if (settling()) return;
  // Kept for the whole glide, so that a resize on the way can't change the width its pixels are
  // measured in.
  storedDayWidth_ = dayWidth;
  storedRunway_ = runway;
  settleCommitted_ = 0;
  settleStart_ = dragOffset_;
  const ScrubGlide glide = scrubGlide(days, dayWidth, dragOffset_, velocity);
  settleTarget_ = glide.target;
  const int ms = animation::scaledMs(std::chrono::milliseconds(glide.ms));
  // No animation will run to emit finished(), so the last step is made by hand.
  if (ms <= 0) {
    pan_->setValue(settleTarget_);
    finishSettle();
    return;
  }
  if (!settle_) {
    settle_ = new QVariantAnimation(this);
    settle_->setObjectName(QStringLiteral("settle"));
    settle_->setStartValue(0.0);
    settle_->setEndValue(1.0);
    connect(settle_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { settleTick(v.toDouble()); });
    connect(settle_, &QVariantAnimation::finished, this, &TodayTab::finishSettle);
  }
  settle_->setDuration(ms);
  settle_->start();
}

void TodayTab::settleTick(double t0) {
  const double t = easeOutCubic(t0);
  // Start and target stay as they were at release, and settleCommitted_ carries the distance
  // already turned into days. Without it, the next tick would commit the same days again.
  const double position = settleStart_ + (settleTarget_ - settleStart_) * t + settleCommitted_;
  const double c = commitRunway(storedRunway_, position, storedDayWidth_);
  settleCommitted_ += c;
  pan_->setValue(position + c);
}

void TodayTab::finishSettle() {
  const int n = static_cast<int>(std::round(-pan_->value() / storedDayWidth_));
  dragOffset_ = 0;
  // Zeroed before the anchor moves, so the rebuild lays out the new days with no leftover shift.
  pan_->setValue(0);
  shiftDays(n);
}

void TodayTab::interruptSettle() {
  if (!settling()) return;
  settle_->stop();
  // Jumps to the end of the glide, less what is already committed: a target of 700 with -300
  // committed leaves 400, so at 100 px a day the last four of seven days are applied.
  pan_->setValue(settleTarget_ + settleCommitted_);
  finishSettle();
}

QCoro::Task<> TodayTab::pickDay() {
  interruptSettle();
  // The page may be destroyed while the picker is open, so it is checked before use after the
  // wait. A dismissed picker changes nothing.
  QPointer<TodayTab> self(this);
  const std::optional<CalendarDay> day = co_await pickJournalDay(this, anchor_.toLocalMidnight());
  if (self && day) setAnchor(snapForMode(*day));
}

void TodayTab::onNewEventElsewhere(const std::shared_ptr<Event>& event) {
  interruptSettle();
  // Set before the rebuild, since scheduleConfig() passes it on to the schedule.
  focusTime_ = event->start;
  const CalendarDay day = snapForMode(CalendarDay::of(event->start.toLocal()));
  if (day == anchor_) {
    // setAnchor() returns early for an unchanged day, so the new focus time needs a rebuild of its
    // own.
    rebuild();
    return;
  }
  setAnchor(day);
}

}  // namespace lumenfold
