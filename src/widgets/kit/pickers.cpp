/*
 * Builds the date and time pickers and runs them as coroutines. The two date entry points work out
 * a range of days and share one dialog flow; the time picker follows the same steps with a time
 * field. In both flows a handle owns the dialog until the coroutine frame ends, so the chosen
 * value can still be read from its child widget after the dialog has closed.
 */
#include "widgets/kit/pickers.h"

#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>

#include "util/day_minutes.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/picker_rules.h"

namespace lumenfold {

namespace {

QDate toQDate(CalendarDay day) { return QDate(day.year(), day.month(), day.day()); }
CalendarDay fromQDate(QDate date) { return CalendarDay(date.year(), date.month(), date.day()); }

}  // namespace

// The calendar is returned without a parent, so the caller has to put it in a layout or delete it.
QCalendarWidget* pickerCalendar(CalendarDay first, CalendarDay last, CalendarDay selected) {
  auto* calendar = new QCalendarWidget;
  calendar->setObjectName(QStringLiteral("datePicker"));
  // Set ahead of the selection, so that the selected day is judged against this range and not the
  // default one.
  calendar->setDateRange(toQDate(first), toQDate(last));
  calendar->setSelectedDate(toQDate(selected));
  calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  calendar->setGridVisible(false);
  // Qt paints weekends red and its month arrows in the style's own colours;
  // both take the palette's text colour here.
  const QTextCharFormat weekday = calendar->weekdayTextFormat(Qt::Monday);
  calendar->setWeekdayTextFormat(Qt::Saturday, weekday);
  calendar->setWeekdayTextFormat(Qt::Sunday, weekday);
  const QColor arrowColor = calendar->palette().color(QPalette::HighlightedText);
  for (auto [name, glyph] : {std::pair{"qt_calendar_prevmonth", Glyph::chevronLeft},
                             std::pair{"qt_calendar_nextmonth", Glyph::chevronRight}}) {
    // Qt's calendar has no accessor for its arrows, so they are looked up by the object names Qt
    // gives them. If a name isn't found, that arrow just keeps its own icon.
    if (auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name))) {
      arrow->setIcon(glyphIcon(glyph, arrowColor));
    }
  }
  return calendar;
}

namespace {

// Completes with the selected day on acceptance, and with none on cancel or when the dialog was
// destroyed while waiting.
QCoro::Task<std::optional<CalendarDay>> pickDate(QWidget* context, DatePickerRange range) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("datePickerDialog"));
  auto* column = dialogColumn(dialog.get(), QStringLiteral("Select date"));
  QCalendarWidget* calendar = pickerCalendar(range.first, range.last, range.initial);
  column->addWidget(calendar);

  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"),
                      textButton(QStringLiteral("OK")));
  // Activating a day, by double click or Enter, confirms at once without the OK button.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog.get(), &QDialog::accept);
  calendar->setFocus(Qt::OtherFocusReason);

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // The handle is tested before the calendar is read, because the calendar is the dialog's child
  // and dies with it.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return fromQDate(calendar->selectedDate());
}

}  // namespace

QCoro::Task<std::optional<CalendarDay>> pickPlanningDate(QWidget* context,
                                                         std::optional<DateTime> initial,
                                                         std::optional<DateTime> notBefore) {
  // A missing time stays missing, so that planningDateRange can put in its own defaults: today for
  // the initial day, the first planning day for the lower bound.
  auto dayOf = [](const std::optional<DateTime>& t) -> std::optional<CalendarDay> {
    if (!t) return std::nullopt;
    return CalendarDay::of(*t);
  };
  // The time of day is dropped from both bounds, so a notBefore of 15:00 still offers that whole
  // day. Today is taken in local time, since near midnight the UTC date can be a different one.
  const DatePickerRange range =
      planningDateRange(dayOf(initial), dayOf(notBefore), CalendarDay::of(Clock::now().toLocal()));
  QCoro::Task<std::optional<CalendarDay>> picking = pickDate(context, range);
  co_return co_await picking;
}

QCoro::Task<std::optional<CalendarDay>> pickJournalDay(QWidget* context, DateTime initial) {
  QCoro::Task<std::optional<CalendarDay>> picking =
      pickDate(context, journalDayRange(CalendarDay::of(initial)));
  co_return co_await picking;
}

// Minutes count from midnight and should lie in 0..1439; outside that range the QTime built from
// them is invalid.
QCoro::Task<std::optional<int>> pickDueMinutes(QWidget* context, std::optional<int> minutes) {
  const int start = minutes.value_or(kLastMinuteOfDay);
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("timePickerDialog"));
  auto* column = dialogColumn(dialog.get(), QStringLiteral("Select time"));
  // 870 splits into 870 / 60 = 14 and 870 % 60 = 30, which shows 14:30.
  auto* time = new QTimeEdit(QTime(start / 60, start % 60));
  time->setObjectName(QStringLiteral("timePicker"));
  time->setDisplayFormat(shortTimeFormat(time->locale()));
  column->addWidget(time);

  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"),
                      textButton(QStringLiteral("OK")));
  time->setFocus(Qt::OtherFocusReason);

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // As with the dates, a destroyed dialog has taken the time field with it, so this has to return
  // before the field is read.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  const QTime chosen = time->time();
  // The reverse of the split above: 14:30 gives 14 * 60 + 30 = 870. Seconds are left out.
  co_return chosen.hour() * 60 + chosen.minute();
}

}  // namespace lumenfold
