/*
 * Draws one month as a grid of days, lets clicks pick a range from it, and wraps that in a modal
 * dialog. Painting and hit testing share the same cell arithmetic, offset by the blank cells
 * before the first of the month. The choice is kept as an optional start and an optional end, and
 * paging or picking emits a signal. In the dialog both signals run one function that refreshes the
 * title, arrows, range text and Save button from the calendar, and the selection is read only
 * after the dialog was accepted.
 */
#include "widgets/kit/date_range_picker.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "util/format.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kColumns = 7;
// Up to 6 blank cells and 31 days make 37 cells, more than five rows hold. The height is the same
// for every month, so paging does not resize the dialog.
constexpr int kRows = 6;
constexpr int kHeader = 32;
constexpr double kDayDot = 36;
constexpr double kDisabledText = 0.38;

CalendarDay firstOfMonth(CalendarDay day) { return CalendarDay(day.year(), day.month(), 1); }

CalendarDay shiftMonth(CalendarDay month, int by) {
  // Counts months from year 0 so that steps cross year ends. January 2024 less one gives 2024 * 12
  // + 0 - 1 = 24287, which splits into year 2023 and remainder 11, so December 2023.
  const int index = month.year() * 12 + month.month() - 1 + by;
  return CalendarDay(index / 12, index % 12 + 1, 1);
}

// A week's days as the standard picker heads them.
constexpr const char* kWeekdays[kColumns] = {"M", "T", "W", "T", "F", "S", "S"};

}  // namespace

RangeCalendar::RangeCalendar(CalendarDay firstDay, CalendarDay lastDay,
                             std::optional<DayRange> selected, QWidget* parent)
    : ThemedView(parent), firstDay_(firstDay), lastDay_(lastDay) {
  setObjectName(QStringLiteral("rangeCalendar"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  if (selected) {
    start_ = selected->first;
    end_ = selected->last;
  }
  const CalendarDay today = CalendarDay::of(Clock::now().toLocal());
  CalendarDay open = start_.value_or(today);
  // Only the month to open is clamped; a given selection is kept as it is. std::clamp needs
  // firstDay to be no later than lastDay.
  open = std::clamp(open, firstDay_, lastDay_);
  month_ = firstOfMonth(open);
}

QSize RangeCalendar::sizeHint() const { return {kColumns * kCell, kHeader + kRows * kCell}; }

void RangeCalendar::showMonth(CalendarDay anyDayOfIt) {
  // Both bounds are taken as the first of their month, so a month that is only partly allowed can
  // still be shown.
  const CalendarDay month =
      std::clamp(firstOfMonth(anyDayOfIt), firstOfMonth(firstDay_), firstOfMonth(lastDay_));
  // Staying on the same month, also when clamped back to it, emits nothing.
  if (month == month_) return;
  month_ = month;
  update();
  emit monthChanged();
}

bool RangeCalendar::canGoBack() const { return month_ > firstOfMonth(firstDay_); }
bool RangeCalendar::canGoOn() const { return month_ < firstOfMonth(lastDay_); }

std::optional<DayRange> RangeCalendar::selection() const {
  if (!start_) return std::nullopt;
  return DayRange{*start_, end_.value_or(*start_)};
}

// The week starts on Monday: a month beginning on a Monday has 0 blank cells, one beginning on a
// Sunday has 6.
int RangeCalendar::lead() const { return month_.weekday() - 1; }

QRect RangeCalendar::dayRect(CalendarDay day) const {
  if (day.year() != month_.year() || day.month() != month_.month()) return {};
  // With 2 blank cells, the 15th is cell 2 + 15 - 1 = 16, so column 2 and row 2, drawn at x 80 and
  // y 32 + 80 = 112.
  const int cell = lead() + day.day() - 1;
  return {(cell % kColumns) * kCell, kHeader + (cell / kColumns) * kCell, kCell, kCell};
}

std::optional<CalendarDay> RangeCalendar::dayAt(QPoint pos) const {
  // Checked before dividing: integer division would take a slightly negative x for the first
  // column, and an x past the last column would run into the next row.
  if (pos.y() < kHeader || pos.x() < 0 || pos.x() >= kColumns * kCell) return std::nullopt;
  // The inverse of dayRect. With 2 blank cells, the point (85, 120) is in row 88 / 40 = 2 and
  // column 2, so 14 + 2 - 2 = 14 days after the first, the 15th.
  const int cell = ((pos.y() - kHeader) / kCell) * kColumns + pos.x() / kCell - lead();
  if (cell < 0 || cell >= CalendarDay::daysInMonth(month_.year(), month_.month()))
    return std::nullopt;
  return month_.addDays(cell);
}

void RangeCalendar::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<CalendarDay> day = dayAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !day || *day < firstDay_ || *day > lastDay_) return;
  // A second click on the start itself fails all three tests and sets the end to the same day,
  // which finishes a range of one day. Since earlier days start again, the end chosen here is
  // never before the start.
  if (!start_ || end_ || *day < *start_) {
    start_ = *day;
    end_.reset();
  } else {
    end_ = *day;
  }
  update();
  emit selectionChanged();
}

void RangeCalendar::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = t.color(t.colors.onSurface);
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  const QColor accent = t.color(t.colors.primary);
  const QColor band = t.color(t.colors.secondaryContainer);

  p.setFont(t.font(t.text.bodySmall));
  p.setPen(muted);
  for (int c = 0; c < kColumns; ++c)
    p.drawText(QRect(c * kCell, 0, kCell, kHeader), Qt::AlignCenter,
               QString::fromLatin1(kWeekdays[c]));

  const std::optional<DayRange> chosen = selection();
  const CalendarDay today = CalendarDay::of(Clock::now().toLocal());
  const int days = CalendarDay::daysInMonth(month_.year(), month_.month());
  p.setFont(t.font(t.text.bodyMedium));
  for (int i = 0; i < days; ++i) {
    const CalendarDay day = month_.addDays(i);
    const QRectF cell = dayRect(day);
    const bool inside = chosen && day >= chosen->first && day <= chosen->last;
    const bool isEnd = chosen && (day == chosen->first || day == chosen->last);
    // A range of one day has no band, only its dot.
    if (inside && chosen->first != chosen->last) {
      // The band runs between the ends' centres and through the days between.
      QRectF strip = cell.adjusted(0, (kCell - kDayDot) / 2, 0, -(kCell - kDayDot) / 2);
      if (day == chosen->first) strip.setLeft(cell.center().x());
      if (day == chosen->last) strip.setRight(cell.center().x());
      p.fillRect(strip, band);
    }
    const QRectF dot(cell.center().x() - kDayDot / 2, cell.center().y() - kDayDot / 2, kDayDot,
                     kDayDot);
    QColor text = inside ? t.color(t.colors.onSecondaryContainer) : ink;
    if (isEnd) {
      // The ends are tested before today, so a chosen today gets the filled dot rather than the
      // outline.
      p.setPen(Qt::NoPen);
      p.setBrush(accent);
      p.drawEllipse(dot);
      text = t.color(t.colors.onPrimary);
    } else if (day == today) {
      p.setPen(QPen(accent, 1));
      p.setBrush(Qt::NoBrush);
      // Drawn in by half the pen's width, so the 1px outline stays within the dot's size.
      p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
      if (!inside) text = accent;
    }
    // Comes last so that it overrides the colours chosen above, also for a selected day outside
    // the bounds.
    if (day < firstDay_ || day > lastDay_) text = withAlpha(ink, kDisabledText);
    p.setPen(text);
    p.drawText(cell, Qt::AlignCenter, QString::number(day.day()));
  }
}

QCoro::Task<std::optional<DayRange>> pickDayRange(QWidget* context, CalendarDay firstDay,
                                                  CalendarDay lastDay,
                                                  std::optional<DayRange> initial) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("dateRangePicker"));
  auto* column = dialogColumn(dialog.get(), QStringLiteral("Select range"));
  auto* calendar = new RangeCalendar(firstDay, lastDay, initial);

  QLabel* chosen = mutedLine(QString());
  chosen->setObjectName(QStringLiteral("rangeChosen"));
  column->addWidget(chosen);

  auto* header = new QWidget;
  QHBoxLayout* headerRow = bareRow(header);
  auto* title = new QLabel;
  title->setObjectName(QStringLiteral("rangeMonth"));
  auto* back = new QToolButton;
  back->setObjectName(QStringLiteral("previousMonth"));
  auto* on = new QToolButton;
  on->setObjectName(QStringLiteral("nextMonth"));
  const Theme& t = ThemeScope::of(context);
  QFont titleFont = t.font(t.text.titleSmall);
  title->setFont(titleFont);
  for (auto [button, glyph] : {std::pair{back, Glyph::chevronLeft}, {on, Glyph::chevronRight}}) {
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, t.color(t.colors.onSurfaceVariant), tokens::kIconXl));
    button->setIconSize(QSize(tokens::kIconXl, tokens::kIconXl));
  }
  headerRow->addWidget(title, 1);
  headerRow->addWidget(back);
  headerRow->addWidget(on);
  column->addWidget(header);
  column->addWidget(calendar, 0, Qt::AlignHCenter);

  QPushButton* save = textButton(QStringLiteral("Save"));
  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"), save);

  // Captures the widget pointers by value, because each connection below stores its own copy of
  // this function.
  const auto show = [=] {
    title->setText(fmtMonthYear(calendar->month().toLocalMidnight()));
    back->setEnabled(calendar->canGoBack());
    on->setEnabled(calendar->canGoOn());
    const std::optional<DayRange> range = calendar->selection();
    // One click is enough to save: an open range counts as its single start day.
    save->setEnabled(range.has_value());
    if (!range) {
      chosen->setText(QStringLiteral("Start date – End date"));
      return;
    }
    QString text = fmtDate(range->first.toLocalMidnight());
    if (range->last != range->first) text += QStringLiteral(" – ") + fmtDate(range->last.toLocalMidnight());
    chosen->setText(text);
  };
  QObject::connect(back, &QToolButton::clicked, calendar,
                   [calendar] { calendar->showMonth(shiftMonth(calendar->month(), -1)); });
  QObject::connect(on, &QToolButton::clicked, calendar,
                   [calendar] { calendar->showMonth(shiftMonth(calendar->month(), 1)); });
  QObject::connect(calendar, &RangeCalendar::monthChanged, dialog.get(), show);
  QObject::connect(calendar, &RangeCalendar::selectionChanged, dialog.get(), show);
  // The calendar set its month and selection in its constructor, before anything was connected, so
  // the first refresh is made by hand.
  show();

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // The calendar sits inside the dialog, so the dialog must be known to exist still before the
  // calendar is read.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return calendar->selection();
}

}  // namespace lumenfold
