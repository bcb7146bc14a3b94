/*
 * Builds the day and time cells of the event editor and ties them to one EventTimes, which holds
 * the working values. A cell turns typed text into a value on Enter or focus loss and emits
 * changed only when the value differs; EventTimeFields hands it to EventTimes, then refreshes the
 * cells from there, so one edit can move the others. A picker's result goes straight to
 * EventTimes. Neither setTime nor setDate emits changed, so a refresh of those cells does not come
 * back as an edit.
 */
#include "widgets/events/event_time_cells.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/date_mask_line_edit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Two digits, a slash, two digits, a slash and four digits: 2 + 1 + 2 + 1 + 4.
constexpr int kFullDateLength = 10;

TimeOfDay timeOf(DateTime moment) {
  const DateTime local = moment.toLocal();
  return {local.hour(), local.minute()};
}

// The cell's frame: the caption over the field, and the field's trailing
// views inside it, at its end.
QHBoxLayout* cellLayout(QWidget* cell, QLabel* caption, QLineEdit* edit) {
  QVBoxLayout* column = bareColumn(cell, 2);
  caption->setWordWrap(false);
  column->addWidget(caption);
  column->addWidget(edit);
  // The layout sits on the line edit itself, so views added to it become its children and lie over
  // the text area; the stretch pushes them to the end.
  auto* inner = new QHBoxLayout(edit);
  inner->setContentsMargins(0, 0, 2, 0);
  inner->setSpacing(2);
  inner->addStretch(1);
  return inner;
}

QToolButton* makePickerButton(QLineEdit* edit, Glyph glyph) {
  auto* button = new QToolButton(edit);
  button->setObjectName(QStringLiteral("pickerButton"));
  button->setAutoRaise(true);
  button->setCursor(Qt::PointingHandCursor);
  // Without focus of its own, a click on the button leaves the focus in the field and so does not
  // set off the commit on focus loss.
  button->setFocusPolicy(Qt::NoFocus);
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  button->setIcon(
      glyphIcon(glyph, edit->palette().color(QPalette::PlaceholderText), tokens::kIconMd));
  return button;
}

// Keeps typed text clear of the views at the field's end.
void reserveEnd(QLineEdit* edit, std::initializer_list<QWidget*> views) {
  // The 6 covers the layout's end margin of 2 and the spacing of 2 between two views, with 2 to
  // spare.
  int reserved = 6;
  for (QWidget* view : views) reserved += view->sizeHint().width();
  edit->setTextMargins(0, 0, reserved, 0);
}

// Enter is not handled here: it arrives through returnPressed. Leaving the field after Enter
// commits again, but by then the value no longer differs, so nothing is reported twice.
bool commitsOn(QEvent* event) { return event->type() == QEvent::FocusOut; }

}  // namespace

// A null context falls back to the default locale.
QString formatTimeOfDay(const QWidget* context, TimeOfDay time) {
  const QLocale locale = context ? context->locale() : QLocale();
  return locale.toString(QTime(time.hour, time.minute), shortTimeFormat(locale));
}

// --- TimeCell

TimeCell::TimeCell(const QString& label, TimeOfDay time, QWidget* parent)
    : QWidget(parent), time_(time) {
  caption_ = mutedLine(label);
  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("timeCell"));
  edit_->setInputMethodHints(Qt::ImhPreferNumbers);
  QHBoxLayout* inner = cellLayout(this, caption_, edit_);
  picker_ = makePickerButton(edit_, Glyph::schedule);
  inner->addWidget(picker_);
  reserveEnd(edit_, {picker_});
  // Comes after the picker is made, because setLabel also writes the picker's tooltip.
  setLabel(label);
  showTime();
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::returnPressed, this, &TimeCell::commit);
  connect(picker_, &QToolButton::clicked, this, [this] {
    if (isEnabled()) emit pickRequested();
  });
}

QString TimeCell::label() const { return caption_->text(); }

void TimeCell::setLabel(const QString& label) {
  caption_->setText(label);
  picker_->setToolTip(QStringLiteral("Pick ") + label.toLower() + QStringLiteral(" time"));
}

// An unchanged time returns before the text is touched, so a refresh caused by another cell does
// not rewrite this one.
void TimeCell::setTime(TimeOfDay time) {
  if (time == time_) return;
  time_ = time;
  showTime();
}

void TimeCell::showTime() { edit_->setText(formatTimeOfDay(this, time_)); }

// The current time goes to the parser along with the text. The new value is stored and shown
// before changed is emitted, so a handler that calls setTime in response has the last word.
void TimeCell::commit() {
  const std::optional<TimeOfDay> typed = parseTimeOfDay(edit_->text(), time_);
  if (typed && *typed != time_) {
    time_ = *typed;
    showTime();
    emit changed(*typed);
    return;
  }
  showTime();
}

bool TimeCell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && commitsOn(event)) commit();
  // The filter only watches: the event still goes on to the line edit, which needs its own focus
  // handling.
  return QWidget::eventFilter(watched, event);
}

void TimeCell::changeEvent(QEvent* event) {
  // A new locale writes times its own way.
  if (event->type() == QEvent::LocaleChange) showTime();
  QWidget::changeEvent(event);
}

// --- DateCell

DateCell::DateCell(DateTime date, QWidget* parent) : QWidget(parent), date_(dateOnly(date)) {
  edit_ = new DateMaskLineEdit(this);
  edit_->setObjectName(QStringLiteral("dateCell"));
  edit_->setPlaceholderText(QStringLiteral("mm/dd/yyyy"));
  edit_->setInputMethodHints(Qt::ImhDigitsOnly);
  edit_->addAction(glyphIcon(Glyph::calendar, edit_->palette().color(QPalette::PlaceholderText),
                             tokens::kIconMd),
                   QLineEdit::LeadingPosition);
  QHBoxLayout* inner = cellLayout(this, mutedLine(QStringLiteral("Date")), edit_);
  weekday_ = mutedLine(QString());
  weekday_->setWordWrap(false);
  weekday_->setObjectName(QStringLiteral("weekdaySuffix"));
  inner->addWidget(weekday_);
  picker_ = makePickerButton(edit_, Glyph::editCalendarOutlined);
  picker_->setToolTip(QStringLiteral("Pick date"));
  inner->addWidget(picker_);
  // Needs weekday_ and picker_ in place, since showDate measures both. It also runs before
  // textChanged is connected, so this first text cannot commit.
  showDate();
  edit_->installEventFilter(this);
  connect(edit_, &QLineEdit::returnPressed, this, &DateCell::commit);
  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The focus check keeps dates written by setDate into an unfocused field from being taken as
    // typed.
    if (text.size() == kFullDateLength && edit_->hasFocus()) commit();
  });
  connect(picker_, &QToolButton::clicked, this, [this] {
    if (isEnabled()) emit pickRequested();
  });
}

void DateCell::setDate(DateTime date) {
  // The time of day is dropped first, so two moments on the same day count as equal.
  date = dateOnly(date);
  if (date == date_) return;
  date_ = date;
  showDate();
}

void DateCell::showDate() {
  edit_->setText(fmtMdy(date_));
  weekday_->setText(weekdayShort(date_));
  // Measured anew for each date, because the weekday's text and so its width can change.
  reserveEnd(edit_, {weekday_, picker_});
}

void DateCell::commit() {
  static const QRegularExpression full(QStringLiteral("^\\d{2}/\\d{2}/\\d{4}$"));
  const QString text = edit_->text();
  // Text that is not in full form, such as 3/4/2025, never reaches the parser and reverts below;
  // 03/04/2025 passes.
  if (full.match(text).hasMatch()) {
    if (const std::optional<DateTime> typed = parseLooseDate(text, Clock::now());
        typed && *typed != date_) {
      // Set before showDate: if the new text differs from the typed one, textChanged can call
      // commit again, and that inner call must find the date already current.
      date_ = *typed;
      showDate();
      emit changed(*typed);
      return;
    }
  }
  showDate();
}

bool DateCell::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && commitsOn(event)) commit();
  return QWidget::eventFilter(watched, event);
}

// --- EventTimeFields

EventTimeFields::EventTimeFields(Options options, QWidget* parent) : QWidget(parent) {
  // Made before the cells, which take their first values from it. Both callbacks capture this,
  // which holds as long as EventTimes stays owned by this widget.
  times_ = std::make_unique<EventTimes>(EventTimes::Setup{
      .date = dateOnly(options.start),
      .start = timeOf(options.start),
      .minutes = options.minutes,
      .dateMovable = options.dateMovable,
      .formatTime = [this](TimeOfDay time) { return formatTimeOfDay(this, time); },
      .notify =
          [this](const QString& text) {
            // Looked up at each notice; with no messenger found, the notice is dropped.
            if (SnackBarMessenger* snacks = SnackBarMessenger::maybeOf(this))
              snacks->showSnackBar(text);
          }});
  QVBoxLayout* column = bareColumn(this, tokens::kSpaceLg);

  date_ = new DateCell(times_->date());
  // The day can be locked alone: with dateMovable off, the times stay editable unless the event is
  // read-only.
  date_->setEnabled(!options.readOnly && options.dateMovable);
  column->addWidget(date_);

  timeRow_ = new QHBoxLayout;
  timeRow_->setSpacing(tokens::kSpaceSm);
  start_ = new TimeCell(QStringLiteral("Start"), times_->start());
  start_->setObjectName(QStringLiteral("startCell"));
  duration_ = new DurationUnitsField(
      options.minutes, {.label = QStringLiteral("Duration"), .readOnly = options.readOnly});
  end_ = new TimeCell(QStringLiteral("End"), times_->end());
  end_->setObjectName(QStringLiteral("endCell"));
  for (QWidget* cell : std::initializer_list<QWidget*>{start_, duration_, end_})
    timeRow_->addWidget(cell, 1, Qt::AlignBottom);
  // The read-only duration greys out with the time cells beside it.
  for (QWidget* cell : std::initializer_list<QWidget*>{start_, duration_, end_})
    cell->setEnabled(!options.readOnly);
  column->addLayout(timeRow_);

  // Each edit goes to EventTimes first and refresh follows, since the rules may change the end,
  // the duration or the day too.
  connect(start_, &TimeCell::changed, this, [this](TimeOfDay time) {
    times_->applyStart(time);
    refresh();
  });
  connect(end_, &TimeCell::changed, this, [this](TimeOfDay time) {
    times_->applyEnd(time);
    refresh();
  });
  connect(duration_, &DurationUnitsField::minutesChanged, this, [this](int minutes) {
    times_->onDurationTyped(minutes);
    refresh();
  });
  connect(duration_, &DurationUnitsField::submitted, this, &EventTimeFields::durationSubmitted);
  connect(date_, &DateCell::changed, this, [this](DateTime day) {
    times_->setDate(day);
    refresh();
  });
  connect(start_, &TimeCell::pickRequested, this, [this] { pickTime(TimeEdge::start); });
  connect(end_, &TimeCell::pickRequested, this, [this] { pickTime(TimeEdge::end); });
  connect(date_, &DateCell::pickRequested, this, [this] { pickDate(); });
  refresh();
}

DateTime EventTimeFields::startMoment() const {
  const TimeOfDay start = times_->start();
  const DateTime day = times_->date();
  // Wall-clock fields, so a daylight-saving night keeps the typed time.
  return DateTime::local(day.year(), day.month(), day.day(), start.hour, start.minute);
}

void EventTimeFields::refresh() {
  date_->setDate(times_->date());
  start_->setTime(times_->start());
  end_->setTime(times_->end());
  // A start of 23:00 with 120 minutes gives (1380 + 120) / 1440 = 1, so the label turns to "End
  // +1".
  end_->setLabel(times_->endDayOffset() > 0 ? QStringLiteral("End +1") : QStringLiteral("End"));
  duration_->setMinutes(times_->minutes());
}

// The caller drops the task, so the coroutine goes on alone while the picker is open and the
// widget may be deleted meanwhile. The QPointer, tested before any member is used, catches that; a
// hidden editor or an empty result also ends it without a change.
QCoro::Task<> EventTimeFields::pickTime(TimeEdge edge) {
  QPointer<EventTimeFields> self(this);
  const TimeOfDay shown = edge == TimeEdge::start ? times_->start() : times_->end();
  const std::optional<int> picked = co_await pickDueMinutes(this, minutesOfDay(shown));
  if (!self || !self->isVisible() || !picked) co_return;
  // Picked as it is, the same time too: the pick still counts as an edit.
  const TimeOfDay time{*picked / 60, *picked % 60};
  // A result of 810 minutes arrives here as 13:30. It bypasses TimeCell::commit, which would drop
  // an unchanged time and leave the edit unrecorded by touch.
  if (edge == TimeEdge::start)
    times_->applyStart(time);
  else
    times_->applyEnd(time);
  refresh();
}

QCoro::Task<> EventTimeFields::pickDate() {
  QPointer<EventTimeFields> self(this);
  const std::optional<CalendarDay> day = co_await pickPlanningDate(this, times_->date());
  // The same checks as in pickTime, as the widget may be gone or hidden after the wait.
  if (!self || !self->isVisible() || !day) co_return;
  times_->setDate(day->toLocalMidnight());
  refresh();
}

}  // namespace lumenfold
