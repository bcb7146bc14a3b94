/*
 * Keeps a journal and an analytics panel on the same day, and lays them out side by side.
 * ReflectDayPanels holds the day; the panels ask for another one through the callbacks they were
 * given, and each request ends in setDay, which passes the new day to both. ReflectionPage only
 * arranges the two panels.
 */
#include "pages/reflection/reflection_page.h"

#include <qcoro/qcorotask.h>

#include <QHBoxLayout>
#include <QPointer>

#include "pages/reflection/analytics_panel.h"
#include "pages/reflection/journal_panel.h"
#include "util/dates.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/pickers.h"

namespace lumenfold {

namespace {

// The guarded pointer is copied into the coroutine, so a day picked after the panels are gone is
// dropped. The host is used only before the wait.
QCoro::Task<> pickInto(QPointer<ReflectDayPanels> panels, QWidget* host, DateTime initial) {
  QCoro::Task<std::optional<CalendarDay>> picking = pickJournalDay(host, initial);
  const std::optional<CalendarDay> picked = co_await picking;
  if (panels && picked) panels->setDay(picked->toLocalMidnight());
}

}  // namespace

ReflectDayPanels::ReflectDayPanels(QWidget* host)
    : QObject(host), host_(host), day_(dateOnly(Clock::now().toLocal())) {
  // Neither panel gets a parent here; the page that adds them to its layout provides one.
  journal_ = new JournalPanel(day_, {.onPrevDay = [this] { shiftDay(-1); },
                                     .onNextDay = [this] { shiftDay(1); },
                                     .onPickDay = [this] { pickDay(); },
                                     .onOpenDay = [this](DateTime day) { setDay(day); }});
  analytics_ = new AnalyticsPanel(CalendarDay::of(day_),
                                  [this](CalendarDay day) { setDay(day.toLocalMidnight()); });
}

ReflectDayPanels::~ReflectDayPanels() = default;

void ReflectDayPanels::setDay(DateTime day) {
  // The time of day is cut off first, so both panels receive the same plain date.
  day_ = dateOnly(day);
  journal_->setDay(day_);
  analytics_->setDay(CalendarDay::of(day_));
}

void ReflectDayPanels::shiftDay(int days) {
  // Calendar dates: a 23- or 25-hour day is one step like any other.
  setDay(CalendarDay::of(day_).addDays(days).toLocalMidnight());
}

void ReflectDayPanels::pickDay() {
  // Dropping the task does not stop it: the picker stays open after this returns.
  [[maybe_unused]] QCoro::Task<> picking = pickInto(this, host_, day_);
}

ReflectionPage::ReflectionPage(QWidget* parent)
    : QWidget(parent), panels_(new ReflectDayPanels(this)) {
  setObjectName(QStringLiteral("reflectionPage"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Equal halves whatever either panel would like.
  for (QWidget* half :
       {static_cast<QWidget*>(panels_->journal()), static_cast<QWidget*>(panels_->analytics())})
    half->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Both panels have the same stretch and the divider has none, so they share the remaining width
  // equally.
  row->addWidget(panels_->journal(), 1);
  row->addWidget(new HairlineDivider(Qt::Vertical, this));
  row->addWidget(panels_->analytics(), 1);
}

ReflectionPage::~ReflectionPage() = default;

}  // namespace lumenfold
